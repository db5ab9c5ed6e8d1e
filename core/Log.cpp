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
    held.append(message);
    if (held.size() > kStartupLogLimit)
        held.remove(0, held.size() - kStartupLogLimit);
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
