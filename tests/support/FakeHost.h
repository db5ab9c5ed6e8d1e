#pragma once
// A stand-in for the home-automation host on loopback: it accepts the
// program's connection, reads the greeting and the packets that follow,
// answers the handshake the way it is told ("Asys" at once, or "Apas" and,
// for the right password, "PsOK"), answers the unit-list request with the
// units it holds, and lets a test send any packet, send raw bytes, stay
// silent, drop the connection or refuse new ones.
//
// Everything runs on the main thread's event loop; a test waits with
// testsupport::waitUntil, which runs the loop (lending the baton to workers).

#include "core/CXML.h"
#include "hostlink/PacketFramer.h"
#include "hostlink/cTargetCommand.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FakeHost {
public:
    enum class Handshake {
        Ready,     // "Sysm"/"Asys" as soon as the greeting has arrived
        Password,  // "Sysm"/"Apas"; "PsOK" once "Spas" brings the password
        Silent,    // says nothing at all
    };

    // One unit of the host's list.
    struct Unit {
        double id = 0;
        QString name{};
        std::optional<double> value{};
        QString lastActivity{};  // month/day/year hour:minute:second; empty: none
        std::optional<double> targetID{};
        QString targetName{};
    };

    explicit FakeHost(Handshake handshake = Handshake::Ready);
    ~FakeHost();

    quint16 Port() const;
    Handshake handshake;
    QString password;
    // Answer "RULs" with the unit list (SendUnitList(units)).
    bool answerUnitRequests = true;
    QList<Unit> units;

    // ---- what arrived ----
    int Connections() const { return mConnections; }
    bool Connected() const;
    // The bytes of the current connection before its first packet.
    QByteArray greeting;
    std::vector<std::shared_ptr<cTargetCommand>> received;
    int Count(const QString& targetClass, const QString& command) const;
    std::shared_ptr<cTargetCommand> Last(const QString& targetClass, const QString& command) const;
    // The "WLog" payloads received, in order.
    QStringList LogLines() const;

    // ---- sending ----
    void Send(cTargetCommand& packet);
    void SendRaw(const QByteArray& bytes);
    void SendSystem(const QString& command);
    // A "Sysm"/"SULs" packet holding one "Unit" child per unit.
    void SendUnitList(const QList<Unit>& list);
    static CXMLRef UnitListDocument(const QList<Unit>& list);
    // A remote query "Vemo"/"QSQr" to the unit; returns its packet id.
    quint32 SendQuery(double unitID, const CXMLRef& request);

    // ---- faults ----
    // Closes the current connection from the host's side.
    void Drop();
    // Leaves what the program sends unread from now on, as a host that hangs
    // does: the bytes pile up in the socket buffers and then in the program.
    void StopReading();
    // Stops accepting connections (they are refused), or starts again on
    // the same port.
    void StopListening();
    bool Listen();

private:
    void onConnection();
    void onData();
    void handle(const std::shared_ptr<cTargetCommand>& packet);

    QTcpServer mServer;
    QPointer<QTcpSocket> mClient;
    PacketFramer mFramer;
    bool mGreeted = false;
    bool mReading = true;
    int mConnections = 0;
    quint16 mPort = 0;
    quint32 mNextPacketID = 1000;
};
