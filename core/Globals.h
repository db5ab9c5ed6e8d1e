#pragma once
// Program-wide shared state and the program-wide log call.
//
// Every subsystem reports through WriteLog. Lines made on a worker thread are
// handed to the main thread in order; on the main thread each line goes to the
// remote log (the host link, once it exists and is ready). Until then only the
// text of each line is held in startupLogInfo and replayed with "kwBl".

#include <QString>
#include <QStringList>
#include <functional>

namespace Globals {

// Colour codes that travel with each log line.
inline const QString kOrdinary = QStringLiteral("kwBl");
inline const QString kError = QStringLiteral("kwRd");
inline const QString kDataLockError = QStringLiteral("kBRd");

void WriteLog(const QString& message, const QString& colourCode);

// Lines held while the host link is not ready (message text only). Bounded:
// a host that never answers must not grow memory without limit, so the
// oldest lines are dropped first.
extern QStringList startupLogInfo;
constexpr int kStartupLogLimit = 10000;
void holdStartupLogLine(const QString& message);

// The host link's remote log call. While none is installed the link is,
// by definition, not ready, and lines are held in startupLogInfo.
using RemoteLogHandler = std::function<void(const QString& message, const QString& colourCode)>;
void setRemoteLogHandler(RemoteLogHandler handler);

// Debug switches of the log; never stored.
extern bool LogTargetCommands;
extern bool DEBUGlogThreadTimes;
extern bool DEBUGDutyCycle;

}  // namespace Globals
