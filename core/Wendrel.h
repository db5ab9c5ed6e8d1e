#pragma once
// The application's side of the display-wake watchdog.
//
// On macOS 10.13 the companion program Wendrel runs as a child process and
// receives one byte "P" every second from a timer on the main thread. The
// heartbeat comes from the main event loop, so it stops whenever the main
// thread is held up, and the watchdog then wakes the display. At quit the
// watchdog receives "Q". What it prints is logged, trimmed, with "kwBl".
//
// The child is started directly (program and argument list), never through
// a shell. Elsewhere than macOS 10.13 exactly the driver stays idle.

#include "core/WatchdogPipe.h"
#include "platform/OSInfo.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

class Wendrel {
public:
    // How the watchdog program is run. By default it is the file
    // "resources/Wendrel/Wendrel" in the folder above the executable's folder
    // (the application bundle's Contents folder), with no arguments.
    struct Program {
        QString path;
        QStringList arguments;
    };

    static constexpr int kHeartbeatMs = WatchdogPipe::kHeartbeatPeriodMs;

    // The watchdog to run (none: the default program), the heartbeat's
    // period and the system's macOS version (none: not macOS); a test runs
    // another program, beats faster and pretends to be on macOS.
    struct Settings {
        std::optional<Program> program;
        int heartbeatMs = kHeartbeatMs;
        std::optional<OSInfo::MacVersion> macOS = OSInfo::macOSVersion();
    };

    Wendrel();
    explicit Wendrel(Settings settings);
    ~Wendrel();
    Wendrel(const Wendrel&) = delete;
    Wendrel& operator=(const Wendrel&) = delete;

    // Makes the driver (macOS 10.13 and later) and starts it.
    static void startFixing(Settings settings);
    // Stops the driver, if any, and drops it.
    static void stopFixing();
    // The driver, or null.
    static Wendrel* gWendrel();

    // Runs the watchdog (macOS 10.13 exactly, program present) and starts the
    // heartbeat.
    void start();
    // Stops the heartbeat, then tells a running watchdog to quit.
    void safeStop();
    // The heartbeat timer's action.
    void SendPing();

    bool IsRunning() const;
    bool HasTimer() const { return myTimer != nullptr; }
    qint64 ProcessId() const;

private:
    void Event_DataAvailable();
    void Event_Completed();
    void releaseTimer();

    Settings m_settings;
    std::unique_ptr<QTimer> myTimer;
    QProcess* m_process = nullptr;  // owned; see safeStop for why it may outlive the driver
};
