// Render dispatch and change scheduling: what a stored value queues, what
// the minute timer queues, and which renderer draws a graph.

#include "graphs/cMinuteRedrawTimer.h"
#include "store/diskCache.h"
#include "store/metadata.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"

namespace graphtest {
namespace {

// Checks the path from a stored unit value or a timer tick to graphModel's redraw and save sets,
// and from BuildGraph to a drawn picture. Values enter through a unit's AppendDatapoint, reach the
// series of the graphs charting that unit, and put a graph into a set depending on whether someone
// watches it or it is kept on disk. The timer tests replace waiting with direct calls to
// Event_Action. The work sets are shared by the graphs of a test, so several tests clear the
// redraw set after their setup and before the step they measure.
class GraphSchedulingTest : public GraphTest {
protected:
    // A graph charting `unit` whose series takes live values.
    GraphRef liveGraph(const QString& name, double id, const IndexSupport::UnitRef& unit)
    {
        const GraphRef graph = addGraph(name, id);
        graph->AddUnit(unit);
        // AddUnit creates the series, so this loop has to come after it. The report type and the
        // valid mark are set by hand because nothing here loads the series from storage.
        for (const auto& series : graph->MyQueries) {
            series->myReportType = QStringLiteral("24");
            series->DataValidForAdjustment = true;
        }
        return graph;
    }

    // Noon, in seconds. The tests add at most 19 seconds to it, so their values stay well inside
    // one day.
    double base = DateValue(2026, 5, 6, 12, 0, 0).TotalSeconds();
};

// The redraw set holds a graph once however often it is queued: twenty values leave one entry.
// Being shown decides whether the graph is queued, while the series take the values either way.
TEST_F(GraphSchedulingTest, ManyStoredValuesQueueOneRedrawOfAShownGraph)
{
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    const GraphRef shown = liveGraph(QStringLiteral("Shown"), 1, lamp);
    // Setting MyWindow is enough to make a graph count as shown. The graph keeps a bare pointer to
    // this local object, which is why the test resets it at the end.
    FakeWindow window;
    shown->MyWindow = &window;
    // No window, no subscriber and not kept updated: its series collect the values, but the graph
    // enters neither work set.
    const GraphRef hidden = liveGraph(QStringLiteral("Hidden"), 2, lamp);
    // Shown and kept updated, yet it does not chart the lamp. If queueing looked at visibility
    // alone, the redraw set would hold two graphs and the save set one.
    const GraphRef unrelated = addGraph(QStringLiteral("Unrelated"), 3);
    unrelated->MyWindow = &window;
    unrelated->SetKeepUpdated(true);

    // Times run from base to base + 19 and the values alternate between 0 and 1, so the twenty
    // points differ in time.
    for (int i = 0; i < 20; ++i)
        lamp->AppendDatapoint(base + i, i % 2, false);

    EXPECT_EQ(graphModel.workSets.RedrawNeededDictionary->size(), 1u);
    EXPECT_TRUE(inRedrawSet(shown));
    EXPECT_TRUE(graphModel.workSets.SaveToDiskNeededDictionary->empty());
    // Both graphs' series queued the values, shown or not.
    EXPECT_TRUE(Globals::NewDatapointsWaiting.contains(shown->MyQueries[0].get()));
    EXPECT_TRUE(Globals::NewDatapointsWaiting.contains(hidden->MyQueries[0].get()));
    EXPECT_EQ(hidden->MyQueries[0]->newDataPoints.size(), 20);
    // The graph model still holds both graphs when the window goes out of scope, so the pointers
    // are cleared first.
    shown->MyWindow = nullptr;
    unrelated->MyWindow = nullptr;
}

// The two sets are independent. Without a viewer the first value leads to a save and no redraw;
// once there is a subscriber, the next value leads to a redraw as well.
TEST_F(GraphSchedulingTest, AGraphKeptOnDiskEntersTheSaveSetAndBothSetsWhenShown)
{
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    const GraphRef kept = liveGraph(QStringLiteral("Kept"), 1, lamp);
    kept->SetKeepUpdated(true);
    lamp->AppendDatapoint(base, 1, false);
    EXPECT_TRUE(graphModel.workSets.SaveToDiskNeededDictionary->contains(kept));
    EXPECT_FALSE(inRedrawSet(kept));

    // A subscriber id makes the graph count as shown without any window.
    kept->SubscribeForUpdates(99);
    // Just the redraw set is emptied. The save set keeps its entry from the first value, so the
    // size of 1 below shows that the second value adds no duplicate.
    graphModel.workSets.RedrawNeededDictionary->clear();
    lamp->AppendDatapoint(base + 1, 0, false);
    EXPECT_TRUE(inRedrawSet(kept));
    EXPECT_EQ(graphModel.workSets.SaveToDiskNeededDictionary->size(), 1u);
}

TEST_F(GraphSchedulingTest, AGraphFixedToOneDayTakesOnlyValuesOfThatDay)
{
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    const GraphRef graph = liveGraph(QStringLiteral("Day"), 1, lamp);
    graph->SubscribeForUpdates(99);
    // The time of day in the report date does not matter. Although it is 15:00, the value at
    // 23:59:59 is still accepted below, because the whole calendar day is the range.
    graph->MyXML->SetDate(kReportDate, DateValue(2026, 5, 6, 15, 0, 0));
    graph->setDEBUGAddDatapoint(true);
    graphModel.workSets.RedrawNeededDictionary->clear();

    // The last second of the day is inside the range, and midnight of the next day, one second
    // later, is outside it.
    lamp->AppendDatapoint(DateValue(2026, 5, 6, 23, 59, 59).TotalSeconds(), 1, false);
    EXPECT_TRUE(inRedrawSet(graph));
    EXPECT_EQ(graph->MyQueries[0]->newDataPoints.size(), 1);

    graphModel.workSets.RedrawNeededDictionary->clear();
    lamp->AppendDatapoint(DateValue(2026, 5, 7, 0, 0, 0).TotalSeconds(), 0, false);
    EXPECT_FALSE(inRedrawSet(graph));
    // Still 1: the refused value is not queued in the series either, so a later merge cannot bring
    // it in.
    EXPECT_EQ(graph->MyQueries[0]->newDataPoints.size(), 1);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Day: unit named \"Lamp\" last record date is not within time range, ignoring the update.")));
}

// Neither graph has a unit, so whether it is queued depends only on who watches or keeps it. The
// watched graph goes to the redraw set, the kept one to the save set and not to the redraw set.
TEST_F(GraphSchedulingTest, TheTimedUpdateQueuesShownAndKeptGraphsWithoutTouchingSeries)
{
    const GraphRef shown = addGraph(QStringLiteral("Shown"), 1);
    shown->SubscribeForUpdates(4);
    const GraphRef kept = addGraph(QStringLiteral("Kept"), 2);
    kept->SetKeepUpdated(true);
    graphModel.workSets.RedrawNeededDictionary->clear();
    // The null argument means that no particular source of data is named, unlike an update caused
    // by a stored value.
    shown->DataHasUpdated(nullptr);
    kept->DataHasUpdated(nullptr);
    EXPECT_TRUE(inRedrawSet(shown));
    EXPECT_FALSE(inRedrawSet(kept));
    EXPECT_TRUE(graphModel.workSets.SaveToDiskNeededDictionary->contains(kept));
}

// A graph is queued by the minute when its time range moves with the clock and somebody watches
// it. The minute is recognised by its number on the clock, not by sixty seconds having passed.
TEST_F(GraphSchedulingTest, TheMinuteTimerQueuesShownRollingGraphsOncePerMinute)
{
    struct Case {
        QString name;
        QString kind;
        QString reportType;  // empty: no key
        bool fixedDay;
        bool shown;
        bool queued;
    };
    // Three rows are queued: a graph without a report type, and LastHour in either letter case,
    // also with an empty kind. A fixed day and a historical report do not move with the clock, a
    // gauge is left out even with LastHour, and the last row has no viewer.
    const Case cases[] = {
        {"rolling day", "graph", "", false, true, true},
        {"last hour", "graph", "LastHour", false, true, true},
        {"last hour lower case", "", "lasthour", false, true, true},
        {"fixed day", "graph", "24", true, true, false},
        {"historical", "graph", "historical", false, true, false},
        {"gauge", "gauge", "LastHour", false, true, false},
        {"not shown", "graph", "LastHour", false, false, false},
    };
    std::vector<GraphRef> graphs;
    double id = 1;
    for (const Case& c : cases) {
        const GraphRef graph = addGraph(c.name, id++, c.kind);
        if (!c.reportType.isEmpty())
            graph->MyXML->SetStringValue(kReportType, c.reportType);
        if (c.fixedDay)
            graph->MyXML->SetDate(kReportDate, DateValue(2026, 1, 2));
        // The list is filled directly instead of through SubscribeForUpdates. The redraw set is
        // not cleared before the first tick, so it should hold nothing but what the timer puts
        // there.
        if (c.shown)
            graph->SubscribedIDs.push_back(7);
        graphs.push_back(graph);
    }

    testsupport::FakeClock clock(DateValue(2026, 5, 6, 10, 41, 5));
    // A null third argument runs the timer without meta units.
    cMinuteRedrawTimer timer(graphModel, clock, nullptr);
    // The first tick of a new timer counts as a new minute, even though the clock has not moved
    // since the timer was made.
    timer.Event_Action();
    for (size_t i = 0; i < graphs.size(); ++i)
        EXPECT_EQ(inRedrawSet(graphs[i]), cases[i].queued) << cases[i].name.toStdString();
    EXPECT_EQ(timer.lastMinuteValue, 41);

    // A second tick of the same minute queues nothing.
    graphModel.workSets.RedrawNeededDictionary->clear();
    clock.now = DateValue(2026, 5, 6, 10, 41, 59);
    timer.Event_Action();
    EXPECT_TRUE(graphModel.workSets.RedrawNeededDictionary->empty());
    // One second after 10:41:59 the minute number changes from 41 to 42, so the same three rolling
    // graphs are queued again.
    clock.now = DateValue(2026, 5, 6, 10, 42, 0);
    timer.Event_Action();
    EXPECT_EQ(graphModel.workSets.RedrawNeededDictionary->size(), 3u);
}

TEST_F(GraphSchedulingTest, TheMinuteTimerHasItsMetaUnitsComputeOnceEachNewMinute)
{
    prepareRegistry();
    testsupport::FakeClock clock(DateValue(2026, 5, 6, 10, 40, 0));
    // Each computation of the meta unit below measures once.
    int measured = 0;
    // The callback counts its own calls and returns 1 MiB times that count, so each measurement
    // gives a new value. It captures the counter by reference, so the counter must outlive
    // metaUnits.
    metadata metaUnits(clock, catalogue, [&] { return 1048576.0 * ++measured; });
    auto definition = std::make_shared<CXML>();
    definition->SetDoubleValue(QStringLiteral("UniqueID"), 500);
    definition->SetStringValue(QStringLiteral("DeviceType"), QStringLiteral("Memory Usage"));
    // With an interval of 1 the unit is due at every new minute, which is what lets the count
    // below follow the minutes one to one.
    definition->SetIntegervalue(QStringLiteral("interval"), 1);
    // Receiving the definition already computes the unit once, so the count stands at 1 before any
    // timer exists.
    metaUnits.receivedQuenstarMetaUnit(definition);
    ASSERT_EQ(measured, 1);

    cMinuteRedrawTimer timer(graphModel, clock, &metaUnits);
    clock.now = DateValue(2026, 5, 6, 10, 41, 5);
    // The first tick, in minute 41, raises the count to 2. The tick at 10:41:59 leaves it there,
    // and 10:42:00 brings it to 3.
    timer.Event_Action();
    EXPECT_EQ(measured, 2);
    clock.now = DateValue(2026, 5, 6, 10, 41, 59);
    timer.Event_Action();
    EXPECT_EQ(measured, 2) << "the same minute";
    clock.now = DateValue(2026, 5, 6, 10, 42, 0);
    timer.Event_Action();
    EXPECT_EQ(measured, 3);
}

TEST_F(GraphSchedulingTest, TheMinuteTimerStartsEndedThreadsAgainButNotOnesAskedToQuit)
{
    prepareRegistry();
    for (int i = 0; i < 3; ++i) {
        // The threads are created but not started, so to the timer they look like threads that
        // have ended.
        auto thread = std::make_shared<cRedrawThread>(graphModel);
        thread->id = i;
        graphModel.gRedrawThreads.push_back(thread);
    }
    // This thread is not running either. Its quit request is the one difference from the other
    // two, and it must keep the timer from starting it again.
    graphModel.gRedrawThreads[2]->doQuit = true;
    // The real clock will do here, since a new timer treats its first tick as a new minute
    // whatever the time is.
    SystemClock clock;
    cMinuteRedrawTimer timer(graphModel, clock, nullptr);
    timer.Event_Action();
    EXPECT_TRUE(log.contains(QStringLiteral("restarting failed redraw thread at index 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("restarting failed redraw thread at index 1")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("at index 2")));
    EXPECT_NE(graphModel.gRedrawThreads[1]->State(), cThread::ThreadState::NotRunning);
    // The object is the same: it keeps its position.
    EXPECT_EQ(graphModel.gRedrawThreads[1]->id, 1);
}

TEST_F(GraphSchedulingTest, BuildGraphChoosesTheRendererByKindAndGaugeType)
{
    struct Case {
        QString kind;
        QString gaugeType;  // empty: no key
        bool drawn;
        bool gauge;
        GraphRenderers::GaugeKind gaugeKind;
        int orientation;
    };
    using K = GraphRenderers::GaugeKind;
    // Letter case is ignored in the kind, and an empty kind draws as a graph. A gauge without a
    // type becomes a horizontal meter, while an unknown gauge type or kind draws nothing. The
    // number ending a square meter's type counts from one: squaremeter3 gives orientation 2. In
    // rows that draw no gauge, the last two columns are not compared.
    const Case cases[] = {
        {"", "", true, false, K::HorizontalMeter, 0},
        {"GRAPH", "", true, false, K::HorizontalMeter, 0},
        {"gauge", "", true, true, K::HorizontalMeter, 0},
        {"gauge", "vertBars", true, true, K::VerticalBars, 0},
        {"Gauge", "squaremeter3", true, true, K::SquareMeter, 2},
        {"gauge", "wideMeter", true, true, K::WideMeter, 0},
        {"gauge", "pie", false, false, K::HorizontalMeter, 0},
        {"chart", "", false, false, K::HorizontalMeter, 0},
    };
    double id = 1;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("g%1").arg(id);
        const GraphRef graph = addGraph(name, id++, c.kind);
        graph->graphType = c.kind;
        if (!c.gaugeType.isEmpty())
            graph->MyXML->SetStringValue(kGaugeType, c.gaugeType);
        // A recognisable old picture, 10 by 10 and red. A failed build must leave it in place, and
        // a successful one replaces it with the test renderer's 120 by 60 picture.
        QImage previous(10, 10, QImage::Format_RGB32);
        previous.fill(Qt::red);
        graph->LastImage = previous;
        renderer.drawings.clear();
        bool built = false;
        // On the main thread BuildGraph would queue the graph and return false, so the drawing
        // path has to be entered from a worker.
        WorkerRun::run([&] { built = graph->BuildGraph(); });

        const std::string what = (c.kind + "/" + c.gaugeType).toStdString();
        EXPECT_EQ(built, c.drawn) << what;
        if (c.drawn) {
            // An assertion rather than an expectation, because the following lines read the first
            // drawing.
            ASSERT_EQ(renderer.drawings.size(), 1u) << what;
            EXPECT_EQ(renderer.drawings[0].gauge, c.gauge) << what;
            EXPECT_EQ(graph->LastImage.size(), QSize(120, 60)) << what;
            if (c.gauge) {
                EXPECT_EQ(renderer.drawings[0].kind, c.gaugeKind) << what;
                EXPECT_EQ(renderer.drawings[0].orientation, c.orientation) << what;
            }
        } else {
            EXPECT_TRUE(renderer.drawings.empty()) << what;
            EXPECT_EQ(graph->LastImage, previous) << what;
            // Written on the worker thread: it reaches the log through the main thread.
            EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("failed to build image for ") + name); }))
                << what;
        }
    }
}

TEST_F(GraphSchedulingTest, TheRenderTimeStampIsDrawnIntoThePictureOnlyWhenAsked)
{
    const GraphRef graph = addGraph(QStringLiteral("Stamped"), 1);
    graph->MyXML->SetStringValue(QStringLiteral("testColor"), QStringLiteral("#ffffff"));
    WorkerRun::run([&] { graph->BuildGraph(); });
    const QImage plain = graph->LastImage;
    // The switch lives in the shared cache, not in the graph, so it is turned off again right
    // after the one build that needs it.
    catalogue.cache().drawRenderTimes = true;
    WorkerRun::run([&] { graph->BuildGraph(); });
    catalogue.cache().drawRenderTimes = false;
    const QImage stamped = graph->LastImage;
    int changed = 0;
    // Scans the 60 by 20 block at the bottom left of the 120 by 60 picture and adds 1 for each
    // pixel that differs. Any difference is enough, since the stamped text depends on the time.
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            changed += stamped.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(changed, 0);
    // Only the bottom left carries the stamp.
    EXPECT_EQ(stamped.pixel(110, 5), plain.pixel(110, 5));
}

TEST_F(GraphSchedulingTest, OnTheMainThreadBuildGraphOnlyQueues)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    // False here means that nothing was drawn by this call, not that the graph failed: it now
    // waits in the redraw set.
    EXPECT_FALSE(graph->BuildGraph());
    EXPECT_TRUE(renderer.drawings.empty());
    EXPECT_TRUE(inRedrawSet(graph));
}

TEST_F(GraphSchedulingTest, DroppingAndInvalidatingSeriesData)
{
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    const auto door = makeUnit(QStringLiteral("Door"), 11);
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    graph->AddUnit(lamp);
    graph->AddUnit(door);
    // Each series gets two cached points and one queued live value, so the test can tell which of
    // them the two calls below drop.
    for (const auto& series : graph->MyQueries) {
        series->DataValidForAdjustment = true;
        series->DateCache = {1, 2};
        series->ValueCache = {0, 1};
        series->newDataPoints.append({3, 1});
    }
    // Invalidating concerns one unit's series and just takes away its valid mark. The two cached
    // points of the door remain, and the lamp's series is untouched.
    graph->invalidateLocalCache(door.get());
    EXPECT_TRUE(graph->MyQueries[0]->DataValidForAdjustment);
    EXPECT_FALSE(graph->MyQueries[1]->DataValidForAdjustment);
    EXPECT_EQ(graph->MyQueries[1]->DateCache.size(), 2u);

    graph->LastImage = QImage(5, 5, QImage::Format_RGB32);
    graph->currentHTMLMap = QStringLiteral("<map/>");
    // Clearing goes further than invalidating: it empties the caches of both series and also drops
    // the graph's picture and its HTML map.
    graph->clearAllQueryData();
    EXPECT_TRUE(graph->LastImage.isNull());
    EXPECT_TRUE(graph->currentHTMLMap.isEmpty());
    for (const auto& series : graph->MyQueries) {
        EXPECT_FALSE(series->DataValidForAdjustment);
        EXPECT_TRUE(series->DateCache.empty());
        EXPECT_TRUE(series->ValueCache.empty());
        // Queued live values still reach the next merge.
        EXPECT_EQ(series->newDataPoints.size(), 1);
    }
}

}  // namespace
}  // namespace graphtest
