#pragma once
// The graph registry and the pool of redraw threads: every graph and gauge
// by id, by name and by 1-based position, the container "SavedGraphs" of
// the preferences that holds their settings documents, the two semaphores
// the redraw threads share, and waking an idle redraw thread.
//
// The registry is used on the main thread; the redraw threads also look
// graphs up by id. Positions follow the id index's key order, which is the
// order the graphs were registered in and stays the same while the registry
// does not change.

#include "core/CXML.h"
#include "graphs/cGraph.h"

#include <QString>
#include <memory>
#include <vector>

class cSemaphore;
class cRedrawThread;

namespace GraphingModule {

// Seconds from 0001-01-01 00:00 to 1904-01-01 00:00: a date plus this is the
// chart library's time. 0 until InitGraphs.
extern double chartTimeOffset;
inline constexpr double kChartTimeOffset = 60052752000.0;

// Null until InitGraphs.
extern std::unique_ptr<cSemaphore> addNewDatapointsSemaphore;
extern std::unique_ptr<cSemaphore> getNextGraphWaitingSemaphore;
extern CXMLRef gGraphXML;

// The three redraw threads at positions 0..2; empty until InitGraphs.
extern std::vector<std::shared_ptr<cRedrawThread>> gRedrawThreads;

// Builds the registry from the preferences' "SavedGraphs", creates the
// semaphores, starts the three redraw threads and shows the graphs that
// were visible at the last quit.
void InitGraphs();

GraphRef GetGraphByID(double id);
// Letter case ignored.
GraphRef GetGraphByName(const QString& name);
// 1-based; null outside 1..GetGraphCount().
GraphRef GetGraphByIndex(qint64 position);
qint64 GetGraphCount();

// Enters a graph made by an editor's new-graph command (its document
// already in gGraphXML) under its id.
void RegisterByID(const GraphRef& graph);
// The name index, kept by cGraph::LoadFromXML, SetName and Delete.
void RegisterName(const QString& name, const GraphRef& graph);
void UnregisterName(const QString& name);
// Removes the entry of `name` only when it leads to `graph`: two graphs may
// share a name, and the index then leads to the newer one, whose entry a
// rename of the older must not take away.
void UnregisterName(const QString& name, const cGraph& graph);
void UnregisterID(double id);
// Whether a name is taken (letter case ignored).
bool NameTaken(const QString& name);

// Asks the three threads to quit (not waiting) and starts three new ones.
void ResetRedrawThreads();
// Resumes an idle redraw thread. Never waits: when all three are busy, the
// next one to finish its cycle skips its sleep instead.
void wakeupARedrawThread();
// Drops the replaced threads whose run has ended (minute timer).
void DropEndedThreads();
// Whether a wake-up is waiting for a busy thread (taken by the threads).
bool TakePendingWake();

// Empties the registry and drops the threads' references (tests; the
// threads must have ended).
void ResetForTests();

}  // namespace GraphingModule
