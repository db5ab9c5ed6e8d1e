#pragma once
// The program-wide log and the exception logger.
//
// Every subsystem reports through WriteLog. Lines made on a worker thread are
// handed to the main thread in order; on the main thread each line goes to
// the remote log (the host link, once it exists and is ready). Until then
// only the text of each line is held in gLog.startupLogInfo and replayed
// with "kwBl".

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace Globals {

// Colour codes that travel with each log line.
inline const QString kOrdinary = QStringLiteral("kwBl");
inline const QString kError = QStringLiteral("kwRd");
inline const QString kDataLockError = QStringLiteral("kBRd");

// Whether the caller runs on the main thread (neither a worker nor any
// other thread, such as a library's own).
bool isMainThread();

// Callable from any thread. On a worker thread the line is posted to the main
// thread; lines of one thread keep their order. Exceptions of the remote log
// call reach a caller on the main thread.
void WriteLog(const QString& message, const QString& colourCode);

// Bounds of the lines held while the host link is not ready: how many
// lines, how many characters of one line (a longer line is cut), and how
// many characters in all. A host that never becomes ready, or a unit list
// that makes lines of megabytes each, must not grow memory without end;
// the oldest lines go first, and the lines dropped are counted in one line
// replayed ahead of the rest.
constexpr int kStartupLogLimit = 10000;
constexpr qsizetype kStartupLogLineChars = 8192;
constexpr qsizetype kStartupLogChars = qsizetype{4} * 1024 * 1024;
void holdStartupLogLine(const QString& message);
// The held lines, oldest first, with the count of the dropped ones ahead of
// them when there were any; the held lines are emptied.
QStringList takeStartupLogLines();

// The host link's remote log call (QSWriteRemoteLog): it sends the line when
// the link is ready and holds it with holdStartupLogLine otherwise. While
// none is installed the link does not exist, so lines are held here.
using RemoteLogHandler = std::function<void(const QString& message, const QString& colourCode)>;
void setRemoteLogHandler(RemoteLogHandler handler);

// The log's state, in one object.
struct LogState {
    // Lines held while the host link is not ready (message text only).
    // Bounded: a host that never answers must not grow memory without
    // limit, so the oldest lines are dropped first. Touched on the main
    // thread only.
    QStringList startupLogInfo;
    // Characters held in startupLogInfo, and the lines dropped from it for
    // its bounds since it was last taken.
    qsizetype startupLogChars = 0;
    qint64 startupLogDropped = 0;
    // Where main-thread lines go; none until the host link is installed.
    RemoteLogHandler remoteLog;
    // Debug switches of the log; never stored.
    bool LogTargetCommands = false;
    bool DEBUGlogThreadTimes = false;
    bool DEBUGDutyCycle = false;
};
// The one log of the process. Unlike the rest of the program state it is
// not handed down: every thread logs, from places that hold no context
// (an exception logger deep in a worker, the platform's error policy), so
// it must be reachable from anywhere.
extern LogState gLog;

// Logs a caught exception: its type's full name, a space and `context` with
// "kwRd", then one "kwRd" line per stack entry (the program's own exceptions
// carry the stack of the place that raised them), yielding after each.
// An exception while the stack lines are logged ends the listing quietly.
void describeException(const std::exception& error, const QString& context);
// The same for an exception caught by catch (...).
void describeException(const std::exception_ptr& error, const QString& context);

}  // namespace Globals
