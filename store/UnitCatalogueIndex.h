#pragma once
// A dictionary that keeps its keys in insertion order and reaches the p-th
// entry in constant time. The catalogue's positions (GetDatabaseByIndex) are
// walked from 1 to the count by the unit list, the maintenance threads and
// the writers of the catalogue and the start-up cache; a walk of the
// dictionary per position would make each of those quadratic.
//
// Replacing the value of a key keeps the key's place; a new key goes to the
// end; removing a key closes the gap (linear, but units are rarely deleted).
//
// Every value handed out (value, valueAt, entries) first passes HandOut,
// which may make it fit for use: the catalogue checks a unit restored from
// the start-up cache against its files there, so no reader or writer can
// reach a unit the cache vouched for alone. The start-up load, which makes
// such units, reads them back as stored (storedValue, storedEntries).

#include <QHash>
#include <QtGlobal>
#include <utility>
#include <vector>

// Hands values out as they are.
struct HandOutAsStored {
    template <class Value>
    void operator()(const Value&) const
    {}
};

template <class Key, class Value, class HandOut = HandOutAsStored>
class UnitCatalogueIndex {
public:
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool contains(const Key& key) const { return m_positions.contains(key); }

    // The value held under the key; a default value when there is none.
    Value value(const Key& key) const
    {
        const auto it = m_positions.constFind(key);
        if (it == m_positions.cend())
            return Value{};
        // A copy first: handing out may yield, and the dictionary change.
        Value found = m_entries[size_t(*it)].second;
        HandOut{}(found);
        return found;
    }

    void insert(const Key& key, Value value)
    {
        const auto it = m_positions.constFind(key);
        if (it != m_positions.cend()) {
            m_entries[size_t(*it)].second = std::move(value);
            return;
        }
        m_positions.insert(key, size());
        m_entries.emplace_back(key, std::move(value));
    }

    bool remove(const Key& key)
    {
        const auto it = m_positions.find(key);
        if (it == m_positions.end())
            return false;
        const qsizetype at = *it;
        m_positions.erase(it);
        m_entries.erase(m_entries.begin() + at);
        for (qsizetype i = at; i < size(); ++i)
            m_positions[m_entries[size_t(i)].first] = i;
        return true;
    }

    // Positions count from 0 here; callers check the range.
    const Key& keyAt(qsizetype position) const { return m_entries[size_t(position)].first; }
    // Handing out may yield and the dictionary change meanwhile: the value
    // returned is the one at the position afterwards (handed out as well),
    // or a default value when the position is past the end by then.
    Value valueAt(qsizetype position) const
    {
        for (;;) {
            if (position >= size())
                return Value{};
            Value found = m_entries[size_t(position)].second;
            HandOut{}(found);
            if (position < size() && m_entries[size_t(position)].second == found)
                return found;
        }
    }
    void setValueAt(qsizetype position, Value value) { m_entries[size_t(position)].second = std::move(value); }

    // A copy to walk while the walker yields: the dictionary may change
    // between two yields.
    std::vector<std::pair<Key, Value>> entries() const
    {
        std::vector<std::pair<Key, Value>> copy = m_entries;
        for (const auto& entry : copy)
            HandOut{}(entry.second);
        return copy;
    }

    // The same without HandOut: for the start-up load, and for walks that
    // use only what the catalogue itself keeps (names, ids, flags).
    Value storedValue(const Key& key) const
    {
        const auto it = m_positions.constFind(key);
        return it == m_positions.cend() ? Value{} : m_entries[size_t(*it)].second;
    }
    std::vector<std::pair<Key, Value>> storedEntries() const { return m_entries; }

    void clear()
    {
        m_entries.clear();
        m_positions.clear();
    }

private:
    std::vector<std::pair<Key, Value>> m_entries;
    QHash<Key, qsizetype> m_positions;
};
