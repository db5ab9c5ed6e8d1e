// The graph registry: start-up loading, order and look-ups, duplicating and
// deleting, and the thread pool.

#include "core/App.h"
#include "core/LogPrompts.h"
#include "graphs/GraphsStartup.h"
#include "graphs/cMinuteRedrawTimer.h"
#include "platform/Services.h"
#include "tests/graphs/GraphTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace graphtest {
namespace {

// Takes the graph model through start-up, look-ups, duplicating, renaming, deleting and the life
// of its redraw threads, and checks the outcome in the look-ups, the preferences, the log and the
// recorded window calls. Tests of start-up write graphs into the preferences, drop gGraphXML and
// let InitGraphs load them; the others mostly add live graphs through the fixture. What the main
// thread does itself is checked at once, while anything a redraw thread or the event loop delivers
// is awaited with waitUntil. The last tests put GraphsStartup around the same model and follow
// which registry the catalogue holds as parts come and go.
class GraphRegistryTest : public GraphTest {};

TEST_F(GraphRegistryTest, StartUpLoadsInOrderAndShowsOnlyTheVisibleAfterAllAreLoaded)
{
    prepareRegistry();
    savedGraph(QStringLiteral("One"), 11);
    // Only the middle graph is visible, so the single window awaited at the end can be told from
    // one opened for the first or the last graph.
    savedGraph(QStringLiteral("Two"), 22)->SetBooleanValue(kVisible, true);
    savedGraph(QStringLiteral("Three"), 33);
    // With the reference emptied, InitGraphs has to find the saved graphs in the preferences
    // itself.
    graphModel.gGraphXML.reset();

    graphModel.InitGraphs();

    ASSERT_EQ(graphModel.GetGraphCount(), 3);
    // Indexes count from one: with three graphs 1 to 3 are valid, and 0 and 4 give null instead of
    // failing.
    EXPECT_EQ(graphModel.GetGraphByIndex(1)->Name, QStringLiteral("One"));
    EXPECT_EQ(graphModel.GetGraphByIndex(2)->Name, QStringLiteral("Two"));
    EXPECT_EQ(graphModel.GetGraphByIndex(3)->Name, QStringLiteral("Three"));
    EXPECT_EQ(graphModel.GetGraphByIndex(0), nullptr);
    EXPECT_EQ(graphModel.GetGraphByIndex(4), nullptr);
    EXPECT_EQ(graphModel.GetGraphByID(22)->Name, QStringLiteral("Two"));
    EXPECT_EQ(graphModel.GetGraphByID(23), nullptr);
    // The look-up by name ignores case, so "tHREE" finds "Three"; an unknown name gives null.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("tHREE"))->UniqueID, 33);
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Four")), nullptr);
    // One sort for three loaded graphs: sorting belongs to the load as a whole, not to each graph.
    EXPECT_EQ(views.sorts, 1);
    EXPECT_EQ(graphModel.chartTimeOffset, 60052752000.0);

    ASSERT_EQ(graphModel.gRedrawThreads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Ids follow the position in the pool from zero, and only the first thread carries the
        // isMainThread flag.
        EXPECT_EQ(graphModel.gRedrawThreads[i]->id, qint64(i));
        EXPECT_EQ(graphModel.gRedrawThreads[i]->isMainThread, i == 0);
    }
    // Only the second graph waits for its first picture to open its window,
    // which a redraw thread then draws.
    EXPECT_FALSE(graphModel.GetGraphByIndex(1)->openWindowAtNextImage);
    ASSERT_TRUE(waitUntil([&] { return views.windows.size() == 1; }));
    // A count of one would not say whose window it is; the bound pointer ties it to graph 22, and
    // the images show that a picture reached it.
    EXPECT_EQ(views.windows[0]->bound, graphModel.GetGraphByID(22).get());
    EXPECT_FALSE(views.windows[0]->images.empty());
}

// Temporary files and look-alikes are laid out first, then start-up runs once over them; the lists
// removed and kept say what must become of each file.
TEST_F(GraphRegistryTest, StartUpRemovesTemporaryImagesLeftInThePictureFoldersOnly)
{
    // A kill between writing a temporary picture and swapping it in leaves
    // it beside the user's pictures; only our exact names go, and only in
    // the folders graphs save to.
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("pictures/more")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("elsewhere")));
    // A directory whose name fits the temporary pattern: it must survive, as only files may go.
    ASSERT_TRUE(root.mkpath(QStringLiteral("pictures/tempgraph_1734400000000009.png")));
    const auto path = [&](const QString& name) { return dir.filePath(name); };
    // The assertion returns from this lambda only, so a file that cannot be created marks the test
    // as failed but does not stop it.
    const auto touch = [&](const QString& name) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    prepareRegistry();
    // Two graphs share the folder "pictures", one saves to "pictures/more" and Cellar has no image
    // path. No graph names "elsewhere", which is why a perfectly named temporary file there has to
    // stay.
    const struct {
        const char* name;
        double id;
        const char* image;
        const char* format;
    } graphs[] = {
        {"Porch", 11, "pictures/porch.png", "png"},
        {"Hall", 22, "pictures/hall.jpeg", "jpeg"},
        {"Attic", 33, "pictures/more/attic.png", "png"},
        {"Cellar", 44, nullptr, "png"},
    };
    for (const auto& g : graphs) {
        const CXMLRef doc = savedGraph(QLatin1String(g.name), g.id);
        // The path is stored relative to the home folder, so start-up has to resolve it before it
        // can look into the picture's folder.
        if (g.image)
            doc->SetStringValue(kImagePath, FolderItem(path(QLatin1String(g.image))).HomeRelativePath());
        doc->SetStringValue(kImageFormat, QLatin1String(g.format));
    }
    const QStringList removed = {
        "pictures/tempgraph_1734400000000001.png",
        "pictures/tempgraph_1734400000000002.jpeg",
        "pictures/more/tempgraph_1734400000000003.png",
    };
    // Each name misses in one respect: no temporary prefix, letters or nothing in place of the
    // digits, another ending, something after the ending, something before the prefix, or a folder
    // that no graph saves to.
    const QStringList kept = {
        "pictures/porch.png",
        "pictures/tempgraph_notes.png",
        "pictures/tempgraph_1734400000000004.gif",
        "pictures/tempgraph_1734400000000005.png.bak",
        "pictures/my tempgraph_1734400000000006.png",
        "pictures/tempgraph_.png",
        "elsewhere/tempgraph_1734400000000007.png",
    };
    for (const QString& name : removed + kept)
        touch(name);
    graphModel.gGraphXML.reset();

    graphModel.InitGraphs();

    for (const QString& name : removed) {
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
        EXPECT_TRUE(log.containsPart(QStringLiteral("removed the temporary image file left by an interrupted save: ") +
                                     path(name)))
            << name.toStdString();
    }
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(path(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("pictures/tempgraph_1734400000000009.png"))).isDir());
    // An equal count shows that no line was written for a kept file or the directory, and that the
    // folder shared by two graphs did not get its files reported twice.
    EXPECT_EQ(log.countPart(QStringLiteral("temporary image file")), removed.size());
}

// Neither prepareRegistry nor savedGraph is called first, so InitGraphs starts without the saved
// graphs container and has to make it. An empty registry still gets its full pool of three
// threads.
TEST_F(GraphRegistryTest, MissingSavedGraphsIsCreatedAndTheThreadsStillRun)
{
    graphModel.InitGraphs();
    EXPECT_EQ(graphModel.GetGraphCount(), 0);
    EXPECT_EQ(graphModel.GetGraphByIndex(1), nullptr);
    EXPECT_TRUE(graphModel.state.PrefRoot->GetContainer(kSavedGraphs, 1));
    EXPECT_EQ(graphModel.gRedrawThreads.size(), 3u);
}

TEST_F(GraphRegistryTest, DuplicateNamesCountUpUntilFree)
{
    // The source must also stand in the taken list, since the graph to duplicate is picked while
    // those names are being added.
    struct Case {
        QString source;
        QStringList taken;
        QString expected;
    };
    // The marker goes before a trailing number, and the number rises by one only while the name is
    // taken. "Floor 2" first tries "Floor (duplicate) 2"; if that exists, it becomes "Floor
    // (duplicate) 3". A name that already has the marker, in whatever case, keeps it as written:
    // "Temp (Duplicate)" is itself taken, so the count starts and gives "Temp (Duplicate) 1".
    const Case cases[] = {
        {"Kitchen", {"Kitchen"}, "Kitchen (duplicate)"},
        {"Kitchen", {"Kitchen", "Kitchen (duplicate)"}, "Kitchen (duplicate) 1"},
        {"Kitchen", {"Kitchen", "Kitchen (duplicate)", "Kitchen (duplicate) 1"}, "Kitchen (duplicate) 2"},
        {"Kitchen (duplicate)", {"Kitchen (duplicate)"}, "Kitchen (duplicate) 1"},
        {"Kitchen (duplicate) 1", {"Kitchen (duplicate) 1"}, "Kitchen (duplicate) 2"},
        {"Floor 2", {"Floor 2"}, "Floor (duplicate) 2"},
        {"Floor 2", {"Floor 2", "Floor (duplicate) 2"}, "Floor (duplicate) 3"},
        {"Temp (Duplicate)", {"Temp (Duplicate)"}, "Temp (Duplicate) 1"},
        // A counter with a fraction counts up on its own digits, never on
        // the nearest binary double (1.1400000000000001).
        {"Room (duplicate) 0.1", {"Room (duplicate) 0.1"}, "Room (duplicate) 1.1"},
        {"Room (duplicate) 0.1", {"Room (duplicate) 0.1", "Room (duplicate) 1.1"}, "Room (duplicate) 2.1"},
        {"Room 2.5", {"Room 2.5", "Room (duplicate) 2.5"}, "Room (duplicate) 3.5"},
        {"Room 0.14", {"Room 0.14", "Room (duplicate) 0.14"}, "Room (duplicate) 1.14"},
        {"Room (duplicate) 0.118", {"Room (duplicate) 0.118"}, "Room (duplicate) 1.118"},
        {"Room 9.99", {"Room 9.99", "Room (duplicate) 9.99"}, "Room (duplicate) 10.99"},
        {"Room 1.50", {"Room 1.50", "Room (duplicate) 1.50"}, "Room (duplicate) 2.50"},
        // A whole sum has no fraction; below zero it counts toward zero.
        {"Room 1.0", {"Room 1.0", "Room (duplicate) 1.0"}, "Room (duplicate) 2"},
        {"Room -1.25", {"Room -1.25", "Room (duplicate) -1.25"}, "Room (duplicate) -0.25"},
        {"Room -0.14", {"Room -0.14", "Room (duplicate) -0.14"}, "Room (duplicate) 0.86"},
        {"Room -1", {"Room -1", "Room (duplicate) -1"}, "Room (duplicate) 0"},
        // Past 2^53 and past any double's digits the count stays exact.
        {"Hall 9007199254740992",
         {"Hall 9007199254740992", "Hall (duplicate) 9007199254740992"},
         "Hall (duplicate) 9007199254740993"},
        {"Hall 99999999999999999999.5",
         {"Hall 99999999999999999999.5", "Hall (duplicate) 99999999999999999999.5"},
         "Hall (duplicate) 100000000000000000000.5"},
    };
    double id = 1;
    for (const Case& c : cases) {
        // A new model and fresh preferences for each case, or names left from an earlier case
        // would count as taken and push the expected number up.
        madeModel.emplace(catalogue.state(), testProviders());
        freshPreferences();
        prepareRegistry();
        GraphRef source;
        for (const QString& name : c.taken) {
            const GraphRef graph = addGraph(name, id++);
            if (name == c.source)
                source = graph;
        }
        // Stops at a case whose source is missing from its taken list, before the null reference
        // is used.
        ASSERT_TRUE(source) << c.source.toStdString();
        const GraphRef copy = source->Duplicate();
        EXPECT_EQ(copy->Name, c.expected) << c.source.toStdString();
    }
}

TEST_F(GraphRegistryTest, DuplicateCopiesEverythingButKeepsNoImageFileUpdated)
{
    const GraphRef source = addGraph(QStringLiteral("Kitchen"), 5);
    source->AddUnit(makeUnit(QStringLiteral("Lamp"), 10));
    auto zone = std::make_shared<CXML>();
    // The zone goes straight into the graph's document, so finding it in the copy shows that nodes
    // other than series are carried over as well.
    zone->Name = kZoneNode;
    zone->SetDoubleValue(QStringLiteral("zoneStart"), 3);
    source->MyXML->InsertContainer(zone);
    // Switched on in the source beforehand, so that the copy's false is a real exception and not
    // just a default passed along.
    source->SetKeepUpdated(true);
    source->SetImageFile(FolderItem(dir.filePath(QStringLiteral("kitchen.png"))));
    source->SetReportType(QStringLiteral("LastHour"));

    const GraphRef copy = source->Duplicate();
    EXPECT_NE(copy->UniqueID, source->UniqueID);
    EXPECT_EQ(graphModel.GetGraphByID(copy->UniqueID), copy);
    EXPECT_EQ(graphModel.GetGraphCount(), 2);
    EXPECT_EQ(graphModel.GetGraphByIndex(2), copy);
    // The lamp has to arrive twice: as a series node in the copy's document and as a live query
    // built for it.
    EXPECT_EQ(copy->MyXML->GetContainerCount(kSeriesNode), 1);
    EXPECT_EQ(copy->MyXML->GetContainer(kZoneNode, 1)->GetDoubleValue(QStringLiteral("zoneStart")), 3);
    EXPECT_EQ(copy->MyQueries.size(), 1u);
    EXPECT_EQ(copy->GetReportType(), QStringLiteral("LastHour"));
    // Two graphs on one file would overwrite each other's picture.
    EXPECT_EQ(copy->GetRawImageFile(), source->GetRawImageFile());
    EXPECT_FALSE(copy->GetKeepUpdated());
    EXPECT_TRUE(source->GetKeepUpdated());
    // Its own window waits for its first picture; the preferences hold it.
    EXPECT_TRUE(copy->openWindowAtNextImage);
    // No redraw thread is started here, so the entry cannot be taken out before it is checked.
    EXPECT_TRUE(inRedrawSet(copy));
    EXPECT_EQ(graphModel.gGraphXML->GetContainerCount(kGraphNode), 2);
    // Read back from disk into a separate document: the tree in memory could hold both graphs
    // without having been saved.
    CXML saved;
    ASSERT_EQ(saved.loadFromFile(graphModel.state.PrefFolder), CXMLLoadResult::Read);
    EXPECT_EQ(saved.GetContainer(kSavedGraphs, 1)->GetContainerCount(kGraphNode), 2);
}

// The graph is first entered everywhere it can be referred to, because a check that it is absent
// would prove nothing for a place it was never in.
TEST_F(GraphRegistryTest, DeleteTakesTheGraphOutOfEverythingAThreadOrTheHostReaches)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 5);
    const GraphRef other = addGraph(QStringLiteral("Hall"), 6);
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    graph->AddUnit(lamp);
    graph->ShowEditWindow();
    FakeWindow* editor = views.editors.back().get();
    // Gives the fake editor the address of the graph's own window pointer, which must be null once
    // the delete has closed the editor.
    editor->backLink = &graph->MyEditWindow;
    graph->SubscribeForUpdates(5);
    graph->SetKeepUpdated(true);
    graphModel.workSets.EnterSaveToDisk(graph);
    Globals::NewDatapointsWaiting.add(graph->MyQueries[0]);

    graph->Delete();

    EXPECT_TRUE(graph->isDeleted());
    EXPECT_EQ(graphModel.GetGraphByID(5), nullptr);
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Kitchen")), nullptr);
    EXPECT_EQ(graphModel.GetGraphCount(), 1);
    EXPECT_FALSE(inRedrawSet(graph));
    EXPECT_FALSE(graphModel.workSets.SaveToDiskNeededDictionary->contains(graph));
    // MyQueries still has its entry after the delete; it is the global waiting set that must have
    // let go of the query.
    EXPECT_FALSE(Globals::NewDatapointsWaiting.contains(graph->MyQueries[0].get()));
    EXPECT_TRUE(graph->SubscribedIDs.empty());
    EXPECT_TRUE(editor->closed);
    EXPECT_EQ(graph->MyEditWindow, nullptr);
    EXPECT_FALSE(graph->MyMenuitem);
    EXPECT_EQ(views.removedMenuTexts, std::vector<QString>{QStringLiteral("Kitchen")});
    CXML saved;
    ASSERT_EQ(saved.loadFromFile(graphModel.state.PrefFolder), CXMLLoadResult::Read);
    const CXMLRef graphs = saved.GetContainer(kSavedGraphs, 1);
    ASSERT_EQ(graphs->GetContainerCount(kGraphNode), 1);
    EXPECT_EQ(graphs->GetContainer(kGraphNode, 1)->GetStringValue(kName), QStringLiteral("Hall"));

    // Nothing queues a deleted graph again.
    graph->DataHasUpdated(lamp.get());
    graph->BuildGraph();
    EXPECT_FALSE(inRedrawSet(graph));
    // The order closes up behind a deleted graph: Hall moves from index 2 to 1.
    EXPECT_EQ(graphModel.GetGraphByIndex(1), other);
}

TEST_F(GraphRegistryTest, TwoGraphsOfOneNameLoseTheNameEntryWithEitherDelete)
{
    const GraphRef a = addGraph(QStringLiteral("Same"), 1);
    const GraphRef b = addGraph(QStringLiteral("Same"), 2);
    // One name has one entry, and the graph added last holds it.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Same")), b);
    a->Delete();
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Same")), nullptr);
    // The remaining graph is still registered under its id; only the look-up by name no longer
    // finds it.
    EXPECT_EQ(graphModel.GetGraphByID(2), b);
}

TEST_F(GraphRegistryTest, RenamingOneOfTwoGraphsOfOneNameLeavesTheOthersEntry)
{
    const GraphRef older = addGraph(QStringLiteral("Same"), 1);
    const GraphRef newer = addGraph(QStringLiteral("Same"), 2);
    ASSERT_EQ(graphModel.GetGraphByName(QStringLiteral("Same")), newer);
    older->SetName(QStringLiteral("Other"));
    // The entry for "Same" belongs to the newer graph, so renaming the older one must add "Other"
    // without removing it.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Same")), newer);
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Other")), older);
    newer->SetName(QStringLiteral("Third"));
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Same")), nullptr) << "its own entry goes";
}

TEST_F(GraphRegistryTest, ResettingTheThreadsTwiceLeavesThreeRunningAndTheOldOnesEnd)
{
    prepareRegistry();
    startThreads();
    // A copy of the pool keeps the replaced threads at hand, so their state can still be asked for
    // after the model has dropped them.
    const auto first = graphModel.gRedrawThreads;
    graphModel.ResetRedrawThreads();
    const auto second = graphModel.gRedrawThreads;
    graphModel.ResetRedrawThreads();
    // A reset replaces the pool and does not add to it: three threads after three starts, not
    // nine.
    ASSERT_EQ(graphModel.gRedrawThreads.size(), 3u);
    for (const auto& thread : graphModel.gRedrawThreads)
        EXPECT_NE(thread->State(), cThread::ThreadState::NotRunning);
    for (const auto& old : {first, second})
        for (const auto& thread : old)
            EXPECT_TRUE(waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 30000));
    // Their quit lines reach the log through the main thread; the current
    // three go on.
    EXPECT_TRUE(
        waitUntil([&] { return log.countPart(QStringLiteral("performing autorelease and quitting")) >= 6; }, 30000));
    // Delivers lines already posted before the exact count, so that a seventh would show. Six is
    // two replaced pools of three threads each.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.countPart(QStringLiteral("performing autorelease and quitting")), 6)
        << log.messages().join('\n').toStdString();
    for (const auto& thread : graphModel.gRedrawThreads)
        EXPECT_NE(thread->State(), cThread::ThreadState::NotRunning);
}

TEST_F(GraphRegistryTest, DroppingTheModelRightAfterAResetEndsEveryThreadFirst)
{
    // The replaced threads are not waited for by the reset; the model's end
    // must wait for them (and for the current ones), as they read its sets
    // and locks. The main thread keeps the baton throughout, so none of them
    // can end by itself in between.
    std::optional<GraphingModule> model{std::in_place, catalogue.state(), testProviders()};
    model->ResetRedrawThreads();
    // These copies outlive the model, which lets the threads' state be read after it is gone.
    const auto retired = model->gRedrawThreads;
    model->ResetRedrawThreads();
    const auto current = model->gRedrawThreads;
    // The model ends here. The states below are read without any waiting, so its destructor may
    // return only when all six threads have stopped.
    model.reset();
    for (const auto& threads : {retired, current})
        for (const auto& thread : threads)
            EXPECT_EQ(thread->State(), cThread::ThreadState::NotRunning) << thread->id;
}

TEST_F(GraphRegistryTest, WakingWithNoIdleThreadLeavesAWakeForTheNextCycleInsteadOfWaiting)
{
    prepareRegistry();
    // Threads that are not asleep: the old wake-up would wait on the main
    // thread until one was.
    for (int i = 0; i < 3; ++i)
        graphModel.gRedrawThreads.push_back(std::make_shared<cRedrawThread>(graphModel));
    // The three threads were made but not started, so none is asleep to be woken. The call has to
    // return and leave a mark, which the first TakePendingWake reads and clears, so the second
    // finds nothing.
    graphModel.wakeupARedrawThread();
    EXPECT_TRUE(graphModel.TakePendingWake());
    EXPECT_FALSE(graphModel.TakePendingWake());
    // The unstarted threads have to go before startThreads sets up a pool that really runs.
    graphModel.gRedrawThreads.clear();

    // With running threads, a drawing asked for on the main thread is done
    // by one of them.
    startThreads();
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    graph->BuildGraph();
    // Still null right after the call: BuildGraph on the main thread only queues the graph, and
    // the picture comes from a redraw thread during the wait.
    EXPECT_TRUE(graph->LastImage.isNull());
    EXPECT_TRUE(waitUntil([&] { return !graph->LastImage.isNull(); }));
    EXPECT_EQ(renderer.count(QStringLiteral("Kitchen")), 1);
}

TEST_F(GraphRegistryTest, TheGraphsPartStartsTheModelAndItsQuitStopsEveryThread)
{
    savedGraph(QStringLiteral("Kitchen"), 1);
    graphModel.gGraphXML.reset();
    LogPrompts prompts;
    SystemServices services(prompts);
    GraphsStartup startup(graphModel, services.services().clock, nullptr);
    startup.Install(catalogue);
    App::Parts parts;
    parts.graphs = &startup.part();
    App app(parts, graphModel.state);
    ASSERT_NE(app.parts.graphs, nullptr);
    EXPECT_NE(catalogue.graphRegistry(), nullptr);
    EXPECT_NE(catalogue.graphRegistry(), &*registryLink) << "the part's own registry";
    // The work sets come before initGraphs, which starts the threads that read them; the timer
    // follows once the pool exists.
    app.parts.graphs->createRedrawWorkSets();
    app.parts.graphs->initGraphs();
    app.parts.graphs->createMinuteRedrawTimer();
    EXPECT_NE(startup.minuteRedrawTimer(), nullptr);
    EXPECT_EQ(graphModel.GetGraphCount(), 1);
    ASSERT_EQ(app.parts.graphs->redrawThreadCount(), 3);

    // Quit: each thread in turn is asked to stop and waited for, while the
    // minute timer keeps ticking.
    spinEventLoop(1100);
    // The running checks follow without a wait, so the close itself must have waited for the
    // threads. Their log lines arrive through the event loop and are awaited separately.
    app.Event_Close();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(app.parts.graphs->redrawThreadRunning(i)) << i;
    EXPECT_TRUE(waitUntil([&] { return log.countPart(QStringLiteral("performing autorelease and quitting")) == 3; }));
    spinEventLoop(1100);
    // The timer has gone on ticking since the close; a thread stopped by the quit must not be
    // taken for a failed one and started again.
    EXPECT_FALSE(log.containsPart(QStringLiteral("restarting failed redraw thread")));
    // Puts the fixture's registry back while the part still exists; the part leaves a registry
    // that is not its own in place when it ends.
    catalogue.setGraphRegistry(&*registryLink);
}

// The store must not reach a registry that has gone, nor the part a
// catalogue that went first.
TEST_F(GraphRegistryTest, TheGraphsPartTakesItsRegistryBackWhenItGoes)
{
    SystemClock clock;
    {
        GraphsStartup startup(graphModel, clock, nullptr);
        startup.Install(catalogue);
        EXPECT_NE(catalogue.graphRegistry(), &*registryLink);
    }
    // The part clears its registry and does not bring back the one that was installed before it.
    EXPECT_EQ(catalogue.graphRegistry(), nullptr);

    // Declared outside the block so that it outlives the catalogue it is installed in; its own
    // end, at the close of the test, must not reach for that catalogue.
    GraphsStartup outlives(graphModel, clock, nullptr);
    {
        IndexSupport gone;
        outlives.Install(gone);
        EXPECT_NE(gone.graphRegistry(), nullptr);
    }
    {
        GraphsStartup replaced(graphModel, clock, nullptr);
        replaced.Install(catalogue);
        // Another registry takes over while the part is alive, so on ending the part has to see
        // that the installed one is no longer its own before clearing anything.
        catalogue.setGraphRegistry(&*registryLink);
    }
    EXPECT_EQ(catalogue.graphRegistry(), &*registryLink) << "a registry installed since stays";
}

}  // namespace
}  // namespace graphtest
