#pragma once
// The graph model as the graph benchmarks run it: the preferences and the
// saved graphs' container in memory (saved into the bench folder), the
// redraw work sets and their semaphores, and redraw threads started and
// stopped around the timed work.

#include "core/Preferences.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/cRedrawThread.h"
#include "platform/FolderItem.h"
#include "platform/cSemaphore.h"
#include "tests/support/TestSupport.h"

#include <QString>

#include <memory>

namespace benchgraphs {

// After the program state's reset and the bench folder's making.
inline void setUp(const QString& folder)
{
    Globals::PrefRoot = std::make_shared<CXML>();
    Globals::PrefFolder = FolderItem(folder + QStringLiteral("/Preferences"));
    GraphWorkSets::CreateRedrawWorkSets();
    GraphingModule::gGraphXML = std::make_shared<CXML>();
    GraphingModule::gGraphXML->Name = GraphSettingsKeys::kSavedGraphs;
    Globals::PrefRoot->InsertContainer(GraphingModule::gGraphXML);
    GraphingModule::addNewDatapointsSemaphore = std::make_unique<cSemaphore>(1);
    GraphingModule::getNextGraphWaitingSemaphore = std::make_unique<cSemaphore>(1);
}

inline void tearDown()
{
    GraphingModule::ResetForTests();
    GraphWorkSets::DestroyRedrawWorkSets();
    testsupport::resetProgramState();
}

// A graph bound to a new document in the saved graphs' container.
inline GraphRef savedGraph(double id)
{
    auto doc = std::make_shared<CXML>();
    doc->Name = GraphSettingsKeys::kGraphNode;
    doc->SetDoubleValue(GraphSettingsKeys::kUniqueID, id);
    GraphingModule::gGraphXML->InsertContainer(doc);
    auto graph = std::make_shared<cGraph>();
    graph->LoadFromXML(doc);
    return graph;
}

// `count` redraw threads; none runs the save pass (the benchmarks draw only).
inline void startThreads(int count)
{
    for (int i = 0; i < count; ++i) {
        auto thread = std::make_shared<cRedrawThread>();
        thread->id = i;
        thread->isMainThread = false;
        GraphingModule::gRedrawThreads.push_back(thread);
        thread->Start();
    }
}

inline void stopThreads()
{
    for (const auto& thread : GraphingModule::gRedrawThreads) {
        thread->doQuit = true;
        thread->Resume();
    }
    for (const auto& thread : GraphingModule::gRedrawThreads)
        testsupport::waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 60000);
    GraphingModule::gRedrawThreads.clear();
}

}  // namespace benchgraphs
