#pragma once
// The TCP link to the host: the socket with its greeting, framing, keep-alive
// ping and reconnection. Everything here runs on the main thread (socket
// events, timers, start and stop). The link that owns the socket, starts and
// stops it and sends through it is QuenstarLink (QuenstarLink.h).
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
class QuenstarLink;

namespace QuenstarTargetModule {

// The link's timings. The program uses the defaults; tests shorten them.
struct LinkTimings {
    int pingMs = 15000;      // a ping after this long without incoming data
    int reconnectMs = 5000;  // a new attempt this long after a failure
};

// The link's bounds. The program uses the defaults; tests lower them.
struct LinkLimits {
    // Bytes that may wait to be written before the host counts as not
    // reading.
    qint64 maxOutgoingBytes = RawTargetCommand::kMaxOutgoingBytes;
};

enum ConnectionStates : qint64 {
    kClosed = 0,
    kConnected = 1,
    kAuthenticating = 2,
    kReady = 3,
    kConnecting = 4,
};

class cQuenstarSocket {
public:
    // One socket of `link`, which outlives it.
    cQuenstarSocket(QuenstarLink& link, quint64 generation);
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
    // the link's limits.maxOutgoingBytes would then wait to be written, the host is
    // not reading: the connection is closed with a log line instead and a
    // reconnection follows.
    bool Write(const QByteArray& bytes);
    // Hands written bytes to the OS without waiting.
    void Poll();

    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();
    // Dispatches the whole packets held in the buffer, in order, until a
    // unit list is left to be applied in turns (the rest wait for its end).
    void DispatchBuffered();
    // While a unit list is applied in turns, what the host sends on stays
    // in the socket, and beyond a little in the system's buffer, so that TCP
    // slows the host as it did while a list held the main thread.
    void HoldReading();
    // Reads again, and dispatches what waited, in order.
    void ResumeReading();

private:
    void readAndDispatch();
    void handlePacket(const QByteArray& raw);
    void badLength(quint32 length);
    void notReading(qint64 waiting, qint64 more);

    QuenstarLink& mLink;
    // Deleted later, never inside one of its own signals.
    QTcpSocket* mSocket;
};

// Logs a status line with "kwBl"; a failure while logging is ignored.
void QuenShowStatus(const QString& message);

// Hands the memory freed after a large packet back to the system at once:
// the allocator keeps freed memory for reuse (platform/Allocator.h), and the
// small blocks a large packet leaves would stay with the process.
void ReturnFreedMemory();

}  // namespace QuenstarTargetModule
