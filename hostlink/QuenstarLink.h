#pragma once
// The host link as one object: the socket and its settings, the link's
// flags, the write lock, the one sender (QSSendCommand), the link's own
// system packets, the remote log and the dispatcher's entry point. The
// composition root makes one and hands it to what sends through it; each
// test makes its own.
//
// Threads: QSSendCommand may be called from any thread. On a worker the
// packet is serialised there, inside the write lock, and its bytes are
// posted to the main thread, which owns the socket; posts keep their order.
// Everything else runs on the main thread, where the link is made and
// destroyed.

#include "core/CXML.h"
#include "hostlink/QuenstarTargetModule.h"
#include "platform/cCriticalSection.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class IndexSupport;
class ProgramState;
class cTargetCommand;
class MainTimer;

namespace HostLinkGraphs {
class GraphRequests;
}
namespace QSSupport {
class UnitListWork;
}

class QuenstarLink {
public:
    // The host's unit commands reach the units of `catalogue`. The host's
    // address and this program's id are in the preferences of the
    // catalogue's state. `graphs` answers the host's graph commands; while
    // there is none, those packets are dropped like any command nobody
    // handles. All outlive the link.
    explicit QuenstarLink(IndexSupport& catalogue, HostLinkGraphs::GraphRequests* graphs = nullptr);
    // Closes the socket and stops a pending reconnection.
    ~QuenstarLink();
    QuenstarLink(const QuenstarLink&) = delete;
    QuenstarLink& operator=(const QuenstarLink&) = delete;

    // ---- the link's flags ----

    // The host's unit list has been applied since the link was last started.
    bool ConnectionReady = false;
    // The unit list window still owes its first redraw after a connection.
    bool initialConnection = true;
    // From each unit-list request until the next unit list has been applied.
    bool InitialLoading = false;
    // Whether the host's unit list has been applied over the connection that
    // is up now. Until it has, a unit not yet marked present (isInQuenstar)
    // may well be one the host still has, so nothing may treat it as dropped.
    bool UnitListArrivedOnThisConnection() const;
    // Serialises every packet's serialisation and write; made by the first
    // send that finds the socket connected.
    std::unique_ptr<cCriticalSection> QuenstarPipeCriticalSection;

    // ---- the connection ----

    // The current socket; replaced by every QuenStartTarget, dropped by
    // QuenStopTarget.
    std::unique_ptr<QuenstarTargetModule::cQuenstarSocket> QuenstarSocket;
    // The host-settings document; its "QuenstarPassword" is what the
    // password answer sends. Nothing in the program fills it.
    CXMLRef QuenstarXML;
    // The program uses the defaults; tests shorten the timings and lower the
    // bound.
    QuenstarTargetModule::LinkTimings timings;
    QuenstarTargetModule::LinkLimits limits;
    // The units the host's packets reach.
    IndexSupport& catalogue;
    // The program's state, the catalogue's: the preferences give the host's
    // address and port and this program's id ("UniqueID").
    ProgramState& state;
    // The host's graph commands go here; null: dropped.
    HostLinkGraphs::GraphRequests* const graphRequests;

    // Starts the link, or starts it again (closing a current connection).
    void QuenStartTarget();
    // Closes and drops the socket and stops a pending reconnection: after
    // quit began, nothing connects again.
    void QuenStopTarget();
    // Whether a reconnect timer is pending.
    bool ReconnectPending() const;
    // Schedules a new QuenStartTarget after timings.reconnectMs.
    void ScheduleReconnect();

    // ---- sending ----

    // Writes the packet when the socket is connected; drops it silently
    // otherwise, and swallows any failure while serialising or writing.
    void QSSendCommand(cTargetCommand& packet);
    void QSSendPing();
    // Asks for the host's unit list and raises InitialLoading.
    void QSAskForUnits();
    // Answers the host's password request ("Sysm"/"Apas"); state 2.
    void QSSendAuth(const cTargetCommand& request);
    // Sends the program's identity, giving the program an id first if it
    // has none.
    void QSSendSysInfo();
    // The remote log: in state 3 the line goes to the host as "Sysm"/"WLog"
    // (colour code then message) and the socket is polled three times;
    // otherwise its text is held in Globals::gLog.startupLogInfo.
    void QSWriteRemoteLog(const QString& message, const QString& colourCode);

    // ---- receiving ----

    // Runs the dispatch table's row for the packet (QSDispatcher.h).
    void HandleIncomingCommand(cTargetCommand& command);
    // Takes a unit list that its first turn did not finish: the next turns
    // run from the event loop, one at a time, so that the main thread's
    // other events (the keep-alive among them) are served in between. The
    // packets that arrive meanwhile wait in the socket until the list is
    // done. Stopping, starting or losing the link drops the rest of the
    // list; a list made before such a drop is refused.
    void ApplyInTurns(std::unique_ptr<QSSupport::UnitListWork> work);
    // Whether a unit list is being applied in turns.
    bool ApplyingInTurns() const { return bool(mInTurns); }
    // Counts every stop, start and loss of the link. A list made before the
    // count last moved came over a connection that has gone.
    quint64 TurnsDropped() const { return mDrops; }

    // ---- the program around it ----

    // Becomes the program's remote log and sends the meta units' reports.
    // Calling it again replaces the earlier connection.
    void ConnectToProgram();
    // Ends the reports' listening (the remote log stays).
    void DisconnectFromProgram();

private:
    friend class QuenstarTargetModule::cQuenstarSocket;

    // The host's clients that asked for pictures over this connection can
    // no longer be answered.
    void connectionEnded();
    // The link is gone without the program closing it.
    void connectionLost();
    void stopReconnectTimer();
    // Closes the socket, if any, and hands it over to be deleted safely.
    void retireSocket();
    void writeSerialised(const QByteArray& bytes, quint64 generation);
    // The next turn of the unit list in turns; at its end the packets that
    // waited behind it are dispatched.
    void nextTurn();
    // Ends a unit list in turns where it is, keeping what was applied.
    void dropTurns();

    std::unique_ptr<MainTimer> mReconnectTimer;
    // The unit list being applied in turns, and the socket it came from.
    std::unique_ptr<QSSupport::UnitListWork> mInTurns;
    quint64 mInTurnsGeneration = 0;
    bool mTurnRunning = false;
    bool mDropAfterTurn = false;
    quint64 mDrops = 0;
    // Gives every socket of this link its own generation.
    quint64 mNextGeneration = 1;
    // Writes posted by workers and not yet made. While any is pending the
    // main thread posts its own writes behind them, so packets leave in the
    // order they were serialised.
    std::atomic<int> mPendingWrites{0};
    // Bounds the calls this link posts, so none runs after it has gone.
    std::unique_ptr<QObject> mAlive;
    // The context of the meta units' reports; replaced on each connection so
    // that connecting twice never sends a report twice.
    std::unique_ptr<QObject> mListening;
};
