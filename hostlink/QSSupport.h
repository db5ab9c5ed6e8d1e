#pragma once
// The link's shared flags and every packet the program sends: the one
// sender (QSSendCommand), the system packets of the link, and the remote
// log. The dispatcher, unit updates and remote queries, which are part of
// the same module, have their own headers (QSDispatcher.h, QSUnitUpdates.h,
// QSRemoteQueries.h).
//
// Threads: QSSendCommand may be called from any thread. On a worker the
// packet is serialised there, inside the write lock, and its bytes are
// posted to the main thread, which owns the socket; posts keep their order.
// Everything else here runs on the main thread.

#include "platform/cCriticalSection.h"

#include <QString>
#include <memory>

class cTargetCommand;

namespace QSSupport {

// The host's unit list has been applied since the link was last started.
extern bool ConnectionReady;
// The unit list window still owes its first redraw after a connection.
extern bool initialConnection;
// From each unit-list request until the next unit list has been applied.
extern bool InitialLoading;
// Whether the host's unit list has been applied over the connection that is
// up now. Until it has, a unit not yet marked present (isInQuenstar) may
// well be one the host still has, so nothing may treat it as dropped.
bool UnitListArrivedOnThisConnection();
// Serialises every packet's serialisation and write; made by the first send
// that finds the socket connected.
extern std::unique_ptr<cCriticalSection> QuenstarPipeCriticalSection;

// Writes the packet when the socket is connected; drops it silently
// otherwise, and swallows any failure while serialising or writing.
void QSSendCommand(cTargetCommand& packet);

void QSSendPing();
// Asks for the host's unit list and raises InitialLoading.
void QSAskForUnits();
// Answers the host's password request ("Sysm"/"Apas"); state 2.
void QSSendAuth(const cTargetCommand& request);
// Sends the program's identity, giving the program an id first if it has
// none.
void QSSendSysInfo();
// The remote log: in state 3 the line goes to the host as "Sysm"/"WLog"
// (colour code then message) and the socket is polled three times;
// otherwise its text is held in Globals::gLog.startupLogInfo.
void QSWriteRemoteLog(const QString& message, const QString& colourCode);

// The application's minor version, as the identity reports it: the second
// number of the build's version (core/ProgramVersion.h).
qint64 ApplicationMinorVersion();

}  // namespace QSSupport
