// The built Wendrel program as a child process, through its pipe: what it
// prints, how it ends, that a heartbeat keeps it quiet and that a silence
// wakes the display through the session bus; and Vemo's own driver running
// it from a folder whose name a shell would split.

#include "core/WatchdogPipe.h"
#include "core/Wendrel.h"
#include "platform/OSInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/watchdog/PrivateSessionBus.h"
#include "watchdog/App.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#ifdef WENDREL_PROGRAM

using namespace testsupport;
using watchdog::App;

namespace {

const QByteArray kStartLine = QByteArray(WatchdogPipe::kStartLine) + '\n';
const QByteArray kWakeLine = QByteArray(WatchdogPipe::kWakeLine) + '\n';

// The program runs with a shortened lapse threshold so that no test waits
// out the real one. A beat every 100 ms stays far inside the quiet one even
// on a loaded machine; the short one only has to lapse.
constexpr int kQuietThresholdMs = 1500;
constexpr int kShortThresholdMs = 300;
constexpr int kBeatMs = 100;

class WendrelProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished(5000);
        }
    }

    // Starts the program directly, on the session bus at `busAddress`, with
    // a lapse threshold of `thresholdMs`.
    void start(const QString& busAddress, const QStringList& arguments = {}, int thresholdMs = kQuietThresholdMs)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(App::kThresholdVariable), QString::number(thresholdMs));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_child.setProcessEnvironment(environment);
        QObject::connect(&m_child, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_child.readAllStandardOutput(); });
        QObject::connect(&m_child, &QProcess::readyReadStandardError,
                         [this] { m_errors += m_child.readAllStandardError(); });
        m_child.start(QStringLiteral(WENDREL_PROGRAM), arguments);
        ASSERT_TRUE(m_child.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return m_output.size() >= kStartLine.size(); }, 10000));
        EXPECT_EQ(m_output, kStartLine);
    }
    void send(const QByteArray& bytes)
    {
        m_child.write(bytes);
        m_child.waitForBytesWritten(1000);
    }
    bool ended(int timeoutMs = 10000)
    {
        return waitUntil([&] { return m_child.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QProcess m_child;
    QByteArray m_output;
    QByteArray m_errors;
};

const QString kNoBus = QStringLiteral("unix:path=/nonexistent/vemo-test-bus");

}  // namespace

// The quit byte ends it with status 0 whatever came with it; the end of its
// input ends it with its own status and a line that says so.
TEST_F(WendrelProgramTest, EndsOnTheQuitByteOrTheEndOfItsInput)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray bytes;  // empty: the pipe is closed instead
        int status;
        QByteArray errors;
    };
    const Case cases[] = {
        {"quit byte", {}, "Q", WatchdogPipe::kQuitExitStatus, {}},
        {"quit among other bytes, with arguments",
         {"--help", "Q"},
         QByteArray("P\r\n \0pqQP", 10),
         WatchdogPipe::kQuitExitStatus,
         {}},
        {"input closed", {}, {}, WatchdogPipe::kInputEndedExitStatus, QByteArray(App::kInputEndedLine) + '\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_output.clear();
        m_errors.clear();
        start(kNoBus, c.arguments);
        if (c.bytes.isEmpty()) {
            m_child.closeWriteChannel();
        } else {
            send(c.bytes);
        }
        ASSERT_TRUE(ended());
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_child.exitCode(), c.status);
        spinEventLoop(50);
        EXPECT_EQ(m_output, kStartLine);
        EXPECT_EQ(m_errors, c.errors);
        m_child.disconnect();
    }
}

// A steady beat keeps it quiet past twice the threshold; when the beat stops,
// the screen saver is asked to wake the display and the wake line follows.
TEST_F(WendrelProgramTest, HeartbeatKeepsItQuietAndSilenceWakesTheDisplay)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started (scripts/setup installs it)";
    FakeScreenSaver saver;
    QDBusConnection service = bus.connect(QStringLiteral("watchdog-program-saver"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));

    start(bus.address());
    QTimer heartbeat;
    QElapsedTimer sinceLastBeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        send(QByteArray(1, WatchdogPipe::kHeartbeatByte));
        sinceLastBeat.start();
    });
    heartbeat.start(kBeatMs);
    spinEventLoop(2 * kQuietThresholdMs);
    EXPECT_EQ(m_output, kStartLine) << "no wake while the heartbeat runs";
    EXPECT_EQ(saver.wakes.load(), 0);

    heartbeat.stop();
    ASSERT_TRUE(waitUntil([&] { return m_output.contains(kWakeLine); }, 10000));
    EXPECT_GT(sinceLastBeat.elapsed(), kQuietThresholdMs);
    EXPECT_EQ(saver.wakes.load(), 1) << "the wake is declared before its line";

    send(QByteArray(1, WatchdogPipe::kQuitByte));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_child.exitCode(), WatchdogPipe::kQuitExitStatus);
    spinEventLoop(50);
    EXPECT_EQ(m_output, kStartLine + kWakeLine);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.toStdString();
}

// With no session bus the display cannot be woken: that is said once on
// standard error, and the wake line still follows each lapse.
TEST_F(WendrelProgramTest, WithoutASessionBusItSaysSoOnce)
{
    start(kNoBus, {}, kShortThresholdMs);
    ASSERT_TRUE(waitUntil([&] { return m_output.count(kWakeLine) >= 2; }, 20000));
    send(QByteArray(1, WatchdogPipe::kQuitByte));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_child.exitCode(), WatchdogPipe::kQuitExitStatus);
    spinEventLoop(50);
    EXPECT_EQ(m_output, kStartLine + kWakeLine + kWakeLine);
    EXPECT_EQ(m_errors, QByteArray("No desktop session bus: Wendrel cannot wake the display\n"));
}

namespace {
class WendrelDriverTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Wendrel::stopFixing();
        qunsetenv(App::kThresholdVariable);
    }
    LogCapture m_log;
};
}  // namespace

// Vemo's driver and the real watchdog: the program lies in a folder whose name
// a shell would split and expand, and it runs all the same because it is
// started directly. The driver's beat keeps it quiet, its start line reaches
// the log trimmed, and the quit byte at shut-down ends it.
TEST_F(WendrelDriverTest, DriverRunsTheWatchdogFromAnyPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Vemo's \"app\" $(touch hit); `x` & y/resources/Wendrel"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Wendrel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_PROGRAM), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The child inherits the shortened threshold; the driver beats to match.
    qputenv(App::kThresholdVariable, QByteArray::number(kQuietThresholdMs));
    Wendrel::startFixing(Wendrel::Settings{Wendrel::Program{program, {}}, kBeatMs, OSInfo::MacVersion{10, 13}});
    Wendrel* driver = Wendrel::gWendrel();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(waitUntil([&] { return m_log.lines.size() >= 2; }, 10000));
    EXPECT_EQ(m_log.messages().mid(0, 2),
              (QStringList{QStringLiteral("Wendrel Applied"), QString::fromLatin1(WatchdogPipe::kStartLine)}));

    // Past twice the threshold, the driver's beat has kept the watchdog quiet.
    spinEventLoop(2 * kQuietThresholdMs);
    EXPECT_TRUE(driver->IsRunning());
    EXPECT_EQ(m_log.messages().size(), 2) << m_log.messages().join(QLatin1Char('|')).toStdString();

    const pid_t pid = static_cast<pid_t>(driver->ProcessId());
    Wendrel::stopFixing();
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10000))
        << "the watchdog ended on the quit byte";
    EXPECT_FALSE(QFile::exists(QStringLiteral("hit")));
}

#endif  // WENDREL_PROGRAM
