// A quit while the host's clients are subscribed to graphs that redraw: the
// redraw threads hand each new picture to the main thread, and the last of
// those hand-offs may still wait when the threads have stopped and the
// program goes. Whatever waits then must not keep a graph (and its
// Graphs-menu entry) alive past the program's menu bar.

#include "tests/store/test_catalogue_support.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/CXML.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cRedrawThread.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "store/diskCache.h"
#include "tests/support/FakeFileLayer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace cattest;

// Six saved graphs and six units: the first ids of each.
constexpr int kSubscribedGraphs = 6;
constexpr double kFirstGraphID = 501;
constexpr double kFirstUnitID = 31;
constexpr size_t kHistoryRecords = 20000;

QString subscribedUnitName(int i)
{
    return QStringLiteral("Sensor %1").arg(i + 1);
}

// The preferences' "SavedGraphs": six line graphs.
void addSubscribedGraphs(CXML& preferences)
{
    auto saved = std::make_shared<CXML>();
    saved->Name = GraphSettingsKeys::kSavedGraphs;
    for (int i = 0; i < kSubscribedGraphs; ++i) {
        auto graph = std::make_shared<CXML>();
        graph->Name = GraphSettingsKeys::kGraphNode;
        graph->SetStringValue(GraphSettingsKeys::kName, QStringLiteral("Graph %1").arg(i + 1));
        graph->SetDoubleValue(GraphSettingsKeys::kUniqueID, kFirstGraphID + i);
        graph->SetStringValue(GraphSettingsKeys::kGraphType, QStringLiteral("graph"));
        // Every graph draws every unit, each starting with its own: the
        // drawings take long enough that the threads are still busy when
        // the quit asks them to stop.
        for (int k = 0; k < kSubscribedGraphs; ++k) {
            const int unit = (i + k) % kSubscribedGraphs;
            auto series = std::make_shared<CXML>();
            series->Name = GraphSettingsKeys::kSeriesNode;
            series->SetDoubleValue(QStringLiteral("UniqueID"), kFirstUnitID + unit);
            series->SetStringValue(QStringLiteral("Name"), subscribedUnitName(unit));
            series->SetColorValue(QStringLiteral("color"), CXML::Color(0x2060C0 + 0x200000 * k));
            graph->InsertContainer(series);
        }
        saved->InsertContainer(graph);
    }
    preferences.InsertContainer(saved);
}

// The host's client subscribing to one graph's pictures.
void subscribeTo(FakeHost& host, double graphID)
{
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Grph");
    packet.Command = QStringLiteral("GGph");
    packet.TargetClassID = graphID;
    packet.SenderClassType = QStringLiteral("Clnt");
    packet.SenderClassID = 77;
    host.Send(packet);
}

#ifdef VEMO_PROGRAM

class QuitWithSubscribedGraphs : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // The units exist before the first start, so that the saved graphs'
        // series find them when the program loads the graphs.
        database = home.filePath(QStringLiteral("data/Vemo"));
        ASSERT_TRUE(QDir().mkpath(database));
        useEmptyDatabaseIn(catalogue, database);
        // A day of history each (one value every four seconds), up to now.
        const double now = DateValue::Now().TotalSeconds();
        const std::vector<Record> history = ascending(kHistoryRecords, now - 22.0 * 3600, 4.0);
        for (int i = 0; i < kSubscribedGraphs; ++i) {
            const double id = kFirstUnitID + i;
            writeAll(database + QLatin1Char('/') + cDatabase::DataFileName(id), encodeRecords(history));
            writeAll(database + QLatin1Char('/') + cDatabase::IndexFileName(id), encodeIndex(indexFor(history)));
            catalogue.MakeNewDatabaseWithName(subscribedUnitName(i), id);
        }
        catalogue.FlushPendingSaves();
        useEmptyDatabaseIn(catalogue, dir.path());
        for (int i = 0; i < kSubscribedGraphs; ++i)
            host.units.append({kFirstUnitID + i, subscribedUnitName(i), 0.0, activity()});
    }

    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        StoreTest::TearDown();
    }

    // A new value for every unit, a second later than the last.
    void sendValues()
    {
        ++mSecond;
        for (FakeHost::Unit& unit : host.units) {
            unit.value = double(mSecond % 23) + unit.id;
            unit.lastActivity = activity();
        }
        host.SendUnitList(host.units);
    }

    // Pictures of how many different graphs reached the host.
    int graphsPictured() const
    {
        std::set<double> graphs;
        for (const auto& packet : host.received)
            if (cTargetCommand::SameCode(packet->Command, QStringLiteral("SGph")))
                graphs.insert(packet->TargetClassID);
        return int(graphs.size());
    }

    QString activity() const { return mStart.addSecs(mSecond).toString(QStringLiteral("M/d/yyyy H:mm:ss")); }

    QTemporaryDir home;
    QString database;
    FakeHost host;
    QProcess child;

private:
    const QDateTime mStart = QDateTime::currentDateTime();
    int mSecond = 0;
};

// Six subscribed graphs redrawing, then SIGTERM, sixteen
// times over; every quit ends with 0.
TEST_F(QuitWithSubscribedGraphs, EveryQuitWhileSubscribedGraphsRedrawEndsWithZero)
{
    constexpr int kQuits = 16;
    int endedWithZero = 0;
    for (int quit = 1; quit <= kQuits; ++quit) {
        SCOPED_TRACE(QStringLiteral("quit %1").arg(quit).toStdString());
        host.received.clear();
        ASSERT_FALSE(programkill::StartProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port(), false, 2,
                                               {}, {}, false, addSubscribedGraphs)
                         .isEmpty());
        ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 30000));
        for (int i = 0; i < kSubscribedGraphs; ++i)
            subscribeTo(host, kFirstGraphID + i);

        // Values arrive until every graph has sent a picture, and on for a
        // while: the redraw threads are busy when the signal comes.
        QElapsedTimer clock;
        clock.start();
        while (graphsPictured() < kSubscribedGraphs && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
            sendValues();
            spinEventLoop(10);
        }
        ASSERT_EQ(graphsPictured(), kSubscribedGraphs) << "the subscribed graphs never all redrew";
        for (int i = 0; i < 20 && child.state() == QProcess::Running; ++i) {
            sendValues();
            spinEventLoop(10);
        }

        // Taken once: a child that has already ended reports 0, and kill(0)
        // would signal this test's whole process group.
        const pid_t pid = pid_t(child.processId());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        while (child.state() == QProcess::Running && clock.elapsed() < 120000) {
            sendValues();
            spinEventLoop(10);
        }
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            ++endedWithZero;
    }
    EXPECT_EQ(endedWithZero, kQuits) << endedWithZero << " of " << kQuits << " quits ended with 0";
}

#else
TEST(QuitWithSubscribedGraphs, NeedsTheProgram)
{
    GTEST_SKIP() << "the Vemo program is not built";
}
#endif

// The same moment made certain, in this process: pictures drawn for six
// subscribed graphs wait for the main thread when the redraw threads stop,
// as the last ones do when a thread ends between the quit's event passes.
// No graph may outlive the program object: it would take its Graphs-menu
// entry out of a menu bar that is gone.
TEST(QuitWithSubscribedGraphsInProcess, PicturesWaitingForTheMainThreadKeepNoGraphPastTheProgram)
{
    testsupport::ScopedUserFolders folders;
    const QString database = folders.data() + QStringLiteral("/Vemo");
    ASSERT_TRUE(QDir().mkpath(database));
    {
        CXML preferences;
        preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        // Nobody listens there: the host link stays out of the way.
        preferences.SetIntegervalue(QStringLiteral("QSPort"), 1);
        preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
        addSubscribedGraphs(preferences);
        ASSERT_TRUE(preferences.SaveToFile(FolderItem(database + QStringLiteral("/Preferences"))));
    }
    {
        diskCache cache;
        testsupport::FakeFileLayer files;
        IndexSupport units(cache, files);
        useEmptyDatabaseIn(units, database);
        for (int i = 0; i < kSubscribedGraphs; ++i)
            units.MakeNewDatabaseWithName(subscribedUnitName(i), kFirstUnitID + i);
        units.FlushPendingSaves();
    }

    testsupport::FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    GraphingModule& graphs = program->graphs;
    ASSERT_EQ(graphs.gRedrawThreads.size(), 3u);
    std::vector<std::weak_ptr<cGraph>> subscribed;
    for (int i = 0; i < kSubscribedGraphs; ++i) {
        const GraphRef graph = graphs.GetGraphByID(kFirstGraphID + i);
        ASSERT_TRUE(graph);
        ASSERT_EQ(graph->MyQueries.size(), size_t(kSubscribedGraphs));
        for (const SavedQueryRef& series : graph->MyQueries)
            ASSERT_TRUE(series->MyUnit) << "a series of graph " << i + 1 << " found no unit";
        ASSERT_TRUE(graph->MyMenuitem);
        graph->SubscribeForUpdates(graph->UniqueID);
        graph->LastImage = QImage();
        graphs.workSets.EnterRedraw(graph);
        subscribed.push_back(graph);
    }
    graphs.wakeupARedrawThread();

    // The threads draw while this thread runs no event: each picture's
    // hand-off to the main thread is posted and waits.
    const auto allDrawn = [&] {
        for (const auto& weak : subscribed)
            if (const GraphRef graph = weak.lock(); !graph || graph->LastImage.isNull())
                return false;
        return true;
    };
    const auto waitWithoutEvents = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 60000) {
            BatonRelease released;
            QThread::msleep(2);
        }
        return condition();
    };
    ASSERT_TRUE(waitWithoutEvents(allDrawn));
    for (const auto& thread : graphs.gRedrawThreads) {
        thread->doQuit = true;
        thread->Resume();
    }
    ASSERT_TRUE(waitWithoutEvents([&] {
        for (const auto& thread : graphs.gRedrawThreads)
            if (thread->State() != cThread::ThreadState::NotRunning)
                return false;
        return true;
    }));

    // What main does at the end: the quit's steps, then the program goes.
    app.Event_Close();
    program.reset();
    for (size_t i = 0; i < subscribed.size(); ++i)
        EXPECT_TRUE(subscribed[i].expired()) << "graph " << i + 1 << " outlived the program";
    // The hand-offs that waited are dropped or run now, with nothing left
    // for them to reach.
    QCoreApplication::sendPostedEvents();
}

}  // namespace
