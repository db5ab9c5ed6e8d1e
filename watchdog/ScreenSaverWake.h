#pragma once
// The display wake on a Linux desktop: the freedesktop screen-saver service on
// the session bus, asked to simulate user activity, which ends a blank screen
// as a touch of the keyboard would. With no session bus, or no such service on
// it, nothing is woken; the reason is said once, not at every wake.

#include "watchdog/PowerAssertion.h"

#include <QDBusConnection>

#include <functional>
#include <optional>

class ScreenSaverWake : public PowerAssertion {
public:
    // Where the service is found and how long a wake may take before it
    // counts as failed: the watchdog's loop waits for it.
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
    static constexpr const char* kMethod = "SimulateUserActivity";
    static constexpr int kCallTimeoutMs = 2000;

    // Failure statuses of DeclareUserActivity.
    static constexpr qint64 kNoSessionBus = 1;
    static constexpr qint64 kNotTaken = 2;

    // `bus` gives the connection, asked at the first wake (the program
    // touches no bus before it must); `report` is given each reason the wake
    // fails, once until a wake succeeds again.
    ScreenSaverWake(std::function<QDBusConnection()> bus, std::function<void(const QString&)> report);

    // The service gives no id: `assertionID` is left as it is.
    qint64 DeclareUserActivity(const QString& assertionName, int userType, qint64& assertionID) override;

private:
    void reportOnce(const QString& problem);

    std::function<QDBusConnection()> m_busSource;
    std::function<void(const QString&)> m_report;
    std::optional<QDBusConnection> m_bus;
    QString m_lastProblem;
};
