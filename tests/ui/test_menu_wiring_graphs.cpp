// The Debug menu's "Rebuild Rendering Threads" reaching the graphs' redraw
// threads once the program has put them in.

#include "tests/graphs/GraphTestSupport.h"

#include "store/maintenance/MaintenanceThreads.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/MenuWorkLinks.h"

#include <algorithm>

using namespace graphtest;

namespace {

// Sends the Debug menu's DebugRebuildThreads command by name and checks that the graph model swaps
// its redraw threads. The menu commands are installed over the same graphModel the test inspects,
// so the command replaces the very list that startThreads filled. The old threads must stop, and
// the new ones must still draw a graph.
class MenuRedrawThreadsTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        AppMenuCommands::Install(bar, catalogue, prompts);
        MenuWorkLinks::Install(bar, graphModel, threads, nullptr);
        bar.DebugMenuItem().setVisible(true);
    }
    testsupport::ScriptedPrompts prompts;
    MenuBar1 bar;
    MaintenanceThreads threads{catalogue};
};

}  // namespace

TEST_F(MenuRedrawThreadsTest, RebuildRenderingThreadsPutsThreeNewThreadsInPlaceOfTheOld)
{
    prepareRegistry();
    startThreads();
    // A copy made before the command, so the old threads can still be compared and asked for their
    // state once the list is replaced.
    const auto old = graphModel.gRedrawThreads;
    ASSERT_EQ(old.size(), 3u);

    bar.enablingPass();
    EXPECT_TRUE(bar.item("DebugRebuildThreads").enabled());
    ASSERT_TRUE(bar.dispatch("DebugRebuildThreads"));

    ASSERT_EQ(graphModel.gRedrawThreads.size(), 3u);
    for (const auto& thread : graphModel.gRedrawThreads) {
        EXPECT_EQ(std::count(old.begin(), old.end(), thread), 0) << "a new thread";
        EXPECT_NE(thread->State(), cThread::ThreadState::NotRunning);
    }
    // The old threads may still be ending when the command returns, so their end is waited for.
    for (const auto& thread : old)
        EXPECT_TRUE(waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 10000));

    // The new threads draw what is asked of them.
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    graph->BuildGraph();
    EXPECT_TRUE(waitUntil([&] { return !graph->LastImage.isNull(); }));
}
