/*
 * Keeps a first-in, first-out list of series without duplicates, matching entries by object
 * address in linear scans.
 */
#include "graphs/series/NewDatapointsWaiting.h"

#include <algorithm>

void SeriesWorkSet::add(const std::shared_ptr<cSavedQuery>& series)
{
    if (series && !contains(series.get()))
        m_entries.push_back(series);
}

bool SeriesWorkSet::contains(const cSavedQuery* series) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [series](const std::shared_ptr<cSavedQuery>& entry) { return entry.get() == series; });
}

std::shared_ptr<cSavedQuery> SeriesWorkSet::takeFirst()
{
    if (m_entries.empty())
        return nullptr;
    // Moved out before the erase, which would otherwise drop what may be the last reference to the
    // series.
    std::shared_ptr<cSavedQuery> first = std::move(m_entries.front());
    m_entries.erase(m_entries.begin());
    return first;
}

void SeriesWorkSet::remove(const cSavedQuery* series)
{
    // Matches at most one entry, since add refuses duplicates; an absent or null series leaves the
    // list unchanged.
    std::erase_if(m_entries, [series](const std::shared_ptr<cSavedQuery>& entry) { return entry.get() == series; });
}
