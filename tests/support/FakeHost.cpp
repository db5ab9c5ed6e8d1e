/*
 * Plays the host's side of the link over one loopback socket, driven by Qt signals. A new
 * connection resets the reading state. Incoming bytes pass first through the greeting, then
 * through the framer, and each whole packet is recorded before it is answered. Replies and the
 * packets a test sends leave through SendRaw, and those built here share one counter for their
 * ids. Nothing advances until the event loop runs, so a test has to turn it before looking at what
 * arrived.
 */
#include "FakeHost.h"

#include <QHostAddress>

FakeHost::FakeHost(Handshake h) : handshake(h)
{
    QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] { onConnection(); });
    Listen();
}

FakeHost::~FakeHost()
{
    // Disconnecting first keeps the abort from calling back into onData while the object is being
    // torn down. The socket goes before the server that is its parent.
    if (mClient) {
        mClient->disconnect();
        mClient->abort();
        delete mClient.data();
    }
    mServer.close();
}

quint16 FakeHost::Port() const
{
    return mPort;
}

bool FakeHost::Listen()
{
    if (mServer.isListening())
        return true;
    // mPort is 0 the first time, so the system picks a free port. That port is kept, and a later
    // call after StopListening binds the same one again.
    const bool ok = mServer.listen(QHostAddress::LocalHost, mPort);
    if (ok)
        mPort = mServer.serverPort();
    return ok;
}

void FakeHost::StopListening()
{
    // Closes only the listening socket; a connection already accepted stays up.
    mServer.close();
}

bool FakeHost::Connected() const
{
    return mClient && mClient->state() == QAbstractSocket::ConnectedState;
}

void FakeHost::onConnection()
{
    while (QTcpSocket* next = mServer.nextPendingConnection()) {
        // One program at a time: a new connection replaces the old one.
        if (mClient) {
            mClient->disconnect();
            mClient->abort();
            // Deleted later, since events for the old socket may still be under way.
            mClient->deleteLater();
        }
        mClient = next;
        ++mConnections;
        mGreeted = false;
        // Undoes an earlier StopReading, and the framer is cleared below so that half a packet
        // from the old connection can't prefix the new stream. The received packets are kept
        // across connections.
        mReading = true;
        greeting.clear();
        mFramer.Clear();
        QObject::connect(next, &QTcpSocket::readyRead, next, [this] { onData(); });
    }
}

void FakeHost::StopReading()
{
    mReading = false;
    // Qt reads into its own buffer until this size; past it the kernel's
    // buffers fill and the sender has to hold what it writes.
    if (mClient)
        mClient->setReadBufferSize(1);
}

void FakeHost::onData()
{
    if (!mClient || !mReading)
        return;
    QByteArray bytes = mClient->readAll();
    if (!mGreeted) {
        // The greeting ends at the first carriage return and may come in pieces. With "ab" and
        // then "c\rXY", greeting becomes "abc\r" and XY goes on to the framer.
        const qsizetype cr = bytes.indexOf('\r');
        if (cr < 0) {
            greeting += bytes;
            return;
        }
        greeting += bytes.left(cr + 1);
        bytes = bytes.mid(cr + 1);
        mGreeted = true;
        if (handshake == Handshake::Ready)
            SendSystem(QStringLiteral("Asys"));
        else if (handshake == Handshake::Password)
            SendSystem(QStringLiteral("Apas"));
    }
    mFramer.Append(bytes);
    // One read can bring several packets or only part of one, so packets are taken until the
    // framer yields no more.
    for (;;) {
        QByteArray raw;
        quint32 bad = 0;
        const PacketFramer::Step step = mFramer.Next(raw, bad);
        if (step != PacketFramer::Step::Packet)
            break;
        auto packet = std::make_shared<cTargetCommand>();
        packet->ParseFromRawCommand(raw);
        received.push_back(packet);
        handle(packet);
    }
}

void FakeHost::handle(const std::shared_ptr<cTargetCommand>& packet)
{
    if (!cTargetCommand::SameCode(packet->TargetClassType, QStringLiteral("Sysm")))
        return;
    if (cTargetCommand::SameCode(packet->Command, QStringLiteral("Spas"))) {
        const TargetCommandData data = packet->GetData();
        const QString* given = std::get_if<QString>(&data);
        // A wrong password gets no reply at all.
        if (given && *given == password)
            SendSystem(QStringLiteral("PsOK"));
    } else if (cTargetCommand::SameCode(packet->Command, QStringLiteral("RULs")) && answerUnitRequests) {
        SendUnitList(units);
    }
}

int FakeHost::Count(const QString& targetClass, const QString& command) const
{
    int n = 0;
    for (const auto& p : received)
        n += cTargetCommand::SameCode(p->TargetClassType, targetClass) && cTargetCommand::SameCode(p->Command, command);
    return n;
}

std::shared_ptr<cTargetCommand> FakeHost::Last(const QString& targetClass, const QString& command) const
{
    // Searches from the newest packet back; null when none matches.
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (cTargetCommand::SameCode((*it)->TargetClassType, targetClass) &&
            cTargetCommand::SameCode((*it)->Command, command))
            return *it;
    return nullptr;
}

QStringList FakeHost::LogLines() const
{
    QStringList lines;
    for (const auto& p : received) {
        // Matches on the command alone, whatever the target class, and skips payloads that aren't
        // text.
        if (cTargetCommand::SameCode(p->Command, QStringLiteral("WLog"))) {
            const TargetCommandData data = p->GetData();
            if (const QString* text = std::get_if<QString>(&data))
                lines << *text;
        }
    }
    return lines;
}

void FakeHost::SendRaw(const QByteArray& bytes)
{
    // Without a client the bytes are dropped silently, though a packet built for them has still
    // used up its id.
    if (mClient) {
        mClient->write(bytes);
        mClient->flush();
    }
}

void FakeHost::Send(cTargetCommand& packet)
{
    SendRaw(packet.MakeRawCommandString());
}

void FakeHost::SendSystem(const QString& command)
{
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Sysm");
    packet.Command = command;
    packet.PacketID = mNextPacketID++;
    packet.SenderClassType = QStringLiteral("Qstr");
    packet.SenderClassID = 1;
    Send(packet);
}

CXMLRef FakeHost::UnitListDocument(const QList<Unit>& list)
{
    auto root = std::make_shared<CXML>();
    root->Name = QStringLiteral("UnitList");
    for (const Unit& u : list) {
        auto doc = std::make_shared<CXML>();
        doc->Name = QStringLiteral("Unit");
        doc->SetDoubleValue(QStringLiteral("UniqueID"), u.id);
        doc->SetStringValue(QStringLiteral("Name"), u.name);
        // Tests presence, not the number: a value of 0 is written, an unset one leaves the key
        // out.
        if (u.value)
            doc->SetDoubleValue(QStringLiteral("Value"), *u.value);
        if (!u.lastActivity.isEmpty())
            doc->SetStringValue(QStringLiteral("LastActivity"), u.lastActivity);
        if (u.targetID)
            doc->SetDoubleValue(QStringLiteral("TargetID"), *u.targetID);
        if (!u.targetName.isEmpty())
            doc->SetStringValue(QStringLiteral("TargetName"), u.targetName);
        root->InsertContainer(doc);
    }
    return root;
}

void FakeHost::SendUnitList(const QList<Unit>& list)
{
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Sysm");
    packet.Command = QStringLiteral("SULs");
    packet.PacketID = mNextPacketID++;
    packet.SetDataFromPlist(UnitListDocument(list));
    Send(packet);
}

quint32 FakeHost::SendQuery(double unitID, const CXMLRef& request)
{
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Vemo");
    packet.Command = QStringLiteral("QSQr");
    packet.TargetClassID = unitID;
    packet.SenderClassType = QStringLiteral("Clnt");
    packet.SenderClassID = 77;
    packet.PacketID = mNextPacketID++;
    packet.keyedData = request;
    Send(packet);
    // Lets the test match a reply to this query. If "Asys" took 1000 and nothing else was sent,
    // the first query returns 1001.
    return quint32(packet.PacketID);
}

void FakeHost::Drop()
{
    if (mClient) {
        mClient->disconnectFromHost();
        // Ends the connection at once, discarding unsent bytes. mClient still points to the
        // socket, which is why Connected also checks its state.
        mClient->abort();
    }
}
