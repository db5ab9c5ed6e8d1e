#pragma once
// The quit request from outside. On Linux the desktop session and service
// managers ask a program to quit with SIGTERM, SIGINT or SIGHUP; each starts
// the same orderly quit as the Quit command instead of ending the process
// at once (which would skip the commit, the start-up cache and the
// preferences save).
//
// A signal handler may do almost nothing safely, so it only writes the
// signal's number to a pipe. A notifier on the main thread reads the pipe
// and hands the request to the program's quit. From the first request on the
// three signals are ignored, so that a second one (an impatient user, a
// service manager repeating itself) cannot cut the commit short.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    // Called once, on the main thread, with the signal's number.
    using QuitRequest = std::function<void(int signalNumber)>;

    // Installs the handlers. Made on the main thread, after the application
    // object; one at a time per process.
    explicit QuitSignals(QuitRequest quit);
    // Puts the default actions back, unless a quit was asked for.
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be
    // made; the signals then keep their default action).
    bool Installed() const { return mNotifier != nullptr; }

    // The signals taken as a quit request.
    static constexpr int kSignals[] = {15 /* SIGTERM */, 2 /* SIGINT */, 1 /* SIGHUP */};

    // Whether one of the signals has arrived since the handlers were put in
    // place, served yet or not. The pipe is read only by the event loop; a
    // long job on the main thread, which keeps the loop waiting, asks this
    // between its steps so that it can end and let the quit in.
    static bool Arrived();

private:
    void onPipeReadable();

    QuitRequest mQuit;
    QSocketNotifier* mNotifier = nullptr;  // child of this object
    bool mQuitStarted = false;
};
