#pragma once
// The console program framework the watchdog is written against: one
// application object whose run event is the program's main loop, and the
// calls that loop makes (print a line, read standard input, quit, pause, read
// the microsecond clock, declare user activity).
//
// The services behind those calls are handed to Run, so that tests drive the
// loop on their own clock, input, pause and power manager; the program hands
// it the process's own (SystemServices).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class PowerAssertion;
class StandardInputStream;

class ConsoleApplication {
public:
    struct Services {
        std::function<double()> Microseconds;                // a monotonic clock; may throw
        std::function<void(int milliseconds)> Pause;         // a pause in which pending events run
        std::function<void(const QByteArray&)> WriteOutput;  // to standard output, at once
        std::function<void(const QByteArray&)> WriteError;   // to standard error, at once
        StandardInputStream* Input = nullptr;                // none: reading it throws
        PowerAssertion* Power = nullptr;                     // none: declaring throws
    };

    // The process's own: the steady clock, an event-loop pause (a plain sleep
    // without a QCoreApplication), and unbuffered writes to descriptors 1 and
    // 2. Input and Power are left for the caller.
    static Services SystemServices();

    virtual ~ConsoleApplication() = default;
    ConsoleApplication(const ConsoleApplication&) = delete;
    ConsoleApplication& operator=(const ConsoleApplication&) = delete;

    // Raises the run event with `arguments` on `services` and returns the
    // process's exit status: the one given to Quit, or
    // WatchdogPipe::kFailedExitStatus when an exception left the run event,
    // after saying what it was on standard error.
    int Run(const Services& services, const QStringList& arguments);

protected:
    // Sets up nothing: the services arrive with Run.
    ConsoleApplication() = default;

    // The program's main loop.
    virtual qint64 Event_Run(const QStringList& arguments) = 0;

    // One line on standard output, which is not held back in a buffer: the
    // reader logs lines as they arrive.
    void Print(const QString& line);
    // One line on standard error.
    void PrintError(const QString& line);
    // The standard input stream; throws when the process has none.
    StandardInputStream& StandardInput();
    // The power manager; throws when there is none.
    PowerAssertion& PowerManager();
    // Ends the run at once with `status`: the run event is left, and Run
    // returns `status`.
    [[noreturn]] void Quit(int status);
    // Pauses for `milliseconds`, letting pending events run.
    void DoEvents(int milliseconds);
    // The microsecond clock.
    double Microseconds();

private:
    struct QuitRequest {
        int status;
    };

    const Services* m_services = nullptr;
};
