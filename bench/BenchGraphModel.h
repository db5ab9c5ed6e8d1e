#pragma once
// The graph model as the graph benchmarks run it: the preferences and the
// saved graphs' container in memory (saved into the bench folder), the
// redraw work sets and their semaphores, the line graph renderer drawing at
// scale factor 2, the day graph's units, and redraw threads started and
// stopped around the timed work.

#include "BenchUnits.h"
#include "core/Preferences.h"
#include "graphs/GraphRenderers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/cRedrawThread.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "platform/FolderItem.h"
#include "platform/cSemaphore.h"
#include "tests/graphs/DayGraph.h"
#include "tests/support/TestSupport.h"

#include <QString>

#include <memory>
#include <vector>

namespace benchgraphs {

// After the program state's reset and the bench folder's making. The graph
// model of the run, dropped by tearDown.
inline std::unique_ptr<GraphingModule> setUp(const QString& folder)
{
    static LineGraphRendering::Renderer renderer;
    auto graphs = std::make_unique<GraphingModule>(GraphingModule::Providers{&renderer, nullptr, nullptr});
    graphs->state.PrefRoot = std::make_shared<CXML>();
    graphs->state.PrefFolder = FolderItem(folder + QStringLiteral("/Preferences"));
    graphs->workSets.CreateRedrawWorkSets();
    graphs->gGraphXML = std::make_shared<CXML>();
    graphs->gGraphXML->Name = GraphSettingsKeys::kSavedGraphs;
    graphs->state.PrefRoot->InsertContainer(graphs->gGraphXML);
    graphs->addNewDatapointsSemaphore = std::make_unique<cSemaphore>(1);
    graphs->getNextGraphWaitingSemaphore = std::make_unique<cSemaphore>(1);
    graphs->state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), true);
    return graphs;
}

// After stopThreads.
inline void tearDown(std::unique_ptr<GraphingModule>& graphs)
{
    graphs->workSets.DestroyRedrawWorkSets();
    graphs.reset();
}

// The day graph's eight units, ids from `idBase`, a record every `step`
// seconds of `day`.
inline std::vector<std::shared_ptr<cDatabase>> dayUnits(double idBase, const DateValue& day, int step)
{
    std::vector<std::shared_ptr<cDatabase>> units;
    for (int k = 0; k < daygraph::kSeries; ++k)
        units.push_back(std::shared_ptr<cDatabase>(
            benchunits::makeUnit(idBase + k, daygraph::recordBytes(k, day, step)).release()));
    return units;
}

// A graph bound to a new document in the saved graphs' container.
inline GraphRef savedGraph(GraphingModule& graphs, double id)
{
    auto doc = std::make_shared<CXML>();
    doc->Name = GraphSettingsKeys::kGraphNode;
    doc->SetDoubleValue(GraphSettingsKeys::kUniqueID, id);
    graphs.gGraphXML->InsertContainer(doc);
    auto graph = std::make_shared<cGraph>(graphs);
    graph->LoadFromXML(doc);
    return graph;
}

// `count` redraw threads; none runs the save pass (the benchmarks draw only).
inline void startThreads(GraphingModule& graphs, int count)
{
    for (int i = 0; i < count; ++i) {
        auto thread = std::make_shared<cRedrawThread>(graphs);
        thread->id = i;
        thread->isMainThread = false;
        graphs.gRedrawThreads.push_back(thread);
        thread->Start();
    }
}

inline void stopThreads(GraphingModule& graphs)
{
    for (const auto& thread : graphs.gRedrawThreads) {
        thread->doQuit = true;
        thread->Resume();
    }
    for (const auto& thread : graphs.gRedrawThreads)
        testsupport::waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 60000);
    graphs.gRedrawThreads.clear();
}

}  // namespace benchgraphs
