// The whole program on a Linux desktop, started as a child: its command
// line's own answers, a display it cannot reach, a status area that comes
// after it, a display that goes away under it, its windows' places under a
// window manager that frames them, what a script's mistakes are told, what
// the desktop opens for it, and its install.

#include "tests/support/FakeHost.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WindowManager.h"

#include "core/CXML.h"
#include "core/ProgramVersion.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "platform/FolderItem.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitFileFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegion>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/resource.h>
#include <tuple>

namespace {

#ifdef VEMO_PROGRAM

using testsupport::waitUntil;

const QString kProgram = QStringLiteral(VEMO_PROGRAM);

// Start-up is over once the program asks the host for its units; false
// when it ended first or took a minute.
bool startedUp(const FakeHost& host, const QProcess& child)
{
    return waitUntil(
               [&] {
                   return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0 ||
                          child.state() == QProcess::NotRunning;
               },
               60000) &&
           child.state() != QProcess::NotRunning;
}

// Ends `child` with SIGTERM; true when it ended by itself with status 0.
bool quitsInOrder(QProcess& child)
{
    const pid_t pid = pid_t(child.processId());
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
        return false;
    if (!waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000))
        return false;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void stopChild(QProcess& child)
{
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(10000);
    }
}

// The environment of a desktop login: the program chooses its platform.
// A login always names its session bus; this one names a bus that is not
// there, since without any libdbus would look for one through the display
// (X11 autolaunch), which one test below does on purpose.
void onTheDesktop(QProcessEnvironment& env, const QString& display)
{
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + env.value(QStringLiteral("HOME")) + QStringLiteral("/no-session-bus"));
}

// What the program did with a command line that it answers without
// starting.
struct Answered {
    bool ended = false;
    int status = -1;
    QByteArray out;
    QByteArray errors;
    // What it left in its home: nothing, when nothing started.
    QStringList left;
};

// `display`: the DISPLAY it is started with; none when empty.
Answered runAlone(const QStringList& arguments, const QString& display = QStringLiteral(":231"))
{
    Answered answered;
    QTemporaryDir home;
    if (!home.isValid())
        return answered;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    onTheDesktop(env, display);
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    child.setProcessEnvironment(env);
    child.start(kProgram, arguments);
    answered.ended = child.waitForFinished(5000);
    if (!answered.ended) {
        stopChild(child);
        return answered;
    }
    if (child.exitStatus() == QProcess::NormalExit)
        answered.status = child.exitCode();
    answered.out = child.readAllStandardOutput();
    answered.errors = child.readAllStandardError();
    answered.left = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return answered;
}

// --help and --version answer at once, wherever they stand and whatever
// the display (none, or one named that is not there), and start nothing:
// no database folder, no preferences.
TEST(DesktopProgram, HelpAndVersionPrintAndEndAtOnce)
{
    const QByteArray version = QByteArray("Vemo ") + ProgramVersion::kText + '\n';
    const struct {
        QStringList arguments;
        QByteArray starts;
    } cases[] = {
        {{"--version"}, version},
        {{"-v"}, version},
        {{"--help"}, "Usage: Vemo [options]\n"},
        {{"-h"}, "Usage: Vemo [options]\n"},
        // The first of them answers, before Qt or anything else looks at
        // the other arguments.
        {{"-style", "--help", "--version"}, "Usage: Vemo [options]\n"},
        {{"-display", ":0", "-qmljsdebugger=port:1234", "--version", "-h"}, version},
        {{"--frobnicate", "-v"}, version},
    };
    for (const QString& display : {QStringLiteral(":231"), QString()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((c.arguments.join(' ') + QStringLiteral(" on DISPLAY ") + display).toStdString());
            const Answered answered = runAlone(c.arguments, display);
            ASSERT_TRUE(answered.ended) << "still running after 5 s";
            EXPECT_EQ(answered.status, 0);
            EXPECT_TRUE(answered.out.startsWith(c.starts)) << answered.out.toStdString();
            EXPECT_TRUE(answered.errors.isEmpty()) << answered.errors.toStdString();
            EXPECT_TRUE(answered.left.isEmpty()) << answered.left.join(' ').toStdString();
        }
    }
}

// An argument that Qt leaves, once its application object and platform
// have taken theirs, is a mistake: the usage on standard error and status
// 2 at once, instead of a whole recorder that ignores it. Qt takes
// -style=x but not -platform=x, and -session only with its value; it
// reads no -sync any more (an X11 option of Qt 4's). The options whose
// value Qt takes from the next argument are refused last on the line, where
// Qt would drop them (without a display, a dropped -platform aborted).
TEST(DesktopProgram, AnArgumentQtLeavesPrintsTheUsageAndEndsWith2)
{
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"-version"}, "unknown option \"-version\""},
        {{"--version=1"}, "unknown option \"--version=1\""},
        {{"--platform=offscreen"}, "unknown option \"--platform=offscreen\""},
        {{"-session"}, "unknown option \"-session\""},
        {{"-sync"}, "unknown option \"-sync\""},
        {{"-display", ":231", "--"}, "unknown option \"--\""},
        {{"frobnicate"}, "unexpected argument \"frobnicate\""},
        {{"-qmljsdebugger=port:1234", "-style", "Fusion", "-reverse", "-x"}, "unknown option \"-x\""},
        {{"--style=Fusion", "-x", "-y"}, "unknown option \"-x\""},
        {{"-platform"}, "the option \"-platform\" needs a value"},
        {{"-style", "Fusion", "--platform"}, "the option \"--platform\" needs a value"},
        {{"-platformpluginpath"}, "the option \"-platformpluginpath\" needs a value"},
        {{"-platformtheme"}, "the option \"-platformtheme\" needs a value"},
        {{"-plugin"}, "the option \"-plugin\" needs a value"},
        {{"-qwindowtitle"}, "the option \"-qwindowtitle\" needs a value"},
        {{"-display"}, "the option \"-display\" needs a value"},
        {{"-platform", "offscreen", "-x"}, "unknown option \"-x\""},
    };
    for (const QString& display : {QStringLiteral(":231"), QString()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((c.arguments.join(' ') + QStringLiteral(" on DISPLAY ") + display).toStdString());
            const Answered answered = runAlone(c.arguments, display);
            ASSERT_TRUE(answered.ended) << "still running after 5 s";
            EXPECT_EQ(answered.status, 2);
            EXPECT_TRUE(answered.out.isEmpty()) << answered.out.toStdString();
            // After what Qt says of the display it could not reach.
            EXPECT_TRUE(answered.errors.contains(QByteArray("Vemo: ") + c.says + "\nUsage: Vemo [options]\n"))
                << answered.errors.toStdString();
            EXPECT_EQ(answered.errors.count("Vemo: "), 1) << answered.errors.toStdString();
            EXPECT_TRUE(answered.left.isEmpty()) << answered.left.join(' ').toStdString();
        }
    }
}

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override { stopChild(child); }

    // Starts the program on `display` as a login does; false when it could
    // not start.
    bool start(const FakeHost& host, const QString& display)
    {
        database = programkill::StartProgram(child, kProgram, home.path(), host.Port(), true, 2,
                                             [&](QProcessEnvironment& env) { onTheDesktop(env, display); });
        return !database.isEmpty();
    }

    bool cacheWritten() const
    {
        return QFile::exists(database + QLatin1Char('/') + UnitCatalogueFormat::kStartupCacheFileName);
    }

    // The saved graphs of the preferences file, by name: their settings
    // documents.
    QHash<QString, CXMLRef> savedGraphs()
    {
        CXML preferences;
        preferences.loadFromFile(FolderItem(database + QStringLiteral("/Preferences")));
        QHash<QString, CXMLRef> graphs;
        const CXMLRef saved = preferences.GetContainer(GraphSettingsKeys::kSavedGraphs, 1);
        for (qint64 i = 1; saved && i <= saved->GetContainerCount(GraphSettingsKeys::kGraphNode); ++i) {
            const CXMLRef graph = saved->GetContainer(GraphSettingsKeys::kGraphNode, i);
            graphs.insert(graph->GetStringValue(GraphSettingsKeys::kName), graph);
        }
        return graphs;
    }

    // The saved graphs given as (name, kind, "left,top", the gauge's type
    // where not the default), written into the preferences of a home made
    // for `host`.
    struct SavedGraph {
        QString name;
        QString kind;
        QString bounds;
        QString gaugeType = {};
    };
    void prepareGraphs(const FakeHost& host, const std::vector<SavedGraph>& graphs)
    {
        database = programkill::PrepareHome(home.path(), host.Port());
        ASSERT_FALSE(database.isEmpty());
        const FolderItem file(database + QStringLiteral("/Preferences"));
        CXML preferences;
        preferences.loadFromFile(file);
        auto saved = std::make_shared<CXML>();
        saved->Name = GraphSettingsKeys::kSavedGraphs;
        double id = 7001;
        for (const SavedGraph& g : graphs) {
            auto graph = std::make_shared<CXML>();
            graph->Name = GraphSettingsKeys::kGraphNode;
            graph->SetStringValue(GraphSettingsKeys::kName, g.name);
            graph->SetDoubleValue(GraphSettingsKeys::kUniqueID, id++);
            graph->SetStringValue(GraphSettingsKeys::kGraphType, g.kind);
            graph->SetStringValue(GraphSettingsKeys::kBounds, g.bounds);
            if (!g.gaugeType.isEmpty())
                graph->SetStringValue(GraphSettingsKeys::kGaugeType, g.gaugeType);
            graph->SetBooleanValue(GraphSettingsKeys::kVisible, true);
            saved->InsertContainer(graph);
        }
        preferences.InsertContainer(saved);
        ASSERT_TRUE(preferences.SaveToFile(file));
    }

    QTemporaryDir home;
    QString database;
    QProcess child;
};

// A display named but gone (a stale one over ssh): the program records
// without windows, says so once, and quits in order.
TEST_F(DesktopSession, AnUnreachableDisplayRunsOffscreenAndQuitsInOrder)
{
    FakeHost host;
    host.units = {{31, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_TRUE(start(host, QStringLiteral(":231")));
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const QStringList lines = host.LogLines();
    EXPECT_EQ(lines.filter(QStringLiteral("cannot reach the display \":231\"")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();
    EXPECT_TRUE(cacheWritten());
}

// The options that Qt, its platforms and session managers pass, in every
// form Qt reads them, still start the program, which records and quits in
// order: on a desktop whose display is not there (Qt's X11 platform takes
// its options before it finds that out) and on the platform chosen.
TEST_F(DesktopSession, QtsOwnOptionsStillStartTheProgram)
{
    const QStringList cases[] = {
        {"-session", "1234abcd_5678", "-style", "Fusion", "-display", ":231"},
        {"--session", "1234abcd_5678", "--style=Fusion", "--display", ":231", "-reverse"},
        {"-qmljsdebugger=port:1234", "-name", "vemo", "-nograb"},
        {"-qmljsdebugger", "port:1234", "-widgetcount", "-qwindowtitle", "Recorder"},
        {"-platform", "offscreen", "-style=fusion", "-plugin", "none"},
        {"--platform", "offscreen", "--stylesheet", "/nonexistent.qss", "-reverse"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir caseHome;
        ASSERT_TRUE(caseHome.isValid());
        QProcess program;
        FakeHost host;
        ASSERT_FALSE(programkill::StartProgram(
                         program, kProgram, caseHome.path(), host.Port(), true, 2,
                         [&](QProcessEnvironment& env) { onTheDesktop(env, QStringLiteral(":231")); }, arguments)
                         .isEmpty());
        EXPECT_TRUE(startedUp(host, program)) << "exit code " << program.exitCode();
        EXPECT_TRUE(quitsInOrder(program)) << "exit code " << program.exitCode();
        stopChild(program);
    }
}

// With no display named at all the program records without windows and
// says so in its log; the offscreen platform's windows cannot be raised,
// and the program does not try, so Qt has nothing to say of it.
TEST_F(DesktopSession, WithNoDisplayItRunsOffscreenSaysSoAndQtStaysQuiet)
{
    FakeHost host;
    database = programkill::StartProgram(
        child, kProgram, home.path(), host.Port(), true, 2,
        [&](QProcessEnvironment& env) {
            onTheDesktop(env, QString());
            env.remove(QStringLiteral("DISPLAY"));
        },
        {}, true);
    ASSERT_FALSE(database.isEmpty());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const QString said = QStringLiteral("no display is named: running without windows on screen (offscreen)");
    waitUntil([&] { return !host.LogLines().filter(said).isEmpty(); }, 20000);
    const QStringList lines = host.LogLines();
    EXPECT_EQ(lines.filter(said).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("This plugin does not support"))) << errors.toStdString();
}

// A desktop whose session bus is found through its display (no address in
// the environment: libdbus asks the X server, and keeps a buffer of that
// talk to the end) quits in order with status 0, under the sanitizers too.
TEST_F(DesktopSession, ABusFoundThroughTheDisplayStillQuitsWith0)
{
    testsupport::VirtualDisplay display;
    if (display.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    FakeHost host;
    database =
        programkill::StartProgram(child, kProgram, home.path(), host.Port(), true, 2, [&](QProcessEnvironment& env) {
            onTheDesktop(env, display.Name());
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        });
    ASSERT_FALSE(database.isEmpty());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();
}

// At login the panel often starts after the programs of the session: its
// status area must still get the icon, while the unit list opened at start
// holds the menus until then.
TEST_F(DesktopSession, AStatusAreaThatComesLaterGetsTheIcon)
{
    testsupport::VirtualDisplay display;
    if (display.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    FakeHost host;
    ASSERT_TRUE(start(host, display.Name()));
    ASSERT_TRUE(startedUp(host, child));
    testsupport::FakeStatusArea area(display.Name());
    ASSERT_TRUE(area.Connected());
    // With no status area at its start, the program shows its unit list.
    ASSERT_TRUE(waitUntil([&] { return area.WindowShown("Database Unit List"); }, 20000));
    ASSERT_TRUE(area.Start());
    EXPECT_TRUE(waitUntil([&] { return area.DockRequested(); }, 20000)) << "the icon never asked to be docked";
    EXPECT_TRUE(quitsInOrder(child));
}

// Each mistake of a script's request is told to it in plain words, naming
// what is wrong: a parameter left out, of the wrong kind or out of its
// range, a unit or graph that is not there, a folder that does not exist.
// The status is the one its event has always given (1 not handled, 2
// failed); the program logs no trapped error for any, and answers the next
// script.
TEST_F(DesktopSession, AScriptsMistakesAreToldInPlainWordsAndNothingIsTrapped)
{
    const QString client = QFileInfo(kProgram).absolutePath() + QStringLiteral("/vemo-event");
    if (!QFileInfo(client).isExecutable())
        GTEST_SKIP() << "the client program is not built";
    FakeHost host;
    host.units = {{31, QStringLiteral("Hall Motion"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    database = programkill::StartProgram(child, kProgram, home.path(), host.Port(), true);
    ASSERT_FALSE(database.isEmpty());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const auto send = [&](const QStringList& args) {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        script.setProcessEnvironment(env);
        script.start(client, args);
        waitUntil([&] { return script.state() == QProcess::NotRunning; }, 30000);
        stopChild(script);
        return std::pair{script.exitCode(), QString::fromUtf8(script.readAllStandardError()).trimmed()};
    };
    const QString missing = home.filePath(QStringLiteral("missing"));
    const QString failed = QStringLiteral("vemo-event: the event failed in Vemo: ");
    const QString unhandled = QStringLiteral("vemo-event: Vemo did not handle the event ");
    struct Case {
        QStringList args;
        int status;
        QString says;
    };
    const Case cases[] = {
        {{"MRpt", "----=Hall Motion"}, 2, failed + "MRpt: the start date (\"Strt\") is missing"},
        {{"MRpt", "----=Hall Motion", "Strt=now", "Resl=a minute", "Cont=4"},
         2,
         failed + "MRpt: the seconds per bucket (\"Resl\") must be a whole number; \"a minute\" is not one"},
        {{"Dtcy", "----=Hall Motion"}, 2, failed + "Dtcy: the number of minutes (\"kFor\") is missing"},
        {{"AdDt", "----:list=[\"Hall Motion\", [1, 2]]"},
         2,
         failed + "AdDt: the value given for \"Hall Motion\" is a list, not a number"},
        {{"MRpt", "----=Hall Motion", "Strt=now", "Resl=60", "Cont:int=-5"},
         2,
         failed + "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; -5 is not"},
        {{"MRpt", "----=Hall Motion", "Strt=now", "Resl=60", "Cont:int=2000000"},
         2,
         failed + "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; 2000000 is not"},
        {{"Dtcy", "----=Hall Motion", "kFor:int=99999999999"},
         2,
         failed + "Dtcy: the number of minutes (\"kFor\") must be from -527040000 to 527040000; 99999999999 is not"},
        {{"GGDa", "----=Hall Motion", "MWdt:int=-5", "MHgt:int=0"},
         2,
         failed + "GGDa: the width (\"MWdt\") must be from 0 to 8192; -5 is not"},
        {{"GGDa", "----=Hall Motion", "MWdt:int=0", "MHgt:int=100000"},
         2,
         failed + "GGDa: the height (\"MHgt\") must be from 0 to 8192; 100000 is not"},
        {{"Qury", "----=Hall Motion", "Strt=2024-05-06"},
         1,
         unhandled + "Qury: the end date (\"EndD\") is missing; a query needs both dates"},
        {{"Qury", "----=Hall Motion", "Strt=2024-05-06", "EndD=now", "SavF=" + missing + "/hall.txt"},
         1,
         unhandled + "Qury: the folder \"" + missing + "\" of the text file to write (\"SavF\") does not exist"},
        {{"Qury", "----=Nobody", "Strt=2024-05-06", "EndD=now"}, 1, unhandled + "Qury: no unit is named \"Nobody\""},
        {{"MRnt", "----=Nobody"}, 1, unhandled + "MRnt: no unit has the name or id \"Nobody\""},
        {{"GGDa", "----=Nobody"}, 1, unhandled + "GGDa: no graph is named \"Nobody\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto [status, said] = send(c.args);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(said.toStdString(), c.says.toStdString());
    }
    EXPECT_EQ(send({QStringLiteral("MRnt"), QStringLiteral("----=Hall Motion")}).first, 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Log lines reach the host in order: once this one is in, any line of
    // the requests above would be too.
    const QString last = QStringLiteral("the last script's mistake");
    EXPECT_EQ(send({QStringLiteral("MRnt"), QStringLiteral("----=") + last}).first, 1);
    EXPECT_TRUE(waitUntil([&] { return !host.LogLines().filter(last).isEmpty(); }, 20000));
    const QStringList lines = host.LogLines();
    EXPECT_TRUE(lines.filter(QStringLiteral("trapped globally")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Exception")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();
}

// The display's server ends under the program (a display manager stopping
// it): the program ends as on SIGTERM, with its goodbye, its commit and its
// start-up cache, and status 0.
TEST_F(DesktopSession, TheDisplayGoingAwayEndsTheProgramInOrder)
{
    testsupport::VirtualDisplay display;
    if (display.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    FakeHost host;
    host.units = {{41, QStringLiteral("Porch"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_TRUE(start(host, display.Name()));
    ASSERT_TRUE(startedUp(host, child));
    host.SendUnitList(host.units);
    testsupport::spinEventLoop(500);
    display.End();
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // The child's last log lines may still be on their way to the host.
    const QString broke = QStringLiteral("the connection to the display broke");
    const QString goodbye = QStringLiteral("Shutting Down...");
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList lines = host.LogLines();
            return !lines.filter(broke).isEmpty() && !lines.filter(goodbye).isEmpty();
        },
        20000));
    const QStringList lines = host.LogLines();
    EXPECT_EQ(lines.filter(broke).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(goodbye).size(), 1);
    EXPECT_TRUE(cacheWritten());
}

// Input as the user gives it on `display`, through the X server's test
// extension.
bool xdotoolOn(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The program on a display whose window manager frames and places windows
// as desktops do (openbox): a window mapped before the program has placed
// it is placed by the manager's own rule instead.
class ManagedDesktop : public DesktopSession {
protected:
    // `screen`: as VirtualDisplay takes it; `applications`: as Openbox.
    explicit ManagedDesktop(const char* screen = "1280x1024x24", const QByteArray& applications = {})
        : display{screen}, manager{display.Name(), applications}, windows{display.Name()}
    {}

    void SetUp() override
    {
        DesktopSession::SetUp();
        for (const char* tool : {"Xvfb", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(manager.Running()) << "openbox did not start";
        ASSERT_TRUE(windows.Connected());
    }

    // The program started again on the home as it left it.
    bool launch()
    {
        return programkill::LaunchProgram(child, kProgram, home.path(), true,
                                          [&](QProcessEnvironment& env) { onTheDesktop(env, display.Name()); });
    }

    bool xdotool(const QStringList& arguments) { return xdotoolOn(display.Name(), arguments); }

    // Keys pressed in the window of `place` once the manager has made it the
    // active one.
    bool keysIn(const testsupport::ManagedPlace& place, const QString& keys)
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(place.window)}) &&
               xdotool({QStringLiteral("key"), keys});
    }

    // "Rebuild All Indexes" on many small units, so that the job runs for
    // seconds.
    static constexpr int kRebuildUnits = 20000;
    static constexpr int kRebuildRecords = 100;

    QString unitFile(int id, const QString& suffix) const
    {
        return database + QLatin1Char('/') + UnitFileFormat::kFilePrefix + QString::number(id) + suffix;
    }

    // The home with its units, their index files dated long ago, so that a
    // rebuilt one shows by its date; the program started on it, and the
    // job chosen, until its window shows.
    void startRebuildAllIndexes(const FakeHost& host)
    {
        database = programkill::PrepareHome(home.path(), host.Port());
        ASSERT_FALSE(database.isEmpty());
        QByteArray catalogue(UnitCatalogueFormat::kCatalogueHeaderSize, '\0');
        qToBigEndian(qint32(kRebuildUnits - 1), catalogue.data());
        QByteArray records(kRebuildRecords * UnitFileFormat::kRecordSize, '\0');
        QByteArray index(UnitFileFormat::kIndexEntrySize, '\0');
        for (int id = 1; id <= kRebuildUnits; ++id) {
            for (int r = 0; r < kRebuildRecords; ++r) {
                qToBigEndian(3.0e9 + id + 60.0 * r, records.data() + r * UnitFileFormat::kRecordSize);
                qToBigEndian(double(r % 2),
                             records.data() + r * UnitFileFormat::kRecordSize + UnitFileFormat::kValueOffset);
            }
            qToLittleEndian(3.0e9 + id, index.data());
            for (const auto& [suffix, bytes] :
                 {std::pair{UnitFileFormat::kDataSuffix, &records}, {UnitFileFormat::kIndexSuffix, &index}}) {
                QFile file(unitFile(id, suffix));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.flush());
                if (bytes == &index) {
                    ASSERT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
                }
            }
            const QByteArray name = "Unit " + QByteArray::number(id);
            catalogue.append(char(name.size())).append(name);
            char idBytes[8];
            qToBigEndian(double(id), idBytes);
            catalogue.append(idBytes, 8);
        }
        {
            QFile file(database + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(catalogue) == catalogue.size());
        }

        ASSERT_TRUE(launch());
        ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
        const std::optional<testsupport::ManagedPlace> list =
            windows.Placed(QStringLiteral("Database Unit List"), 60000);
        ASSERT_TRUE(list);
        // Alt takes the keyboard to the menu bar; the Database menu is the
        // fifth; up from its first item comes round to its last two.
        ASSERT_TRUE(keysIn(*list, QStringLiteral("alt")));
        for (const char* key : {"Right", "Right", "Right", "Right", "Down", "Up", "Up", "Return"}) {
            testsupport::spinEventLoop(150);
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)})) << key;
        }
        ASSERT_TRUE(waitUntil([&] { return windows.Shown(QStringLiteral("Rebuilding Database...")); }, 20000))
            << "the rebuild's window never showed";
    }

    // How many index files the job rebuilt; each is whole, rebuilt or not.
    int rebuiltIndexes() const
    {
        int rebuilt = 0;
        for (int id = 1; id <= kRebuildUnits; ++id) {
            const QString path = unitFile(id, UnitFileFormat::kIndexSuffix);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "unit " << id;
            EXPECT_EQ(file.readAll().size(), UnitFileFormat::kIndexEntrySize) << "unit " << id;
            rebuilt += QFileInfo(path).lastModified() != kLongAgo ? 1 : 0;
        }
        return rebuilt;
    }

    // The child's last log lines may still be on their way to the host.
    QStringList linesOnceShutDown(const FakeHost& host) const
    {
        waitUntil([&] { return !host.LogLines().filter(QStringLiteral("Shutting Down...")).isEmpty(); }, 20000);
        return host.LogLines();
    }

    // The program, ended while "Rebuild All Indexes" ran, ended with status
    // 0 after its orderly quit, and the job stopped between two units.
    void expectStoppedBetweenUnitsAndEndedInOrder(const FakeHost& host) const
    {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_LT(rebuiltIndexes(), kRebuildUnits) << "the end waited for the whole job";
        const QStringList lines = linesOnceShutDown(host);
        EXPECT_EQ(lines.filter(QStringLiteral("Shutting Down...")).size(), 1);
        EXPECT_EQ(lines.filter(QStringLiteral("rebuilding indexes stopped for the quit after ")).size(), 1)
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("finished rebuilding all indexes...")).isEmpty());
        EXPECT_TRUE(cacheWritten());
    }

    const QDateTime kLongAgo{QDate(2001, 1, 1), QTime(0, 0)};

    testsupport::VirtualDisplay display;
    testsupport::Openbox manager;
    testsupport::ManagedWindows windows;
};

// Graph and gauge windows open where they were left, start after start: the
// window's own area at its saved place with the manager's frame around it,
// never shifted by the title bar; a place on no screen comes onto the
// screen; a window the user put with its frame against the screen's corner
// comes back there, not moved by a frame guessed before the manager framed
// it; and what is saved at quit is where the user put the window, never a
// place the manager chose.
TEST_F(ManagedDesktop, GraphAndGaugeWindowsComeBackWhereTheyWereLeft)
{
    FakeHost host;
    prepareGraphs(host,
                  {{QStringLiteral("Porch"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("300,200")},
                   {QStringLiteral("Dial"), GraphSettingsKeys::kGaugeKind, QStringLiteral("760,330")},
                   {QStringLiteral("Lost"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("-5000,-5000")}});

    const QRect screen = windows.Screen();
    QPoint porch(300, 200);
    QPoint dial(760, 330);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(launch());
        ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
        const std::optional<testsupport::ManagedPlace> porchPlace =
            windows.Placed(GraphViews::WindowTitle(QStringLiteral("Porch")));
        const std::optional<testsupport::ManagedPlace> dialPlace =
            windows.Placed(GraphViews::WindowTitle(QStringLiteral("Dial")));
        const std::optional<testsupport::ManagedPlace> lostPlace =
            windows.Placed(GraphViews::WindowTitle(QStringLiteral("Lost")));
        ASSERT_TRUE(porchPlace && dialPlace && lostPlace);
        EXPECT_EQ(porchPlace->area.topLeft(), porch);
        EXPECT_EQ(dialPlace->area.topLeft(), dial);
        for (const testsupport::ManagedPlace& place : {*porchPlace, *dialPlace, *lostPlace}) {
            EXPECT_TRUE(place.frame.contains(place.area));
            EXPECT_LT(place.frame.top(), place.area.top()) << "a title bar above the window's area";
        }
        EXPECT_TRUE(screen.contains(lostPlace->frame))
            << "the window of a place on no screen at " << lostPlace->frame.x() << "," << lostPlace->frame.y();

        if (start == 1) {
            // The user moves the graph window, and the gauge window into
            // the screen's bottom-right corner.
            porch = QPoint(420, 260);
            dial = dialPlace->area.topLeft() + (screen.bottomRight() - dialPlace->frame.bottomRight());
            for (const auto& [name, window, to] : {std::tuple{QStringLiteral("Porch"), porchPlace->window, porch},
                                                   std::tuple{QStringLiteral("Dial"), dialPlace->window, dial}}) {
                windows.Move(window, to);
                // Named copies: a lambda cannot capture a structured binding
                // in every compiler the project builds with.
                const QString title = GraphViews::WindowTitle(name);
                const QPoint target = to;
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const std::optional<testsupport::ManagedPlace> now = windows.Placed(title);
                        return now && now->area.topLeft() == target;
                    },
                    20000))
                    << name.toStdString();
            }
        }
        // Quit as the user does, in the window: after the move in the
        // program's input.
        ASSERT_TRUE(keysIn(*porchPlace, QStringLiteral("ctrl+q")));
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitCode(), 0);

        const QHash<QString, CXMLRef> saved = savedGraphs();
        ASSERT_EQ(saved.size(), 3);
        EXPECT_EQ(saved[QStringLiteral("Porch")]->GetStringValue(GraphSettingsKeys::kBounds),
                  QString::number(porch.x()) + QLatin1Char(',') + QString::number(porch.y()));
        EXPECT_EQ(saved[QStringLiteral("Dial")]->GetStringValue(GraphSettingsKeys::kBounds),
                  QString::number(dial.x()) + QLatin1Char(',') + QString::number(dial.y()));
        EXPECT_EQ(saved[QStringLiteral("Lost")]->GetStringValue(GraphSettingsKeys::kBounds),
                  QStringLiteral("-5000,-5000"))
            << "the place the program chose is not the user's";
        for (const CXMLRef& graph : saved)
            EXPECT_TRUE(graph->GetBooleanValue(GraphSettingsKeys::kVisible));
    }
}

// Where the manager puts each of the graph and gauge windows with no place
// of their own: under the pointer, or, by a rule of the manager's, with
// its frame against the screen's edges, where a frame thought wider or
// taller than the manager's would stick out of the screen. `x`, `y`: as
// openbox takes them, "-0" against the right or bottom edge; none for
// under the pointer.
struct ManagerPlacing {
    const char* name;
    bool gauge;
    const char* x = nullptr;
    const char* y = nullptr;
};
constexpr ManagerPlacing kManagerPlacings[] = {
    {"Porch", false},
    {"Dial", true},
    {"Kitchen Temp", false, "-0", "0"},
    {"Attic", false, "0", "0"},
    {"Cellar", true, "-0", "-0"},
    {"Garage", true, "0", "-0"},
};

QByteArray placedAtEdges()
{
    QByteArray rules;
    for (const ManagerPlacing& placing : kManagerPlacings)
        if (placing.x)
            rules += QByteArray("<application title=\"") +
                     GraphViews::WindowTitle(QString::fromLatin1(placing.name)).toUtf8() + "\"><position><x>" +
                     placing.x + "</x><y>" + placing.y + "</y></position></application>";
    return rules;
}

// openbox placing new windows under the pointer, some at the screen's
// edges by its rules; a place the program asks for is kept (the rules
// are not forced).
class ManagerPlacedDesktop : public ManagedDesktop {
protected:
    ManagerPlacedDesktop() : ManagedDesktop("1280x1024x24", placedAtEdges()) {}
};

// Graph and gauge windows with no place of their own (new ones) open where
// the manager puts them, and, never moved, come back there at every later
// start, not where the manager would put a new window then (here under
// the pointer, which moves between starts), nor moved by a frame guessed
// before the manager framed them (a window whose frame lay against the
// screen's edge came back 7 px left and 12 px down, then back again).
TEST_F(ManagerPlacedDesktop, WindowsTheManagerPlacedComeBackWhereItPutThem)
{
    FakeHost host;
    std::vector<SavedGraph> graphs;
    for (const ManagerPlacing& placing : kManagerPlacings)
        graphs.push_back({QString::fromLatin1(placing.name),
                          placing.gauge ? GraphSettingsKeys::kGaugeKind : GraphSettingsKeys::kDefaultGraphType,
                          QString()});
    prepareGraphs(host, graphs);
    const QRect screen = windows.Screen();
    const auto pointAt = [&](QPoint at) {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    std::vector<QPoint> placed;
    int start = 0;
    for (const QPoint pointer : {QPoint(700, 520), QPoint(330, 300), QPoint(900, 700), QPoint(500, 400)}) {
        SCOPED_TRACE("start " + std::to_string(++start) + ", the pointer at " + testing::PrintToString(pointer));
        ASSERT_TRUE(pointAt(pointer));
        ASSERT_TRUE(launch());
        ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
        std::vector<testsupport::ManagedPlace> places;
        for (const ManagerPlacing& placing : kManagerPlacings) {
            const std::optional<testsupport::ManagedPlace> place =
                windows.Placed(GraphViews::WindowTitle(QString::fromLatin1(placing.name)));
            ASSERT_TRUE(place) << placing.name;
            places.push_back(*place);
        }
        for (size_t i = 0; i < places.size(); ++i) {
            const ManagerPlacing& placing = kManagerPlacings[i];
            const testsupport::ManagedPlace& place = places[i];
            SCOPED_TRACE(std::string(placing.name) + " at " + testing::PrintToString(place.frame));
            EXPECT_TRUE(screen.contains(place.frame));
            if (placed.size() < places.size()) {
                if (!placing.x) {
                    EXPECT_TRUE(place.frame.contains(pointer)) << "the manager put it under the pointer";
                } else {
                    const bool right = placing.x[0] == '-';
                    const bool bottom = placing.y[0] == '-';
                    EXPECT_EQ(right ? place.frame.right() : place.frame.left(), right ? screen.right() : screen.left());
                    EXPECT_EQ(bottom ? place.frame.bottom() : place.frame.top(),
                              bottom ? screen.bottom() : screen.top());
                }
                placed.push_back(place.area.topLeft());
            } else {
                EXPECT_EQ(place.area.topLeft(), placed[i]);
            }
        }
        ASSERT_TRUE(keysIn(places.front(), QStringLiteral("ctrl+q")));
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitCode(), 0);
        const QHash<QString, CXMLRef> saved = savedGraphs();
        ASSERT_EQ(saved.size(), qsizetype(std::size(kManagerPlacings)));
        for (size_t i = 0; i < placed.size(); ++i) {
            const QString name = QString::fromLatin1(kManagerPlacings[i].name);
            EXPECT_EQ(saved[name]->GetStringValue(GraphSettingsKeys::kBounds),
                      QString::number(placed[i].x()) + QLatin1Char(',') + QString::number(placed[i].y()))
                << name.toStdString();
        }
    }
}

// The program on a screen of 1366 x 768 under openbox, as after a move from
// a screen of 1920 x 1080.
class SmallerScreen : public ManagedDesktop {
protected:
    SmallerScreen() : ManagedDesktop("1366x768x24") {}
};

// Graph and gauge windows whose saved places, kept on a screen of 1920 x
// 1080, lie on no part of this one are brought back onto it together, and
// each can still be seen: a part of its title bar shows past the others
// brought back with it, wherever they are stacked. (Brought back to one
// spot, the later of two gauges of one size hid the other wholly.) The
// places stay the user's.
TEST_F(SmallerScreen, WindowsBroughtBackOnTheScreenCanEachBeSeen)
{
    FakeHost host;
    const std::vector<SavedGraph> graphs = {
        {QStringLiteral("Porch"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("1500,700")},
        {QStringLiteral("Dial"), GraphSettingsKeys::kGaugeKind, QStringLiteral("1700,400")},
        {QStringLiteral("Meter"), GraphSettingsKeys::kGaugeKind, QStringLiteral("1400,900")}};
    prepareGraphs(host, graphs);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    QStringList titles;
    for (const SavedGraph& graph : graphs) {
        titles << GraphViews::WindowTitle(graph.name);
        ASSERT_TRUE(windows.Placed(titles.back())) << titles.back().toStdString();
    }
    const QRect screen = windows.Screen();
    std::vector<testsupport::ManagedPlace> stacked;
    for (const auto& [title, place] : windows.Stacked())
        if (titles.contains(title))
            stacked.push_back(place);
    ASSERT_EQ(stacked.size(), graphs.size());
    for (size_t i = 0; i < stacked.size(); ++i) {
        const testsupport::ManagedPlace& place = stacked[i];
        SCOPED_TRACE("at " + testing::PrintToString(place.frame));
        EXPECT_TRUE(screen.contains(place.frame));
        QRegion titleBarShown(QRect(place.frame.left(), place.frame.top(), place.frame.width(),
                                    place.area.top() - place.frame.top()));
        for (size_t above = i + 1; above < stacked.size(); ++above)
            titleBarShown -= QRegion(stacked[above].frame);
        EXPECT_FALSE(titleBarShown.isEmpty()) << "its title bar is hidden by the windows above it";
    }

    ASSERT_TRUE(keysIn(stacked.back(), QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(child.exitCode(), 0);
    const QHash<QString, CXMLRef> saved = savedGraphs();
    for (const SavedGraph& graph : graphs)
        EXPECT_EQ(saved[graph.name]->GetStringValue(GraphSettingsKeys::kBounds), graph.bounds);
}

// The two commands that open a new editor with its name sheet, and the
// editor's title.
struct NewEditorCommand {
    const char* keys;
    const char* editor;
};
constexpr NewEditorCommand kNewEditorCommands[] = {{"ctrl+n", "24 Hour Graph Setup"}, {"ctrl+shift+n", "Gauge Setup"}};

// The New Graph and New Gauge commands show their editor where the manager
// puts it and ask for the name in a sheet over that editor.
TEST_F(ManagedDesktop, TheNameSheetOpensOverItsEditor)
{
    FakeHost host;
    ASSERT_TRUE(start(host, display.Name()));
    ASSERT_TRUE(startedUp(host, child));
    const QRect screen = windows.Screen();
    const std::optional<testsupport::ManagedPlace> list = windows.Placed(QStringLiteral("Database Unit List"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(screen.contains(list->frame));
    // The manager puts a new window centred under the pointer.
    const QPoint pointer(860, 640);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())}));
    const QString sheetTitle = QStringLiteral("Give this display a name:");
    for (const NewEditorCommand& command : kNewEditorCommands) {
        SCOPED_TRACE(command.editor);
        ASSERT_TRUE(keysIn(*list, QString::fromLatin1(command.keys)));
        const std::optional<testsupport::ManagedPlace> editor = windows.Placed(QString::fromLatin1(command.editor));
        const std::optional<testsupport::ManagedPlace> sheet = windows.Placed(sheetTitle);
        ASSERT_TRUE(editor && sheet);
        EXPECT_TRUE(editor->frame.contains(pointer)) << "the editor stays where the manager put it";
        EXPECT_TRUE(screen.contains(editor->frame));
        EXPECT_TRUE(editor->area.contains(sheet->frame))
            << "sheet at " << sheet->frame.x() << "," << sheet->frame.y() << ", editor at " << editor->area.x() << ","
            << editor->area.y();
        const QPoint off = sheet->area.center() - editor->area.center();
        EXPECT_LE(std::abs(off.x()), editor->area.width() / 8);
        EXPECT_LE(std::abs(off.y()), editor->area.height() / 8);
        // Cancel: the editor closes with its sheet.
        ASSERT_TRUE(keysIn(*sheet, QStringLiteral("Escape")));
        EXPECT_TRUE(waitUntil([&] { return !windows.Shown(QString::fromLatin1(command.editor)); }, 20000));
    }
    EXPECT_TRUE(quitsInOrder(child));
}

// The manager puts the gauge editor, the graph editor and the datapoint
// lists where they stick out below and right of the screen, as a cascade
// does when it reaches the screen's edge (the gauge editor's frame at 2,484 on a
// 1920 x 1080 screen, the place it was seen at).
QByteArray editorsPlacedOffTheScreen(const char* screen)
{
    const QSize size = QSize(QString::fromLatin1(screen).section('x', 0, 0).toInt(),
                             QString::fromLatin1(screen).section('x', 1, 1).toInt());
    const auto at = [](const char* title, QPoint place) {
        return QByteArray("<application title=\"") + title + "\"><position force=\"yes\"><x>" +
               QByteArray::number(place.x()) + "</x><y>" + QByteArray::number(place.y()) +
               "</y></position></application>";
    };
    return at("Gauge Setup", QPoint(2, size.height() - 596)) +
           at("24 Hour Graph Setup", QPoint(size.width() - 400, size.height() - 300)) +
           at("Query: *", QPoint(size.width() - 300, size.height() - 200));
}

// Each window opens wholly on its screen, whatever gave its place: graph
// and gauge windows at saved places that stick out of the screen (the
// saved places are kept for a larger screen), the editors where the
// manager puts them past the screen's edges, the unit list and the name
// sheets where it puts them under the pointer in the screen's corner.
class WindowsOnScreen : public ManagedDesktop, public ::testing::WithParamInterface<const char*> {
protected:
    WindowsOnScreen() : ManagedDesktop(GetParam(), editorsPlacedOffTheScreen(GetParam())) {}

    // Every managed window's frame, which lies on the screen. A window the
    // program moves back arrives there a moment after the manager placed it
    // (on a busy machine the move can wait behind a drawing), so the places
    // are read once every window is on the screen, or after a while.
    void expectAllOnScreen(const char* when)
    {
        SCOPED_TRACE(when);
        const QRect screen = windows.Screen();
        const auto allOnScreen = [&] {
            for (const auto& [title, place] : windows.All())
                if (!screen.contains(place.frame))
                    return false;
            return true;
        };
        waitUntil(allOnScreen, 5000);
        for (const auto& [title, place] : windows.All())
            EXPECT_TRUE(screen.contains(place.frame))
                << title.toStdString() << " at " << testing::PrintToString(place.frame) << " on "
                << testing::PrintToString(screen);
    }
};

TEST_P(WindowsOnScreen, EveryWindowOpensWhollyOnItsScreen)
{
    FakeHost host;
    const QRect screen = windows.Screen();
    const QString nearCorner =
        QString::number(screen.width() - 120) + QLatin1Char(',') + QString::number(screen.height() - 90);
    const QString nearRight = QString::number(screen.width() - 40) + QStringLiteral(",40");
    prepareGraphs(host,
                  {{QStringLiteral("Porch"), GraphSettingsKeys::kDefaultGraphType, nearCorner},
                   {QStringLiteral("Dial"), GraphSettingsKeys::kGaugeKind, nearRight},
                   {QStringLiteral("Lost"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("-5000,-5000")}});
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const std::optional<testsupport::ManagedPlace> list = windows.Placed(QStringLiteral("Database Unit List"));
    for (const char* name : {"Porch", "Dial", "Lost"})
        ASSERT_TRUE(windows.Placed(GraphViews::WindowTitle(QString::fromLatin1(name)))) << name;
    ASSERT_TRUE(list);
    expectAllOnScreen("at start-up");

    // New windows the manager places under the pointer, in the corner.
    ASSERT_TRUE(xdotool(
        {QStringLiteral("mousemove"), QString::number(screen.width() - 2), QString::number(screen.height() - 2)}));
    for (const NewEditorCommand& command : kNewEditorCommands) {
        SCOPED_TRACE(command.editor);
        ASSERT_TRUE(keysIn(*list, QString::fromLatin1(command.keys)));
        const std::optional<testsupport::ManagedPlace> editor = windows.Placed(QString::fromLatin1(command.editor));
        const std::optional<testsupport::ManagedPlace> sheet =
            windows.Placed(QStringLiteral("Give this display a name:"));
        ASSERT_TRUE(editor && sheet);
        expectAllOnScreen("with the editor and its name sheet open");
        ASSERT_TRUE(keysIn(*sheet, QStringLiteral("Escape")));
        EXPECT_TRUE(waitUntil([&] { return !windows.Shown(QString::fromLatin1(command.editor)); }, 20000));
    }
    // The editor of a graph that is there, and the About box (File's first
    // item, picked from the menu bar).
    const std::optional<testsupport::ManagedPlace> porch =
        windows.Placed(GraphViews::WindowTitle(QStringLiteral("Porch")));
    ASSERT_TRUE(porch);
    ASSERT_TRUE(keysIn(*porch, QStringLiteral("ctrl+e")));
    ASSERT_TRUE(windows.Placed(QStringLiteral("Edit Graph: Porch")));
    expectAllOnScreen("with a graph's editor open");
    ASSERT_TRUE(keysIn(*list, QStringLiteral("alt+f")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(windows.Placed(QStringLiteral("About: Vemo")));
    expectAllOnScreen("with the About box open");

    ASSERT_TRUE(keysIn(*list, QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(child.exitCode(), 0);
    // The places the program moved the windows to are not the user's.
    const QHash<QString, CXMLRef> saved = savedGraphs();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[QStringLiteral("Porch")]->GetStringValue(GraphSettingsKeys::kBounds), nearCorner);
    EXPECT_EQ(saved[QStringLiteral("Dial")]->GetStringValue(GraphSettingsKeys::kBounds), nearRight);
}

// Datapoint lists, opened one after another from a unit's detail window
// with its Run button, each where the manager puts it past the screen's
// corner.
TEST_P(WindowsOnScreen, DatapointListsOpenWhollyOnTheScreen)
{
    FakeHost host;
    host.units = {{31, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    prepareGraphs(host, {});
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const std::optional<testsupport::ManagedPlace> list = windows.Placed(QStringLiteral("Database Unit List"));
    ASSERT_TRUE(list);
    // A double click on the unit's row, the list's first (below the menu
    // bar, the tool bar and the headings), opens its detail window.
    const QPoint row = list->area.topLeft() + QPoint(100, 78);
    std::optional<testsupport::ManagedPlace> detail;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()),
                          QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                          QStringLiteral("1")}))
                return false;
            detail = windows.Placed(QStringLiteral("Database Unit Detail"), 2000);
            return detail.has_value();
        },
        30000))
        << [&] {
               std::string titles;
               for (const auto& [title, place] : windows.All())
                   titles += title.toStdString() + "; ";
               return titles;
           }();
    // Its Run button, in the layout's place below the window's menu bar.
    const int menuBar = detail->area.height() - 475;
    const QPoint run = detail->area.topLeft() + QPoint(352 + 37, menuBar + 355 + 11);
    for (int query = 1; query <= 3; ++query) {
        SCOPED_TRACE("datapoint list " + std::to_string(query));
        ASSERT_TRUE(
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(detail->window)}));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(run.x()), QString::number(run.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil(
            [&] {
                int shown = 0;
                for (const auto& [title, place] : windows.All())
                    shown += title == QStringLiteral("Query: Hall") ? 1 : 0;
                return shown == query;
            },
            20000));
        ASSERT_TRUE(windows.Placed(QStringLiteral("Query: Hall")));
        expectAllOnScreen("with the datapoint lists open");
    }
    EXPECT_TRUE(quitsInOrder(child));
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsOnScreen, ::testing::Values("1920x1080x24", "1366x768x24"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).section('x', 0, 1).replace('x', '_').toStdString();
                         });

// The database folder and the homepage that the program opens through the
// desktop (xdg-open here, a stand-in that writes down its limit) start
// under the descriptor limit the program started with, not the one it
// raised: an opener may still use select().
TEST_F(ManagedDesktop, WhatTheDesktopOpensStartsUnderTheStartingDescriptorLimit)
{
    constexpr rlim_t kStarting = 256;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kStarting)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opened = bin.filePath(QStringLiteral("opened"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"$(ulimit -n) $1\" >> '" + QFile::encodeName(opened) + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    FakeHost host;
    database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    // The program inherits this process's soft limit as it starts.
    rlimit starting = limit;
    starting.rlim_cur = kStarting;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starting), 0);
    const bool launched = programkill::LaunchProgram(child, kProgram, home.path(), true, [&](QProcessEnvironment& env) {
        onTheDesktop(env, display.Name());
        env.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    });
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const std::optional<testsupport::ManagedPlace> list = windows.Placed(QStringLiteral("Database Unit List"), 60000);
    ASSERT_TRUE(list);
    const auto lines = [&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    // File > Visit Homepage, then Database > Reveal Database Folder, as the
    // user picks them from the menu bar.
    const std::vector<std::vector<const char*>> picks = {
        {"Down", "Down", "Return"}, {"Right", "Right", "Right", "Right", "Down", "Down", "Return"}};
    for (size_t i = 0; i < picks.size(); ++i) {
        ASSERT_TRUE(keysIn(*list, QStringLiteral("alt")));
        for (const char* key : picks[i]) {
            testsupport::spinEventLoop(150);
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)})) << key;
        }
        ASSERT_TRUE(waitUntil([&] { return lines().size() == qsizetype(i + 1); }, 20000)) << "nothing opened";
    }
    const QStringList said = lines();
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("256 http"))) << said[0].toStdString();
    // Without a file manager on the bus the folder that holds it opens.
    EXPECT_EQ(said[1].toStdString(),
              "256 " + QUrl::fromLocalFile(QFileInfo(database).absolutePath()).toString().toStdString());
    EXPECT_TRUE(quitsInOrder(child));
}

// The yes/no question's window, which the manager frames with a title bar
// of its own, carries the asking window's title, as the manager reads it.
TEST_F(ManagedDesktop, TheYesNoQuestionIsTitledByTheWindowThatAsks)
{
    FakeHost host;
    prepareGraphs(host, {{QStringLiteral("Porch"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("300,200")}});
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    const QString title = GraphViews::WindowTitle(QStringLiteral("Porch"));
    const std::optional<testsupport::ManagedPlace> graph = windows.Placed(title);
    ASSERT_TRUE(graph);
    // Edit > Delete, as the user picks it from the window's menu bar.
    ASSERT_TRUE(keysIn(*graph, QStringLiteral("alt+e")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("d")}));
    // The window that is neither the graph's nor the unit list, which
    // opens at start-up on a desktop without a status area.
    const auto questionShown = [&]() -> std::optional<testsupport::ManagedPlace> {
        for (const auto& [shown, place] : windows.All())
            if (place.window != graph->window && shown != QStringLiteral("Database Unit List"))
                return place;
        return std::nullopt;
    };
    std::optional<testsupport::ManagedPlace> question;
    ASSERT_TRUE(waitUntil([&] { return (question = questionShown()).has_value(); }, 20000)) << "no question came";
    const auto [utf8, plain] = windows.Titles(question->window);
    EXPECT_EQ(utf8.toStdString(), title.toStdString());
    EXPECT_EQ(plain.toStdString(), title.toStdString());
    // Cancel: the graph stays.
    ASSERT_TRUE(keysIn(*question, QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return !questionShown(); }, 20000));
    EXPECT_TRUE(windows.Shown(title));
    EXPECT_TRUE(quitsInOrder(child));
}

// The Quit command's key ends the program from a prompt left open, as keys
// typed ahead during a long job open them once it has ended: from the name
// prompts of New Graph and New Gauge, and from the question of a graph's
// Delete, which the quit answers as its Cancel does.
TEST_F(ManagedDesktop, CtrlQInAPromptLeftOpenEndsTheProgramWith0)
{
    struct PromptCase {
        const char* what;
        const char* window;  // where the keys go: "list" or "graph"
        QStringList keys;
    };
    const PromptCase cases[] = {
        {"New Graph's name prompt", "list", {QStringLiteral("ctrl+n")}},
        {"New Gauge's name prompt", "list", {QStringLiteral("ctrl+shift+n")}},
        {"the question of a graph's Delete", "graph", {QStringLiteral("alt+e"), QStringLiteral("d")}},
    };
    const QString graphTitle = GraphViews::WindowTitle(QStringLiteral("Porch"));
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        prepareGraphs(host,
                      {{QStringLiteral("Porch"), GraphSettingsKeys::kDefaultGraphType, QStringLiteral("300,200")}});
        ASSERT_TRUE(launch());
        ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
        const std::optional<testsupport::ManagedPlace> list = windows.Placed(QStringLiteral("Database Unit List"));
        const std::optional<testsupport::ManagedPlace> graph = windows.Placed(graphTitle);
        ASSERT_TRUE(list && graph);
        const testsupport::ManagedPlace& target = c.window == std::string_view("list") ? *list : *graph;
        ASSERT_TRUE(keysIn(target, c.keys.constFirst()));
        for (const QString& key : c.keys.mid(1))
            ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
        // The prompt: the window that is neither the list, the graph nor an
        // editor the command opened under it.
        const auto promptShown = [&]() -> std::optional<testsupport::ManagedPlace> {
            for (const auto& [shown, place] : windows.All())
                if (place.window != list->window && place.window != graph->window &&
                    !shown.endsWith(QStringLiteral("Setup")))
                    return place;
            return std::nullopt;
        };
        std::optional<testsupport::ManagedPlace> prompt;
        ASSERT_TRUE(waitUntil([&] { return (prompt = promptShown()).has_value(); }, 20000)) << "no prompt came";
        QElapsedTimer quit;
        quit.start();
        ASSERT_TRUE(keysIn(*prompt, QStringLiteral("ctrl+q")));
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000))
            << "Ctrl+Q in the prompt did not end the program";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_FALSE(host.LogLines().filter(QStringLiteral("Shutting Down...")).isEmpty()) << "no orderly quit";
        // The prompt's command was not carried out: the graph is kept.
        QFile preferences(database + QStringLiteral("/Preferences"));
        ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
        EXPECT_TRUE(preferences.readAll().contains("Porch"));
        stopChild(child);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }
}

// The program on a desktop of 1366 x 768 with a status area along the
// bottom of the screen: icewm's, in its task bar, or tint2's, the panel
// that openbox desktops run.
class StatusAreaDesktop : public DesktopSession, public ::testing::WithParamInterface<const char*> {
protected:
    StatusAreaDesktop() : display{"1366x768x24"}, windows{display.Name()} {}

    void SetUp() override
    {
        DesktopSession::SetUp();
        const bool icewm = GetParam() == std::string("icewm");
        const std::vector<const char*> tools = icewm ? std::vector{"Xvfb", "icewm", "xdotool"}
                                                     : std::vector{"Xvfb", "openbox", "tint2", "xdotool"};
        for (const char* tool : tools)
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
        if (icewm) {
            desktop.push_back(std::make_unique<testsupport::Icewm>(display.Name()));
        } else {
            desktop.push_back(std::make_unique<testsupport::Openbox>(display.Name()));
            desktop.push_back(std::make_unique<testsupport::Tint2>(display.Name()));
        }
        for (const auto& program : desktop)
            ASSERT_TRUE(program->Running()) << "the desktop did not start with its status area";
        ASSERT_TRUE(windows.Connected());
    }

    testsupport::VirtualDisplay display;
    std::vector<std::unique_ptr<testsupport::DesktopProgram>> desktop;
    testsupport::ManagedWindows windows;
};

// The status-area icon's window stays in the slot the status area took it
// into, below the screen's available area (the rule that keeps windows on
// the screen moved it 716 pixels down the 24-pixel slot, which stayed
// empty, under icewm), and a click on it with either button opens the
// status menu.
TEST_P(StatusAreaDesktop, TheStatusAreaIconShowsInItsSlotAndAClickOpensItsMenu)
{
    FakeHost host;
    ASSERT_TRUE(start(host, display.Name()));
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    ASSERT_TRUE(waitUntil([&] { return windows.TakenInto("Vemo").has_value(); }, 20000))
        << "the icon was never taken into the status area";
    // Its first exposure, where the rule judged it, is over by then.
    testsupport::spinEventLoop(1500);
    const std::optional<testsupport::ManagedWindows::TakenIn> icon = windows.TakenInto("Vemo");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->holder.contains(icon->area))
        << "the icon at " << testing::PrintToString(icon->area) << ", its slot at "
        << testing::PrintToString(icon->holder);
    EXPECT_TRUE(waitUntil([&] { return windows.Colours(icon->holder) > 2; }, 10000))
        << "the slot shows nothing but its background";

    const QRect screen = windows.Screen();
    const QPoint slot = icon->holder.center();
    // A menu, not the icon's tool tip.
    const auto menuShown = [&] {
        for (const QRect& shown : windows.Unmanaged("Vemo"))
            if (shown.height() >= 60)
                return std::optional<QRect>(shown);
        return std::optional<QRect>();
    };
    for (const char* button : {"1", "3"}) {
        SCOPED_TRACE(std::string("button ") + button);
        ASSERT_TRUE(xdotoolOn(display.Name(), {QStringLiteral("mousemove"), QString::number(slot.x()),
                                               QString::number(slot.y()), QStringLiteral("click"),
                                               QString::fromLatin1(button)}));
        ASSERT_TRUE(waitUntil([&] { return menuShown().has_value(); }, 10000)) << "no menu opened";
        EXPECT_TRUE(screen.contains(*menuShown())) << testing::PrintToString(*menuShown());
        ASSERT_TRUE(xdotoolOn(display.Name(), {QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !menuShown(); }, 10000)) << "the menu stayed open";
    }
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StatusAreaDesktop, ::testing::Values("icewm", "openbox_with_tint2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The program under icewm, which writes each window's title in its title
// bar, cut short with "..." where the bar has no room for the whole.
class IcewmDesktop : public DesktopSession {
protected:
    IcewmDesktop() : display{"1366x768x24"}, manager{display.Name()}, windows{display.Name()} {}

    void SetUp() override
    {
        DesktopSession::SetUp();
        for (const char* tool : {"Xvfb", "icewm", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(manager.Running()) << "icewm did not start";
        ASSERT_TRUE(windows.Connected());
    }

    bool launch()
    {
        return programkill::LaunchProgram(child, kProgram, home.path(), true,
                                          [&](QProcessEnvironment& env) { onTheDesktop(env, display.Name()); });
    }

    // The manager's title bar over the window's own area.
    static QRect titleBar(const testsupport::ManagedPlace& place)
    {
        return QRect(place.frame.left(), place.frame.top(), place.frame.width(), place.area.top() - place.frame.top());
    }

    testsupport::VirtualDisplay display;
    testsupport::Icewm manager;
    testsupport::ManagedWindows windows;
};

// Gauge windows of one kind, as narrow as their pictures, can be told
// apart by their title bars: what icewm shows of each title names its
// gauge (of "Vemo: Porch" and "Vemo: Attic" it showed "Vemo:..." in both,
// on dials 200 pixels wide). Each bar is read while the other window of
// its pair is the active one, so that both are drawn alike. (The square
// meters, 110 pixels wide, and the vertical one, 60, leave icewm no room
// for any part of a title beside its buttons.)
TEST_F(IcewmDesktop, GaugeWindowsShowTheirNamesInTheirTitleBars)
{
    FakeHost host;
    const struct {
        const char* gaugeType;
        const char* names[2];
        QPoint places[2];
    } pairs[] = {
        {"roundMeterGauge", {"Porch", "Attic"}, {{100, 80}, {450, 80}}},
        {"wideMeter", {"Cellar", "Garage"}, {{100, 450}, {450, 450}}},
    };
    std::vector<SavedGraph> graphs;
    for (const auto& pair : pairs)
        for (int i = 0; i < 2; ++i)
            graphs.push_back(
                {QString::fromLatin1(pair.names[i]), GraphSettingsKeys::kGaugeKind,
                 QString::number(pair.places[i].x()) + QLatin1Char(',') + QString::number(pair.places[i].y()),
                 QString::fromLatin1(pair.gaugeType)});
    prepareGraphs(host, graphs);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startedUp(host, child)) << "exit code " << child.exitCode();
    QRect shown;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.gaugeType);
        std::vector<testsupport::ManagedPlace> places;
        for (const char* name : pair.names) {
            const QString title = GraphViews::WindowTitle(QString::fromLatin1(name));
            const std::optional<testsupport::ManagedPlace> place = windows.Placed(title);
            ASSERT_TRUE(place) << title.toStdString();
            places.push_back(*place);
            shown = shown.united(place->frame);
        }
        ASSERT_EQ(places[0].area.size(), places[1].area.size()) << "gauges of one kind are of one size";
        QImage bars[2];
        for (int i = 0; i < 2; ++i) {
            const testsupport::ManagedPlace& other = places[size_t(1 - i)];
            ASSERT_TRUE(xdotoolOn(display.Name(), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                   QString::number(other.window)}));
            testsupport::spinEventLoop(500);
            bars[i] = windows.Grab(titleBar(places[size_t(i)]));
            ASSERT_FALSE(bars[i].isNull());
        }
        EXPECT_NE(bars[0], bars[1]) << "the two title bars look the same";
    }
    if (!testsupport::samplesFolder().isEmpty()) {
        QDir().mkpath(testsupport::samplesFolder());
        windows.Grab(shown.adjusted(-10, -10, 10, 10))
            .save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("gauge_windows_under_icewm.png")));
    }
    EXPECT_TRUE(quitsInOrder(child));
}

// "Rebuild All Indexes", chosen from the unit list's menu bar with the
// keyboard, keeps the main thread, and with it the event loop that serves
// a quit, until it has done every unit: SIGTERM while it runs stops it
// between two units, and the program quits in order with status 0.
TEST_F(ManagedDesktop, SIGTERMDuringRebuildAllIndexesStopsItBetweenUnitsAndEndsWith0)
{
    FakeHost host;
    ASSERT_NO_FATAL_FAILURE(startRebuildAllIndexes(host));
    EXPECT_TRUE(quitsInOrder(child)) << "exit code " << child.exitCode();

    // The window shows before the first unit: the quit may come before it.
    EXPECT_LT(rebuiltIndexes(), kRebuildUnits) << "the quit waited for the whole job";
    const QStringList lines = linesOnceShutDown(host);
    EXPECT_EQ(lines.filter(QStringLiteral("Shutting Down...")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Rebuilding indexes on 20000 databases...")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("rebuilding indexes stopped for the quit after ")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(cacheWritten());
}

// Ctrl+Q pressed while "Rebuild All Indexes" runs, with the job's own
// window active or with the keyboard given to the unit list (the manager
// keeps the activation on the modal window, so the focus is set straight):
// the job keeps the rest of the user's input out, but lets the Quit command
// in between two units, and the program quits in order with status 0.
TEST_F(ManagedDesktop, CtrlQDuringRebuildAllIndexesStopsItBetweenUnitsAndEndsWith0)
{
    for (const char* title : {"Rebuilding Database...", "Database Unit List"}) {
        SCOPED_TRACE(title);
        const bool progressWindow = title == std::string_view("Rebuilding Database...");
        FakeHost host;
        ASSERT_NO_FATAL_FAILURE(startRebuildAllIndexes(host));
        // Once the job is at its units.
        ASSERT_TRUE(waitUntil(
            [&] { return QFileInfo(unitFile(1, UnitFileFormat::kIndexSuffix)).lastModified() != kLongAgo; }, 20000));
        const std::optional<testsupport::ManagedPlace> window = windows.Placed(QString::fromLatin1(title));
        ASSERT_TRUE(window);
        if (progressWindow) {
            ASSERT_TRUE(keysIn(*window, QStringLiteral("ctrl+q")));
        } else {
            ASSERT_TRUE(
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->window)}));
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        }
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000))
            << "Ctrl+Q did not end the program";
        expectStoppedBetweenUnitsAndEndedInOrder(host);
        stopChild(child);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }
}

// The X server ending while "Rebuild All Indexes" runs (as a display
// manager ends it at a logout) stops the job between two units too: Qt
// notices the broken connection only when its event loop runs again, and
// the program then ends in order, as for any loss of its display, with
// status 0.
TEST_F(ManagedDesktop, TheXServerEndingDuringRebuildAllIndexesStopsItBetweenUnitsAndEndsInOrder)
{
    FakeHost host;
    ASSERT_NO_FATAL_FAILURE(startRebuildAllIndexes(host));
    // Once the job is at its units: while its window is first shown it lets
    // the window system's events in, and with them the news of the loss.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo(unitFile(1, UnitFileFormat::kIndexSuffix)).lastModified() != kLongAgo; }, 20000));
    display.End();
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
    expectStoppedBetweenUnitsAndEndedInOrder(host);
    const QStringList lines = host.LogLines();
    EXPECT_EQ(lines.filter(QStringLiteral("the connection to the display broke")).size(), 1)
        << lines.join('\n').toStdString();
}

// Quit chosen from the status-area icon's menu while "Rebuild All Indexes"
// runs, with the mouse or with the keyboard: the icon's window is blocked
// under the job's window, and a click on it opened nothing. The panel with
// the status area starts once the job is at its units (with one at
// start-up the unit list, whose menu bar starts the job, would not open),
// and takes the icon in while the job runs.
TEST_F(ManagedDesktop, QuitFromTheStatusAreaMenuDuringRebuildAllIndexesStopsItBetweenUnitsAndEndsWith0)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tint2")).isEmpty())
        GTEST_SKIP() << "no tint2";
    const struct {
        const char* name;
        const char* button;
        bool keys;
    } cases[] = {
        {"the left button, then a click on Quit", "1", false},
        {"the right button, then Down and Return", "3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        ASSERT_NO_FATAL_FAILURE(startRebuildAllIndexes(host));
        ASSERT_TRUE(waitUntil(
            [&] { return QFileInfo(unitFile(1, UnitFileFormat::kIndexSuffix)).lastModified() != kLongAgo; }, 20000));
        testsupport::Tint2 panel(display.Name());
        ASSERT_TRUE(panel.Running()) << "tint2 did not start";
        ASSERT_TRUE(waitUntil([&] { return windows.TakenInto("Vemo").has_value(); }, 20000))
            << "the icon was never taken into the status area";
        // The panel may lay its status area out again just after it took
        // the icon in: the slot once it has kept its place.
        QRect holder;
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<testsupport::ManagedWindows::TakenIn> before = windows.TakenInto("Vemo");
                testsupport::spinEventLoop(200);
                const std::optional<testsupport::ManagedWindows::TakenIn> now = windows.TakenInto("Vemo");
                holder = now ? now->holder : QRect();
                return before && now && holder == before->holder;
            },
            20000));
        const QPoint slot = holder.center();
        // A menu, not the icon's tool tip.
        const auto menuShown = [&] {
            for (const QRect& shown : windows.Unmanaged("Vemo"))
                if (shown.height() >= 16 && shown.width() >= 40)
                    return std::optional<QRect>(shown);
            return std::optional<QRect>();
        };
        ASSERT_TRUE(windows.Shown(QStringLiteral("Rebuilding Database..."))) << "the job ended before the click";
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(slot.x()), QString::number(slot.y()),
                             QStringLiteral("click"), QString::fromLatin1(c.button)}));
        ASSERT_TRUE(waitUntil([&] { return menuShown().has_value(); }, 20000)) << "no menu opened";
        ASSERT_EQ(child.state(), QProcess::Running) << "the click alone ended the program";
        const QRect menu = *menuShown();
        // Quit alone: the whole menu, of the menu bar's seven menus, stands
        // well over 100 pixels high.
        EXPECT_LT(menu.height(), 60) << testing::PrintToString(menu);
        EXPECT_LT((menu.center() - slot).manhattanLength(), 200)
            << "the menu at " << testing::PrintToString(menu) << ", the icon at " << testing::PrintToString(slot);
        if (!c.keys && !testsupport::samplesFolder().isEmpty()) {
            // The menu over the panel's corner, as the person sees it.
            const QRect around = menu.united(QRect(slot - QPoint(40, 20), QSize(80, 40)))
                                     .adjusted(-20, -20, 20, 20)
                                     .intersected(windows.Screen());
            QDir().mkpath(testsupport::samplesFolder());
            windows.Grab(around).save(
                QDir(testsupport::samplesFolder()).filePath(QStringLiteral("status_menu_during_a_job.png")));
        }
        QElapsedTimer chosen;
        chosen.start();
        if (c.keys) {
            for (const char* key : {"Down", "Return"}) {
                testsupport::spinEventLoop(150);
                ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)})) << key;
            }
        } else {
            // The menu's one item fills it, inside its frame.
            ASSERT_TRUE(xdotool(
                {QStringLiteral("mousemove"), QString::number(menu.center().x()), QString::number(menu.center().y())}));
            testsupport::spinEventLoop(150);
            ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        }
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000))
            << "Quit from the status-area menu did not end the program";
        std::cout << "[ figure ] " << c.name << ": ended " << chosen.elapsed() << " ms after Quit was chosen\n";
        expectStoppedBetweenUnitsAndEndedInOrder(host);
        stopChild(child);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }
}

#endif

#if defined(VEMO_BUILD_DIR) && defined(VEMO_CMAKE)

// The value of `key` in a desktop entry's text, with the escapes of a
// string value undone (\s \n \t \r \\), as desktop files are read.
QString entryValue(const QString& entry, const QString& key)
{
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        const QString raw = line.mid(key.size() + 1);
        QString value;
        for (int i = 0; i < raw.size(); ++i) {
            if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            value += next == QLatin1Char('s')   ? QChar(' ')
                     : next == QLatin1Char('n') ? QChar('\n')
                     : next == QLatin1Char('t') ? QChar('\t')
                     : next == QLatin1Char('r') ? QChar('\r')
                                                : next;
        }
        return value;
    }
    return {};
}

// An Exec value split into its arguments as desktops split a desktop
// entry's Exec line, %% read as %; empty on a quoting error.
// Field codes other than %% are not expected here.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char(' ')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            inArgument = true;
            for (++i;; ++i) {
                if (i == exec.size())
                    return {};
                const QChar q = exec[i];
                if (q == QLatin1Char('"'))
                    break;
                if (q == QLatin1Char('\\')) {
                    if (i + 1 == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i + 1]))
                        return {};
                    current += exec[++i];
                } else if (q == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
                    // Read as the desktops read it (GLib, KDE); a % inside
                    // quotes means nothing else to them.
                    current += q;
                    ++i;
                } else {
                    current += q;
                }
            }
        } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
            current += c;
            ++i;
            inArgument = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            return {};  // reserved outside quotes
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

// The install puts the desktop entry, naming the installed program so that
// any prefix survives the desktop's reading of it, the icon, and the script
// client beside the program; it writes nothing into the build folder, so
// two installs at once keep their own prefixes.
TEST(DesktopInstall, TheEntryNamesTheInstalledProgramUnderAnyPrefix)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QStringList prefixes = {
        root.filePath(QStringLiteral("plain")),
        root.filePath(QStringLiteral("My Programs/Vemo 1")),
        root.filePath(QStringLiteral("odd $HOME \"quoted\" `tick` 100%")),
    };
    const QString buildDir = QStringLiteral(VEMO_BUILD_DIR);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    std::vector<std::unique_ptr<QProcess>> installs;
    for (const QString& prefix : prefixes) {
        auto install = std::make_unique<QProcess>();
        install->setProcessChannelMode(QProcess::MergedChannels);
        install->start(QStringLiteral(VEMO_CMAKE),
                       {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), prefix});
        installs.push_back(std::move(install));
    }
    for (size_t i = 0; i < installs.size(); ++i) {
        SCOPED_TRACE(prefixes[int(i)].toStdString());
        ASSERT_TRUE(installs[i]->waitForFinished(120000));
        // Every file is in place before CMake writes its own list of them
        // into the build folder; only that list may be torn by the others.
        const QString output = QString::fromLocal8Bit(installs[i]->readAll());
        EXPECT_EQ(installs[i]->exitCode(), 0) << output.toStdString();
    }
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.toStdString());
        const QString program = prefix + QStringLiteral("/bin/Vemo");
        EXPECT_TRUE(QFileInfo(program).isExecutable());
        EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/vemo-event")).isExecutable()) << "the script client";
        EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/vemo.svg")));
        QFile entry(prefix + QStringLiteral("/share/applications/vemo.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QString exec = entryValue(QString::fromUtf8(entry.readAll()), QStringLiteral("Exec"));
        EXPECT_EQ(execArguments(exec).join(QLatin1Char('|')), program) << exec.toStdString();
    }
    // The entry was written where it goes, not into the build folder first.
    const QFileInfo generated(buildDir + QStringLiteral("/generated/vemo.desktop"));
    EXPECT_FALSE(generated.exists() && generated.lastModified() > before) << "written into the build folder";
}

#endif

}  // namespace
