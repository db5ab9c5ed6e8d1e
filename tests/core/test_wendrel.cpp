// The watchdog driver, against a fake watchdog: a python3 program started
// directly (no shell) that records every byte it reads and quits on "Q".

#include "core/Wendrel.h"
#include "platform/OSInfo.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace testsupport;

namespace {

const char* kFakeWatchdog = R"(
import sys
record = open(sys.argv[1], 'ab', buffering=0)
sys.stdout.write('  fake watchdog started\nsecond line  \n\n')
sys.stdout.flush()
while True:
    b = sys.stdin.buffer.read(1)
    if not b:
        break
    record.write(b)
    if b == b'Q':
        sys.exit(0)
)";

class WendrelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_record = m_dir.filePath(QStringLiteral("received"));
    }
    void TearDown() override { Wendrel::stopFixing(); }
    bool useFakeWatchdog()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return false;
        m_settings.program = Wendrel::Program{
            python, {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kFakeWatchdog), m_record}};
        return true;
    }
    QByteArray received() const
    {
        QFile f(m_record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_record;
    // No program given: the default one; a fast beat.
    Wendrel::Settings m_settings{std::nullopt, 30};
    LogCapture m_log;
};

}  // namespace

TEST_F(WendrelTest, RunsOnlyOnHighSierra)
{
    struct Case {
        OSInfo::MacVersion version;
        bool driverMade;
        QStringList logged;
    };
    const Case cases[] = {
        {{10, 12}, false, {}},
        {{10, 14}, true, {}},  // the driver exists but stays idle
        {{10, 13}, true, {QStringLiteral("unable to find Wendrel helper app, no fix can be applied")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.minor);
        m_log.lines.clear();
        Wendrel::Settings settings = m_settings;
        settings.macOS = c.version;
        // No program override: the bundle path beside this test binary is missing.
        Wendrel::startFixing(settings);
        ASSERT_EQ(Wendrel::gWendrel() != nullptr, c.driverMade);
        if (Wendrel::gWendrel()) {
            EXPECT_FALSE(Wendrel::gWendrel()->IsRunning());
            EXPECT_FALSE(Wendrel::gWendrel()->HasTimer());
        }
        EXPECT_EQ(m_log.messages(), c.logged);
        Wendrel::stopFixing();
        EXPECT_EQ(Wendrel::gWendrel(), nullptr);
        EXPECT_EQ(m_log.messages(), c.logged);
    }
    // Not macOS at all: nothing.
    Wendrel::startFixing(m_settings);
    EXPECT_EQ(Wendrel::gWendrel(), nullptr);
}

TEST_F(WendrelTest, HeartbeatOutputAndQuit)
{
    if (!useFakeWatchdog())
        GTEST_SKIP() << "python3 is not installed";
    m_settings.macOS = OSInfo::MacVersion{10, 13};

    Wendrel::startFixing(m_settings);
    ASSERT_NE(Wendrel::gWendrel(), nullptr);
    EXPECT_TRUE(Wendrel::gWendrel()->HasTimer());
    ASSERT_TRUE(waitUntil([&] { return received().count('P') >= 3; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return m_log.lines.size() >= 2; }, 30000));
    // The start line arrives in one piece: one log line, trimmed, whatever
    // line ends it holds inside.
    EXPECT_EQ(m_log.messages().mid(0, 2),
              (QStringList{QStringLiteral("Wendrel Applied"), QStringLiteral("fake watchdog started\nsecond line")}));
    for (const LogLine& line : m_log.lines)
        EXPECT_EQ(line.colour, QStringLiteral("kwBl"));

    // At quit no event loop may turn again: the "Q" must leave at once.
    Wendrel::stopFixing();
    EXPECT_EQ(Wendrel::gWendrel(), nullptr);
    for (int i = 0; i < 1500 && !received().endsWith('Q'); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(received().endsWith('Q'));
    spinEventLoop(100);
    const QByteArray bytes = received();
    EXPECT_EQ(bytes.count('Q'), 1);
    EXPECT_TRUE(bytes.endsWith('Q')) << "no heartbeat after the quit";
    EXPECT_EQ(bytes.count('P') + 1, bytes.size()) << "only P and one Q were written";
}

TEST_F(WendrelTest, WatchdogKilledFromOutsideStopsTheHeartbeat)
{
    if (!useFakeWatchdog())
        GTEST_SKIP() << "python3 is not installed";
    m_settings.macOS = OSInfo::MacVersion{10, 13};

    Wendrel::startFixing(m_settings);
    Wendrel* driver = Wendrel::gWendrel();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(waitUntil([&] { return received().count('P') >= 1; }, 30000));
    ::kill(static_cast<pid_t>(driver->ProcessId()), SIGKILL);

    ASSERT_TRUE(waitUntil([&] { return m_log.contains(QStringLiteral("wendrel has stopped")); }, 30000));
    EXPECT_FALSE(driver->HasTimer());
    EXPECT_EQ(m_log.messages().count(QStringLiteral("wendrel has stopped")), 1);

    // Nothing more is written, not even the "Q" at quit.
    const QByteArray before = received();
    Wendrel::stopFixing();
    spinEventLoop(100);
    EXPECT_EQ(received(), before);
    EXPECT_EQ(m_log.messages().count(QStringLiteral("wendrel has stopped")), 1);
}
