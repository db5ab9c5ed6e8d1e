#pragma once
// What every test fixture (and the benchmarks that build a program state of
// their own) shares: a capture of the log lines, guards for the log's
// switches, an empty database for a test's own catalogue, waiting on the
// main thread while workers and the event loop run, and where sample
// pictures go. Tests make fresh objects of their own; only the log is the
// process's, and LogCapture and LogSwitch leave it as they found it.
//
// Free of GoogleTest, so that the benchmarks can use it too.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class IndexSupport;

namespace testsupport {

// One line as it reached the remote log.
struct LogLine {
    QString message;
    QString colour;
    bool onMainThread = false;
    // The thread is not part of a line's identity: tests compare what was said.
    bool operator==(const LogLine& o) const { return message == o.message && colour == o.colour; }
};

// Records every line that reaches the remote log while it lives, as the host
// link would receive it. It starts and ends with no held start-up lines, so
// that lines of one test never reach the next; when it goes, the program has
// no remote log again (no host link).
class LogCapture {
public:
    LogCapture();
    // Hands each line on to `forward` after recording it, as the program's
    // own remote log would have received it.
    explicit LogCapture(std::function<void(const QString& message, const QString& colour)> forward);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Installs this capture as the remote log again: wiring that installs a
    // remote log of its own (the host link does) replaces it.
    void listen();

    // The messages, and their colour codes, in arrival order.
    QStringList messages() const;
    QStringList colours() const;
    // Whether a line is exactly `text`.
    bool contains(const QString& text) const;
    // Whether some line contains `part`, and how many do.
    bool containsPart(const QString& part) const;
    int countPart(const QString& part) const;
    void clear() { lines.clear(); }

    std::vector<LogLine> lines;
    // Runs before a line is recorded; a test may throw from it.
    std::function<void(const QString& message)> onLine;

private:
    std::function<void(const QString&, const QString&)> m_forward;
};

// One of the log's switches (Globals::gLog.LogTargetCommands,
// DEBUGlogThreadTimes, DEBUGDutyCycle) set to `value` while the guard
// lives, and put back as it was when it goes. The log is the process's own:
// a test that turns a switch on must not leave it on for the next.
class LogSwitch {
public:
    LogSwitch(bool& logSwitch, bool value) : m_switch(logSwitch), m_before(logSwitch) { m_switch = value; }
    ~LogSwitch() { m_switch = m_before; }
    LogSwitch(const LogSwitch&) = delete;
    LogSwitch& operator=(const LogSwitch&) = delete;

private:
    bool& m_switch;
    const bool m_before;
};

// Empties `catalogue` (the test's own), gives it an empty reap index and
// its files in `folder`, which becomes the database folder of its state.
// Returns `catalogue`.
IndexSupport& useEmptyDatabaseIn(IndexSupport& catalogue, const QString& folder);

// Runs the main event loop for about `ms` milliseconds, lending the baton to
// workers while it waits, and holds the baton again afterwards.
void spinEventLoop(int ms);
// Runs the event loop until `condition` holds; false when `timeoutMs` passed
// first. Holds the baton on return either way.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// As waitUntil, in the program's own event loop (cApplication::exec): there
// the main thread lets the baton go after every delivery, as the running
// program does, while a test's nested loop keeps it for a whole slice.
bool waitInProgramLoopUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// The user's preferences and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME)
// moved into a temporary folder for the object's lifetime, so that the
// location file and the default database folder are the test's own.
class ScopedUserFolders {
public:
    ScopedUserFolders();
    ~ScopedUserFolders();
    ScopedUserFolders(const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;
    QString root() const;
    QString config() const { return root() + QStringLiteral("/config"); }
    QString data() const { return root() + QStringLiteral("/data"); }

private:
    struct State;
    State* m_state;
};

// The folder named by VEMO_SAMPLES, into which tests write pictures for a
// person to look at (charts, gauges, windows); empty when none is named.
QString samplesFolder();

}  // namespace testsupport
