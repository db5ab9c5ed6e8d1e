#pragma once
// A dictionary that keeps its keys in insertion order and reaches the p-th
// entry in constant time. The catalogue's positions (GetDatabaseByIndex) are
// walked from 1 to the count by the unit list, the maintenance threads and
// the writers of the catalogue and the start-up cache; a walk of the
// dictionary per position would make each of those quadratic.
//
// Replacing the value of a key keeps the key's place; a new key goes to the
// end; removing a key closes the gap (linear, but units are rarely deleted).

#include <QHash>
#include <QtGlobal>
#include <utility>
#include <vector>

template <class Key, class Value>
class UnitCatalogueIndex {
public:
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool contains(const Key& key) const { return m_positions.contains(key); }

    // The value held under the key; a default value when there is none.
    Value value(const Key& key) const
    {
        const auto it = m_positions.constFind(key);
        return it == m_positions.cend() ? Value{} : m_entries[size_t(*it)].second;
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
    const Value& valueAt(qsizetype position) const { return m_entries[size_t(position)].second; }
    void setValueAt(qsizetype position, Value value) { m_entries[size_t(position)].second = std::move(value); }

    // A copy to walk while the walker yields: the dictionary may change
    // between two yields.
    std::vector<std::pair<Key, Value>> entries() const { return m_entries; }

    void clear()
    {
        m_entries.clear();
        m_positions.clear();
    }

private:
    std::vector<std::pair<Key, Value>> m_entries;
    QHash<Key, qsizetype> m_positions;
};
