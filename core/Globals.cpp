#include "core/Globals.h"

#include "platform/MainThread.h"
#include "platform/cThread.h"

namespace Globals {

QStringList startupLogInfo;
bool LogTargetCommands = false;
bool DEBUGlogThreadTimes = false;
bool DEBUGDutyCycle = false;

namespace {
RemoteLogHandler& remoteLog() {
  static RemoteLogHandler handler;
  return handler;
}

void writeOnMainThread(const QString& message, const QString& colourCode) {
  if (remoteLog()) {
    remoteLog()(message, colourCode);
  } else {
    holdStartupLogLine(message);
  }
}
}  // namespace

void holdStartupLogLine(const QString& message) {
  startupLogInfo.append(message);
  while (startupLogInfo.size() > kStartupLogLimit) startupLogInfo.removeFirst();
}

void setRemoteLogHandler(RemoteLogHandler handler) { remoteLog() = std::move(handler); }

void WriteLog(const QString& message, const QString& colourCode) {
  if (cThread::Current() == nullptr) {
    writeOnMainThread(message, colourCode);
    return;
  }
  // Posts are delivered in order, so one worker's lines keep their order.
  CallOnMainThread(nullptr, [message, colourCode] { writeOnMainThread(message, colourCode); });
}

}  // namespace Globals
