// The three redraw threads: drawing what the work sets hold, surviving a
// graph that fails or raises, never drawing a deleted graph, the save pass
// and long-term drawings that leave the live graph alone.

#include "tests/graphs/GraphTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <random>

namespace graphtest {
namespace {

class RedrawThreadTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
    }
};

TEST_F(RedrawThreadTest, ThreeThreadsUnderRandomDeletesNeverDrawAGraphAfterItsDelete)
{
    renderer.yieldWhileDrawing = true;
    std::vector<GraphRef> graphs;
    for (int i = 0; i < 40; ++i) {
        graphs.push_back(addGraph(QStringLiteral("G%1").arg(i), 100 + i));
        graphs.back()->SubscribeForUpdates(100 + i);
    }
    startThreads();
    std::mt19937 random(1234);
    std::set<const cGraph*> deleted;
    for (int round = 0; round < 30; ++round) {
        for (const GraphRef& graph : graphs)
            if (!graph->isDeleted())
                graph->BuildGraph();
        spinEventLoop(int(random() % 20));
        const GraphRef victim = graphs[random() % graphs.size()];
        if (!victim->isDeleted()) {
            victim->Delete();
            deleted.insert(victim.get());
        }
    }
    ASSERT_TRUE(waitUntil([&] { return graphModel.workSets.RedrawNeededDictionary->empty(); }, 20000));
    spinEventLoop(100);

    ASSERT_FALSE(deleted.empty());
    EXPECT_GT(renderer.drawings.size(), graphs.size());
    for (const auto& drawing : renderer.drawings)
        EXPECT_FALSE(drawing.deletedAtStart) << drawing.name.toStdString();
    // Every graph still registered was drawn after its last request.
    for (const GraphRef& graph : graphs)
        if (!graph->isDeleted()) {
            EXPECT_FALSE(graph->LastImage.isNull()) << graph->Name.toStdString();
        }
}

TEST_F(RedrawThreadTest, AGraphThatRaisesIsLoggedAndTheOthersAreStillDrawn)
{
    const GraphRef bad = addGraph(QStringLiteral("Bad"), 1);
    const GraphRef good = addGraph(QStringLiteral("Good"), 2);
    renderer.throwFor.insert(QStringLiteral("Bad"));
    graphModel.workSets.EnterRedraw(bad);
    graphModel.workSets.EnterRedraw(good);
    startThreads();
    ASSERT_TRUE(waitUntil([&] { return !good->LastImage.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return log.containsPart(QStringLiteral("BuildGraph: Bad")); }));
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Bad failed to create a graph.")); }));
    // No thread's run ended through it.
    EXPECT_FALSE(log.containsPart(QStringLiteral("was trapped globally")));
    for (const auto& thread : graphModel.gRedrawThreads)
        EXPECT_NE(thread->State(), cThread::ThreadState::NotRunning);
}

TEST_F(RedrawThreadTest, AFailedDrawingDeliversNothingInsteadOfThePreviousPicture)
{
    const GraphRef graph = addGraph(QStringLiteral("Flaky"), 1);
    FakeWindow window;
    graph->MyWindow = &window;
    QImage previous(10, 10, QImage::Format_RGB32);
    previous.fill(Qt::blue);
    graph->LastImage = previous;
    renderer.failFor.insert(QStringLiteral("Flaky"));
    graphModel.workSets.EnterRedraw(graph);
    startThreads();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Flaky failed to create a graph.")); }));
    spinEventLoop(50);
    EXPECT_TRUE(log.contains(QStringLiteral("failed to build image for Flaky")));
    EXPECT_TRUE(window.images.empty());
    EXPECT_EQ(graph->LastImage, previous);

    renderer.failFor.clear();
    graphModel.workSets.EnterRedraw(graph);
    graphModel.wakeupARedrawThread();
    ASSERT_TRUE(waitUntil([&] { return window.images.size() == 1; }));
    EXPECT_EQ(window.images[0].size(), QSize(120, 60));
    graph->MyWindow = nullptr;
}

TEST_F(RedrawThreadTest, TheSavePassDrawsAndSavesTheKeptGraphsOnThreadZero)
{
    const GraphRef kept = addGraph(QStringLiteral("Kept"), 1);
    kept->SetKeepUpdated(true);
    const FolderItem file(dir.filePath(QStringLiteral("kept.png")));
    kept->SetImageFile(file);
    graphModel.workSets.EnterSaveToDisk(kept);
    startThreads();
    spinEventLoop(100);
    // No pass within 10 seconds of the threads' start.
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(renderer.count(QStringLiteral("Kept")), 0);

    graphModel.gRedrawThreads[0]->LastDiskSave = DateValue(DateValue::Now().TotalSeconds() - 11);
    graphModel.wakeupARedrawThread();
    ASSERT_TRUE(waitUntil([&] { return file.Exists(); }));
    EXPECT_TRUE(graphModel.workSets.SaveToDiskNeededDictionary->empty());
    EXPECT_EQ(renderer.count(QStringLiteral("Kept")), 1);
    QImage written(file.NativePath());
    EXPECT_EQ(written.size(), QSize(120, 60));
}

TEST_F(RedrawThreadTest, SeriesWhoseLocksAreHeldWaitWhileTheOtherGraphsAreDrawn)
{
    // A drawing holds the data lock of every series of its graph. However
    // many of them have live values queued, the merge must not keep the
    // other graphs waiting, as a wait of about a second per held series did.
    for (const int heldCount : {1, 3, 5}) {
        SCOPED_TRACE(heldCount);
        log.clear();
        const double base = 100.0 * heldCount;
        const GraphRef busy = addGraph(QStringLiteral("Hall %1").arg(heldCount), base);
        for (int i = 0; i < heldCount; ++i)
            busy->AddUnit(makeUnit(QStringLiteral("Lamp %1-%2").arg(heldCount).arg(i), base + 10 + i));
        // A series of another graph with a value queued behind them.
        const GraphRef porch = addGraph(QStringLiteral("Porch %1").arg(heldCount), base + 1);
        porch->AddUnit(makeUnit(QStringLiteral("Fan %1").arg(heldCount), base + 50));
        const double now = DateValue::Now().TotalSeconds();
        std::vector<std::shared_ptr<cSavedQuery>> held(busy->MyQueries.begin(), busy->MyQueries.end());
        const std::shared_ptr<cSavedQuery> free = porch->MyQueries[0];
        const QString kitchen = QStringLiteral("Kitchen %1").arg(heldCount);
        const GraphRef other = addGraph(kitchen, base + 2);

        // The threads first run idle, so that their start-up, slow on a
        // loaded machine, is not counted in the stall measured below.
        startThreads();
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(graphModel.gRedrawThreads.begin(), graphModel.gRedrawThreads.end(),
                                   [](const auto& t) { return t->State() == cThread::ThreadState::Sleeping; });
            },
            30000));
        for (const auto& series : held)
            ASSERT_TRUE(series->DataAccessSemaphore->TrySignal());
        QElapsedTimer clock;
        clock.start();
        for (const auto& series : {held, std::vector<std::shared_ptr<cSavedQuery>>{free}})
            for (const auto& s : series) {
                s->myReportType = QStringLiteral("24");
                s->DataValidForAdjustment = true;
                s->hasNewLiveDatapoint(now, 1);
            }
        graphModel.workSets.EnterRedraw(other);
        graphModel.wakeupARedrawThread();
        ASSERT_TRUE(waitUntil([&] { return renderer.count(kitchen) == 1; }, 30000));
        // The merge and the drawing only: a wait on each held series took
        // about a second apiece.
        EXPECT_LT(clock.elapsed(), 1500);
        // The merge went on past the held series to the free one; the held
        // ones keep their values.
        EXPECT_TRUE(waitUntil([&] { return free->newDataPoints.isEmpty(); }, 30000));
        EXPECT_EQ(free->DateCache, (SeriesArray<double>{now}));
        for (const auto& series : held) {
            EXPECT_EQ(series->newDataPoints.size(), 1);
            EXPECT_TRUE(series->DateCache.empty());
        }
        // Log lines from the threads reach the log through the main thread.
        const QString refused = QStringLiteral("Lamp %1-0: ").arg(heldCount) +
                                QStringLiteral("addWaitingDatapointsThreaded fails to lock the DataAccessSemaphore");
        EXPECT_TRUE(waitUntil([&] { return log.containsPart(refused); }, 30000));

        // The drawing ends: a later cycle merges the kept values.
        for (const auto& series : held)
            series->DataAccessSemaphore->Release();
        for (const auto& series : held) {
            EXPECT_TRUE(waitUntil([&] { return series->newDataPoints.isEmpty(); }, 30000));
            EXPECT_EQ(series->DateCache, (SeriesArray<double>{now}));
        }
        stopThreads();
        EXPECT_FALSE(log.containsPart(QStringLiteral("unable to signal addNewDatapoints Semaphore")))
            << log.messages().join('\n').toStdString();
        Globals::NewDatapointsWaiting.clear();
    }
}

TEST_F(RedrawThreadTest, ALongTermDrawingUsesACopyAndLeavesTheLiveGraphAlone)
{
    const GraphRef graph = addGraph(QStringLiteral("Hall"), 9);
    graph->MyXML->SetStringValue(kReportType, QStringLiteral("LastHour"));
    graph->AddUnit(makeUnit(QStringLiteral("Lamp"), 10));
    graph->MyQueries[0]->DataValidForAdjustment = true;
    const CXMLRef before = graph->MyXML->Clone();

    cTargetCommand request;
    request.TargetClassID = 9;
    request.keyedData = std::make_shared<CXML>();
    request.keyedData->SetDoubleValue(QStringLiteral("UniqueID"), 5);
    request.keyedData->SetDate(kStartDate, DateValue(2026, 1, 1, 0, 0, 0));
    request.keyedData->SetDate(kEndDate, DateValue(2026, 1, 8, 0, 0, 0));

    // The live graph is watched from the main thread while the copy draws.
    renderer.yieldWhileDrawing = true;
    cGraph::LongTermPicture drawn;
    WorkerRun::run([&] { drawn = graph->makeLongTermGraphThreaded(request); });

    ASSERT_EQ(renderer.drawings.size(), 1u);
    EXPECT_NE(renderer.drawings[0].graph, graph.get());
    EXPECT_EQ(renderer.drawings[0].reportType, QStringLiteral("historical"));
    EXPECT_EQ(renderer.drawings[0].startDate, QStringLiteral("1/1/2026 0:0:0"));
    EXPECT_EQ(renderer.drawings[0].endDate, QStringLiteral("1/8/2026 0:0:0"));
    EXPECT_EQ(drawn.picture.size(), QSize(120, 60));
    EXPECT_EQ(graph->MyXML->SaveToString(), before->SaveToString());
    EXPECT_TRUE(graph->MyQueries[0]->DataValidForAdjustment);
    EXPECT_EQ(graphModel.GetGraphCount(), 1);
    EXPECT_TRUE(views.menuItems.size() == 1);
}

}  // namespace
}  // namespace graphtest
