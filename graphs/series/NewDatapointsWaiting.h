#pragma once
// The live-values work set: the series that hold queued live values not yet
// merged. The main thread enters a series when it queues a value for it
// (cSavedQuery::hasNewLiveDatapoint); a redraw thread takes each series out
// before it merges its queue. Entering a series that is already there
// changes nothing. The set holds a shared reference, so a series removed
// from its graph meanwhile stays valid until it is taken out.
//
// Threads: touched only by the thread holding the baton; the redraw threads
// serialise their taking through the graph registry's semaphore.

#include <QtGlobal>
#include <memory>
#include <vector>

class cSavedQuery;

class SeriesWorkSet {
public:
    // Enters the series (once); a null reference is ignored.
    void add(const std::shared_ptr<cSavedQuery>& series);
    bool contains(const cSavedQuery* series) const;
    // Takes out and returns the oldest entry; null when empty.
    std::shared_ptr<cSavedQuery> takeFirst();
    // Takes out the series when present.
    void remove(const cSavedQuery* series);
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

private:
    std::vector<std::shared_ptr<cSavedQuery>> m_entries;
};

namespace Globals {
// The one live-values set of the program, empty at start-up.
inline SeriesWorkSet NewDatapointsWaiting;
}  // namespace Globals
