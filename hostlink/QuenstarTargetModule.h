#pragma once
// The TCP link to the host: the socket with its greeting, framing, keep-alive
// ping and reconnection. Everything here runs on the main thread (socket
// events, timers, start and stop). Sending is QSSupport::QSSendCommand.
//
// Link states (cQuenstarSocket::ConnectionState):
//   0 closed by the program, 4 connecting, 1 connected (greeting sent),
//   2 authenticating (the host asked for the password), 3 ready.
// Log lines reach the host only in state 3.

#include "core/CXML.h"
#include "hostlink/PacketFramer.h"
#include "hostlink/RawTargetCommand.h"
#include "platform/DateValue.h"
#include "platform/MainThread.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class IndexSupport;
class QTcpSocket;

namespace QuenstarTargetModule {

// The link's timings. The program uses the defaults; tests shorten them.
struct LinkTimings {
    int pingMs = 15000;      // a ping after this long without incoming data
    int reconnectMs = 5000;  // a new attempt this long after a failure
};
LinkTimings& timings();

// The link's bounds. The program uses the defaults; tests lower them.
struct LinkLimits {
    // Bytes that may wait to be written before the host counts as not
    // reading.
    qint64 maxOutgoingBytes = RawTargetCommand::kMaxOutgoingBytes;
};
LinkLimits& limits();

enum ConnectionStates : qint64 {
    kClosed = 0,
    kConnected = 1,
    kAuthenticating = 2,
    kReady = 3,
    kConnecting = 4,
};

class cQuenstarSocket {
public:
    // Packets reach the units of `catalogue`.
    explicit cQuenstarSocket(IndexSupport& catalogue);
    ~cQuenstarSocket();
    cQuenstarSocket(const cQuenstarSocket&) = delete;
    cQuenstarSocket& operator=(const cQuenstarSocket&) = delete;

    PacketFramer buffer;
    qint64 ConnectionState = kClosed;
    qint64 InCount = 0;
    std::optional<DateValue> LastReceived;
    std::unique_ptr<MainTimer> MyPingTimer;
    double TotalReceivedBytes = 0;
    // Distinguishes this socket from its successors: bytes a worker posted
    // for an earlier socket are never written to a later one.
    const quint64 Generation;

    void Connect(const QString& address, quint16 port);
    // Closes from the program's side: state 0, ping timer dropped.
    void Disconnect();
    // The platform's close: state and timers stay as they are.
    void Close();
    bool IsConnected() const;
    // Writes bytes; false when the socket refused them. When more than
    // limits().maxOutgoingBytes would then wait to be written, the host is
    // not reading: the connection is closed with a log line instead and a
    // reconnection follows.
    bool Write(const QByteArray& bytes);
    // Hands written bytes to the OS without waiting.
    void Poll();

    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

private:
    void handlePacket(const QByteArray& raw);
    void badLength(quint32 length);
    void notReading(qint64 waiting, qint64 more);

    IndexSupport& mCatalogue;

    // Deleted later, never inside one of its own signals.
    QTcpSocket* mSocket;
};

// The current socket; replaced by every QuenStartTarget, dropped by
// QuenStopTarget.
extern std::unique_ptr<cQuenstarSocket> QuenstarSocket;
// The host-settings document; its "QuenstarPassword" is what the password
// answer sends. Nothing in the program fills it.
extern CXMLRef QuenstarXML;

// Starts the link, or starts it again (closing a current connection); its
// packets reach the units of `catalogue`.
void QuenStartTarget(IndexSupport& catalogue);
// Closes and drops the socket and stops a pending reconnection: after quit
// began, nothing connects again.
void QuenStopTarget();
// Logs a status line with "kwBl"; a failure while logging is ignored.
void QuenShowStatus(const QString& message);
// Whether a reconnect timer is pending.
bool ReconnectPending();
// Schedules a new QuenStartTarget after timings().reconnectMs.
void ScheduleReconnect(IndexSupport& catalogue);

}  // namespace QuenstarTargetModule
