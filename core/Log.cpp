#include "core/Log.h"

#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/MainThread.h"
#include "platform/cThread.h"

#include <QCoreApplication>
#include <QThread>

namespace Globals {

LogState gLog;

namespace {

void writeOnMainThread(const QString& message, const QString& colourCode)
{
    if (gLog.remoteLog) {
        gLog.remoteLog(message, colourCode);
    } else {
        holdStartupLogLine(message);
    }
}

void logStack(const QStringList& stack)
{
    try {
        for (const QString& line : stack) {
            WriteLog(line, kError);
            YieldToNextThread();
        }
    } catch (const std::exception&) {
        // A failure while the stack is written ends the listing; the caller
        // was already told what went wrong by the header line.
    }
}
}  // namespace

void holdStartupLogLine(const QString& message)
{
    QStringList& held = gLog.startupLogInfo;
    // The count starts again whenever the list was emptied (by the replay,
    // or by hand).
    qsizetype chars = held.isEmpty() ? 0 : gLog.startupLogChars;
    QString line = message;
    if (line.size() > kStartupLogLineChars) {
        qsizetype keep = kStartupLogLineChars;
        // Never half of a character outside the basic plane.
        if (line.at(keep - 1).isHighSurrogate())
            --keep;
        line = line.left(keep) + QStringLiteral(" ... (cut from %1 characters)").arg(message.size());
    }
    held.append(line);
    chars += line.size();
    qsizetype drop = 0;
    while (held.size() - drop > kStartupLogLimit || (chars > kStartupLogChars && held.size() - drop > 1)) {
        chars -= held.at(drop).size();
        ++drop;
    }
    if (drop > 0) {
        held.remove(0, drop);
        gLog.startupLogDropped += drop;
    }
    gLog.startupLogChars = chars;
}

QStringList takeStartupLogLines()
{
    QStringList lines = std::move(gLog.startupLogInfo);
    gLog.startupLogInfo.clear();
    gLog.startupLogChars = 0;
    if (gLog.startupLogDropped > 0)
        lines.prepend(QStringLiteral("%1 earlier log lines were dropped while the host was not ready")
                          .arg(gLog.startupLogDropped));
    gLog.startupLogDropped = 0;
    return lines;
}

void setRemoteLogHandler(RemoteLogHandler handler)
{
    gLog.remoteLog = std::move(handler);
}

bool isMainThread()
{
    // Worker threads are cThreads; any other thread that is not the main
    // thread (a Qt or library thread) must not reach the host link either.
    if (cThread::Current() != nullptr)
        return false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return true;
    // Asked on every append and every unit event: the answer is kept per
    // thread for the application object it was found for (a thread's
    // answer changes only with another application object).
    thread_local const QCoreApplication* answeredFor = nullptr;
    thread_local bool answer = false;
    if (app != answeredFor) {
        answer = QThread::currentThread() == app->thread();
        answeredFor = app;
    }
    return answer;
}

void WriteLog(const QString& message, const QString& colourCode)
{
    if (isMainThread()) {
        writeOnMainThread(message, colourCode);
        return;
    }
    // Posts are delivered in order, so one worker's lines keep their order.
    // Unbound post: a call bound to a null target would be refused.
    CallOnMainThread([message, colourCode] { writeOnMainThread(message, colourCode); });
}

void describeException(const std::exception& error, const QString& context)
{
    const ExceptionInfo::Description d = ExceptionInfo::Describe(error);
    WriteLog(d.typeName + QLatin1Char(' ') + context, kError);
    logStack(d.stack);
}

void describeException(const std::exception_ptr& error, const QString& context)
{
    const ExceptionInfo::Description d = ExceptionInfo::Describe(error);
    WriteLog(d.typeName + QLatin1Char(' ') + context, kError);
    logStack(d.stack);
}

}  // namespace Globals
