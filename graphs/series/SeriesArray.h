#pragma once
// The array of a series' loaded dates or values: contiguous like a vector,
// but points removed from the front only move a start mark. A live day
// graph drops its oldest points every minute; erasing them from a plain
// vector would move the whole day each time. The dead front is given back
// once it outweighs the live part, so memory stays within twice the points.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <vector>

template <typename T>
class SeriesArray {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    SeriesArray() = default;
    SeriesArray(std::initializer_list<T> values) : m_items(values) {}
    template <typename It>
    SeriesArray(It first, It last) : m_items(first, last)
    {}

    size_type size() const { return m_items.size() - m_first; }
    bool empty() const { return size() == 0; }

    T* data() { return m_items.data() + m_first; }
    const T* data() const { return m_items.data() + m_first; }
    iterator begin() { return data(); }
    iterator end() { return m_items.data() + m_items.size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return m_items.data() + m_items.size(); }

    T& operator[](size_type i) { return m_items[m_first + i]; }
    const T& operator[](size_type i) const { return m_items[m_first + i]; }
    T& at(size_type i) { return m_items.at(checked(i)); }
    const T& at(size_type i) const { return m_items.at(checked(i)); }
    T& front() { return m_items[m_first]; }
    const T& front() const { return m_items[m_first]; }
    T& back() { return m_items.back(); }
    const T& back() const { return m_items.back(); }

    void push_back(const T& value) { m_items.push_back(value); }
    void pop_back() { m_items.pop_back(); }
    void clear()
    {
        m_items.clear();
        m_first = 0;
    }
    void reserve(size_type count)
    {
        compact();
        m_items.reserve(count);
    }
    void resize(size_type count) { m_items.resize(m_first + count); }
    template <typename It>
    void assign(It first, It last)
    {
        m_items.assign(first, last);
        m_first = 0;
    }

    // Drops the first `count` points (all when there are fewer).
    void eraseFront(size_type count)
    {
        m_first += std::min(count, size());
        if (m_first == m_items.size())
            clear();
        else if (m_first > m_items.size() / 2)
            compact();
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_type at = size_type(first - begin());
        if (at == 0) {
            eraseFront(size_type(last - first));
            return begin();
        }
        auto it = m_items.erase(m_items.begin() + std::ptrdiff_t(m_first + at),
                                m_items.begin() + std::ptrdiff_t(m_first + at + size_type(last - first)));
        return m_items.data() + (it - m_items.begin());
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator insert(const_iterator position, const T& value)
    {
        const size_type at = size_type(position - begin());
        if (at == 0 && m_first > 0) {
            m_items[--m_first] = value;
            return begin();
        }
        auto it = m_items.insert(m_items.begin() + std::ptrdiff_t(m_first + at), value);
        return m_items.data() + (it - m_items.begin());
    }

    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const SeriesArray& a, const SeriesArray& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    size_type checked(size_type i) const
    {
        if (i >= size())
            throw std::out_of_range("SeriesArray index out of range");
        return m_first + i;
    }
    void compact()
    {
        if (m_first == 0)
            return;
        m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_first));
        m_first = 0;
    }

    std::vector<T> m_items;
    size_type m_first = 0;
};
