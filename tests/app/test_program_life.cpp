// The life of the program on a desktop: closing its windows never ends it
// (it records with no window open), and a second start on a database that a
// running program records into hands over to that one instead of becoming a
// second recorder of the same files.

#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/QuitPath.h"

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/LogPrompts.h"
#include "core/ProgramState.h"
#include "platform/Services.h"
#include "platform/SingleInstance.h"
#include "platform/cApplication.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using hostlinktest::HostLinkTest;

class ProgramLife : public HostLinkTest {
protected:
    void TearDown() override
    {
        delete bar.gDatabaseListWindow.data();
        HostLinkTest::TearDown();
    }
    MenuBar1 bar;
};

TEST_F(ProgramLife, ClosingTheOnlyWindowKeepsTheProgramRecording)
{
    bar.links.makeUnitList = [this] { return UnitListWindow::Make(catalogue, &bar, nullptr, bar.desktop); };
    FakeHost host;
    const double id = 4101;
    host.units.append({id, QStringLiteral("Porch"), 1.0, QStringLiteral("5/6/2024 10:00:00")});
    bool listSent = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!listSent && state() == QuenstarTargetModule::kReady) {
            host.SendUnitList(host.units);
            listSent = true;
        }
        const auto unit = catalogue.GetDatabaseByID(id);
        if (unit && unit->RecordCount > 0)
            QCoreApplication::exit(0);
    });
    const bool ended = testsupport::runProgramLoop([&] {
        bar.ShowDatabaseListWindow();
        ASSERT_TRUE(bar.gDatabaseListWindow && bar.gDatabaseListWindow->isVisible());
        bar.gDatabaseListWindow->close();
        startLink(host);
        poll.start();
    });
    poll.stop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(cApplication::Quitting());
    const auto unit = catalogue.GetDatabaseByID(id);
    ASSERT_TRUE(unit) << "the host's unit list arrived after the window closed";
    EXPECT_EQ(unit->RecordCount, 1u);
}

// The program's own link hands the host's graph commands to the program's
// graphs, and the graphs answer through that same link: a host that asks
// for the graph list gets it.
TEST_F(ProgramLife, TheProgramsGraphsAndItsLinkServeEachOther)
{
    LogPrompts prompts;
    SystemServices services(prompts);
    CompositionRoot::Program program(services.services());
    FakeHost host;
    host.answerUnitRequests = false;
    program.state.PrefFolder = FolderItem(dir.filePath(QStringLiteral("Preferences")));
    program.state.PrefRoot = std::make_shared<CXML>();
    program.state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    program.state.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
    program.link.timings = {200, 150};
    program.link.QuenStartTarget();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return program.link.QuenstarSocket &&
               program.link.QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady;
    }));
    cTargetCommand subscribe = hostlinktest::hostPacket(QStringLiteral("Grph"), QStringLiteral("GGls"));
    host.Send(subscribe);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGls")) == 1; }));
    program.link.QuenStopTarget();
}

// A later start on a held folder, as a start runs it: on a thread of its
// own, since it waits for the holder's answer while the holder serves it.
SingleInstance::Claim claimFromAnotherStart(const QString& folder)
{
    SingleInstance::Claim claim;
    std::atomic<bool> done{false};
    std::thread start([&] {
        claim = SingleInstance::ClaimFolder(folder, {});
        done = true;
    });
    testsupport::waitUntil([&] { return done.load(); }, 3 * SingleInstance::kAnswerTimeoutMs);
    start.join();
    if (claim.instance)
        claim.instance->moveToThread(QThread::currentThread());
    return claim;
}

TEST(SingleInstance, ASecondStartOnAHeldFolderBringsTheHolderForwardAndHoldsNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int forward = 0;
    SingleInstance::Claim first = SingleInstance::ClaimFolder(folder.path(), [&] { ++forward; });
    ASSERT_TRUE(first.instance);
    EXPECT_TRUE(first.message.isEmpty()) << first.message.toStdString();

    SingleInstance::Claim second = claimFromAnotherStart(folder.path());
    EXPECT_FALSE(second.instance);
    EXPECT_EQ(forward, 1);
    EXPECT_TRUE(second.message.contains(QStringLiteral("it was brought forward"))) << second.message.toStdString();

    // The same folder named another way is the same database.
    SingleInstance::Claim third = claimFromAnotherStart(folder.path() + QStringLiteral("/."));
    EXPECT_FALSE(third.instance);
    EXPECT_EQ(forward, 2);

    // Once the holder is gone the folder is free again, its socket too.
    first.instance.reset();
    SingleInstance::Claim next = SingleInstance::ClaimFolder(folder.path(), {});
    EXPECT_TRUE(next.instance);
    EXPECT_TRUE(next.message.isEmpty()) << next.message.toStdString();
}

TEST(SingleInstance, AHolderThatDoesNotAnswerStillKeepsASecondStartOut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance::Claim first = SingleInstance::ClaimFolder(folder.path(), {});
    ASSERT_TRUE(first.instance);
    // Its socket gone (a program stuck, or one of another user).
    QLocalServer::removeServer(SingleInstance::SocketPathFor(folder.path()));
    SingleInstance::Claim second = claimFromAnotherStart(folder.path());
    EXPECT_FALSE(second.instance);
    EXPECT_TRUE(second.message.contains(QStringLiteral("without touching it"))) << second.message.toStdString();
}

TEST(SingleInstance, AStaleSocketOfACrashedHolderDoesNotStopTheNextClaim)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A socket file left behind with no program listening on it, as a
    // crash leaves it.
    const QByteArray path = QFile::encodeName(SingleInstance::SocketPathFor(folder.path()));
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));
    SingleInstance::Claim claim = SingleInstance::ClaimFolder(folder.path(), {});
    EXPECT_TRUE(claim.instance);
    EXPECT_TRUE(claim.message.isEmpty()) << claim.message.toStdString();
}

#ifdef VEMO_PROGRAM

// The whole program started twice on one home: the second start ends at
// once with a word on its standard error, and the first records on, still
// the host's only client.
TEST(WholeProgram, ASecondStartHandsOverToTheRunningProgramAndEnds)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    FakeHost host;
    host.units.append({4201, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")});
    QProcess first;
    ASSERT_FALSE(programkill::StartProgram(first, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port()).isEmpty());
    // Settled: connected (start-up connects twice) and asking for the units.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return host.Connected() && host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 30000));
    const int connections = host.Connections();

    QProcess second;
    ASSERT_FALSE(
        programkill::StartProgram(second, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port(), true).isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000))
        << "the second start ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(host.Connections(), connections) << "one recorder talks to the host";

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(first.exitCode(), 0);
}

#endif

// App's start-up fills the state that the graphs and the editors read: the
// composition root must hand its one state to both, or they would each read
// a fresh one of their own (the fonts, the start-up options, the reap day).
TEST(CompositionRoot, TheAppAndTheGraphModelShareTheProgramsState)
{
    testsupport::FakeServices services;
    const auto program = CompositionRoot::InstallSubsystems(services.services);
    ASSERT_TRUE(program->app);
    EXPECT_EQ(&program->app->state, &program->state);
    EXPECT_EQ(&program->graphs.state, &program->state);
    EXPECT_EQ(&program->link.state, &program->state);
}

// The program's windows hold its menu bar and the modules below it, and a
// window deletes itself only when a loop runs after its close. Whatever
// state a window is in when the program object goes (open, hidden, closed
// and waiting for its deletion), it goes first: none is left to reach a
// freed bar or module from a late event or its destructor.
TEST(CompositionRoot, NoWindowOutlivesTheProgramObject)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    testsupport::useEmptyDatabaseIn(program->catalogue, folder.path());
    MenuBar1& bar = program->bar;
    const auto windowNamed = [](const QString& name) -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name)
                return window;
        return nullptr;
    };
    const auto graphWindow = [&] { return dynamic_cast<QWidget*>(program->graphViews.NewGraphWindow()); };
    enum class Left { Open, Hidden, Closed };
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        Left left;
    } windows[] = {
        {"a graph window left open", graphWindow, Left::Open},
        {"a graph window hidden", graphWindow, Left::Hidden},
        {"a graph window closed", graphWindow, Left::Closed},
        {"a graph editor left open", [&] { return dynamic_cast<QWidget*>(program->graphViews.NewGraphEditor()); },
         Left::Open},
        {"a gauge editor closed", [&] { return dynamic_cast<QWidget*>(program->graphViews.NewGaugeEditor()); },
         Left::Closed},
        {"the about box left open",
         [&] {
             bar.dispatch(QStringLiteral("AboutMenuitem"));
             return windowNamed(QStringLiteral("AboutBox"));
         },
         Left::Open},
        {"the memory window closed",
         [&] {
             bar.dispatch(QStringLiteral("DebugMemoryWindow"));
             return windowNamed(QStringLiteral("memoryWindow"));
         },
         Left::Closed},
        {"the unit list hidden",
         [&] {
             bar.ShowDatabaseListWindow();
             return bar.gDatabaseListWindow.data();
         },
         Left::Hidden},
    };
    std::vector<QPointer<QWidget>> opened;
    for (const auto& window : windows) {
        QWidget* made = window.open();
        ASSERT_NE(made, nullptr) << window.name;
        if (window.left == Left::Hidden)
            made->hide();
        if (window.left == Left::Closed)
            made->close();
        opened.emplace_back(made);
    }

    program.reset();
    for (size_t i = 0; i < opened.size(); ++i) {
        EXPECT_TRUE(opened[i].isNull()) << windows[i].name << " outlived the program";
        if (!opened[i])
            continue;
        // What a surviving window meets on a desktop: its activation, which
        // reads the bar.
        QEvent activation(QEvent::ActivationChange);
        QCoreApplication::sendEvent(opened[i].data(), &activation);
        delete opened[i].data();
    }
}

// The store reads the database folder and its switches that App's start-up
// and the Debug menu write (through the cache, which carries the state to the
// catalogue and its units), and tells the program's graphs of new records.
TEST(CompositionRoot, TheStoreReadsTheProgramsStateAndReachesItsGraphs)
{
    testsupport::FakeServices services;
    const auto program = CompositionRoot::InstallSubsystems(services.services);
    EXPECT_EQ(&program->cache.state(), &program->state);
    EXPECT_EQ(&program->catalogue.state(), &program->state);
    EXPECT_NE(program->catalogue.graphRegistry(), nullptr);
}

// What the program tells or asks the user goes through the prompts of the
// services it was made with, not dialogs of its own: a test's scripted ones
// here, the program's sheets in a run.
TEST(CompositionRoot, TheProgramAsksThroughTheServicesPrompts)
{
    testsupport::FakeServices services;
    const auto program = CompositionRoot::InstallSubsystems(services.services);
    EXPECT_EQ(&program->maintenanceThreads.prompts, &services.services.prompts);
    ASSERT_TRUE(program->windows);
    program->windows->tellInMessageBox(QStringLiteral("the database folder is missing"));
    ASSERT_EQ(services.prompts.asked.size(), 1u);
    EXPECT_EQ(services.prompts.asked[0].text, QStringLiteral("the database folder is missing"));
}

// The store's saves and its units' rewrites write through the services'
// file layer, which a test replaces to fail a sync or a write.
TEST(CompositionRoot, TheCatalogueWritesThroughTheServicesFileLayer)
{
    testsupport::FakeServices services;
    const auto program = CompositionRoot::InstallSubsystems(services.services);
    EXPECT_EQ(&program->catalogue.files(), &services.services.files);
}

// A reap counts its days from the services' clock, the one its timer reads,
// so that a test's clock, set a year ahead, reaches it.
TEST(CompositionRoot, TheReapReadsTheServicesClock)
{
    testsupport::FakeServices services;
    const auto program = CompositionRoot::InstallSubsystems(services.services);
    EXPECT_EQ(&program->maintenanceThreads.clock, &services.services.clock);
}

}  // namespace
