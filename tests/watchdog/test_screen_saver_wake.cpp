// The display wake through the desktop's screen saver on the session bus:
// it wakes when the service is there, and otherwise says why once, not at
// every wake of a long silence.

#include "tests/watchdog/PrivateSessionBus.h"
#include "watchdog/ScreenSaverWake.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {
struct Reports {
    QStringList lines;
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& line) { lines << line; };
    }
};
}  // namespace

TEST(WatchdogScreenSaverWake, WithoutASessionBusNothingIsWokenAndThatIsSaidOnce)
{
    int busAsked = 0;
    Reports reports;
    ScreenSaverWake wake(
        [&] {
            ++busAsked;
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vemo-test-bus"),
                                                 QStringLiteral("watchdog-no-bus"));
        },
        reports.sink());
    EXPECT_EQ(busAsked, 0) << "no bus is touched before the first wake";

    qint64 id = 42;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wake.DeclareUserActivity(QStringLiteral("waking"), PowerAssertion::kLocalUser, id),
                  ScreenSaverWake::kNoSessionBus);
    }
    EXPECT_EQ(id, 42);
    EXPECT_EQ(busAsked, 1);
    EXPECT_EQ(reports.lines, QStringList{QStringLiteral("No desktop session bus: Wendrel cannot wake the display")});
    QDBusConnection::disconnectFromBus(QStringLiteral("watchdog-no-bus"));
}

// On a bus without the service each wake fails, said once; with the service
// it wakes; when the service goes again, that is said again.
TEST(WatchdogScreenSaverWake, WakesThroughTheServiceAndSaysWhenItIsMissing)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not be started (scripts/setup installs it)";
    Reports reports;
    ScreenSaverWake wake([&] { return bus.connect(QStringLiteral("watchdog-waker")); }, reports.sink());
    qint64 id = 0;

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(wake.DeclareUserActivity(QStringLiteral("waking"), PowerAssertion::kLocalUser, id),
                  ScreenSaverWake::kNotTaken);
    }
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].startsWith(QStringLiteral("The desktop screen saver did not wake the display")));
    EXPECT_TRUE(reports.lines[0].contains(QStringLiteral("ServiceUnknown"))) << reports.lines[0].toStdString();

    // The service answers on a thread of its own, since the wake waits for
    // its answer on this one.
    QThread serviceThread;
    FakeScreenSaver saver;
    saver.moveToThread(&serviceThread);
    serviceThread.start();
    QDBusConnection service = bus.connect(QStringLiteral("watchdog-fake-saver"));
    ASSERT_TRUE(service.registerService(QString::fromLatin1(ScreenSaverWake::kService)));
    ASSERT_TRUE(
        service.registerObject(QString::fromLatin1(ScreenSaverWake::kPath), &saver, QDBusConnection::ExportAllSlots));

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(wake.DeclareUserActivity(QStringLiteral("waking"), PowerAssertion::kLocalUser, id), 0);
    }
    EXPECT_EQ(saver.wakes.load(), 2);
    EXPECT_EQ(reports.lines.size(), 1);

    service.unregisterObject(QString::fromLatin1(ScreenSaverWake::kPath));
    service.unregisterService(QString::fromLatin1(ScreenSaverWake::kService));
    EXPECT_EQ(wake.DeclareUserActivity(QStringLiteral("waking"), PowerAssertion::kLocalUser, id),
              ScreenSaverWake::kNotTaken);
    EXPECT_EQ(reports.lines.size(), 2);

    serviceThread.quit();
    serviceThread.wait();
}
