#include "hostlink/QuenstarTargetModule.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "hostlink/GraphRequests.h"
#include "hostlink/QSDispatcher.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace QuenstarTargetModule {

namespace {

const QString kDefaultAddress = QStringLiteral("127.0.0.1");
constexpr qint64 kDefaultPort = 52301;
// What the socket takes from the system while reading is held.
constexpr qint64 kHeldReadBytes = qint64(64) * 1024;

// A socket replaced while one of its own handlers may still be on the stack
// (a handler that restarts the link) lives until that code has returned.
void retire(std::unique_ptr<cQuenstarSocket> socket)
{
    std::shared_ptr<cQuenstarSocket> held(std::move(socket));
    if (!CallOnMainThread([held] {}))
        held.reset();
}

}  // namespace

// ---- the socket ----

cQuenstarSocket::cQuenstarSocket(QuenstarLink& link, quint64 generation)
    : Generation(generation), mLink(link), mSocket(new QTcpSocket())
{
    QObject::connect(mSocket, &QTcpSocket::connected, mSocket, [this] { Event_Connected(); });
    QObject::connect(mSocket, &QTcpSocket::readyRead, mSocket, [this] { Event_DataAvailable(); });
    QObject::connect(mSocket, &QTcpSocket::errorOccurred, mSocket,
                     [this](QAbstractSocket::SocketError) { Event_Error(); });
}

cQuenstarSocket::~cQuenstarSocket()
{
    mSocket->disconnect();
    mSocket->abort();
    mSocket->deleteLater();
}

void cQuenstarSocket::Connect(const QString& address, quint16 port)
{
    mSocket->connectToHost(address, port);
}

void cQuenstarSocket::Disconnect()
{
    ConnectionState = kClosed;
    MyPingTimer.reset();
    Close();
}

void cQuenstarSocket::Close()
{
    // Events of a socket the program closed itself are of no interest.
    mSocket->disconnect();
    mSocket->abort();
}

bool cQuenstarSocket::IsConnected() const
{
    return mSocket->state() == QAbstractSocket::ConnectedState;
}

bool cQuenstarSocket::Write(const QByteArray& bytes)
{
    if (!IsConnected())
        return false;
    // A lone packet larger than the bound goes out when nothing waits: the
    // bound is on what the host leaves unread, not on one packet.
    const qint64 waiting = mSocket->bytesToWrite();
    if (waiting > 0 && waiting + bytes.size() > mLink.limits.maxOutgoingBytes) {
        notReading(waiting, bytes.size());
        return false;
    }
    return mSocket->write(bytes) == bytes.size();
}

void cQuenstarSocket::notReading(qint64 waiting, qint64 more)
{
    // Closed before the line is logged: logging sends the line to the host,
    // through this very write.
    Close();
    Globals::WriteLog(QStringLiteral("the Quenstar host reads nothing: %1 bytes wait to be written and %2 more would "
                                     "pass the bound of %3; closing the connection")
                          .arg(waiting)
                          .arg(more)
                          .arg(mLink.limits.maxOutgoingBytes),
                      Globals::kOrdinary);
    mLink.connectionLost();
}

void cQuenstarSocket::Poll()
{
    if (IsConnected())
        mSocket->flush();
}

void cQuenstarSocket::Event_Connected()
{
    // The greeting is the one write made outside the write lock: nothing
    // else can be sent before the connection exists.
    mSocket->write(RawTargetCommand::Greeting());
    ConnectionState = kConnected;
    MyPingTimer = std::make_unique<MainTimer>();
    QuenstarLink& link = mLink;
    MyPingTimer->Start(link.timings.pingMs, MainTimer::Mode::Periodic, [l = &link] { l->QSSendPing(); });
    link.stopReconnectTimer();
    link.initialConnection = true;
}

void cQuenstarSocket::Event_DataAvailable()
{
    // One ping follows a silence of pingMs; none after it until data come.
    QuenstarLink& link = mLink;
    if (MyPingTimer)
        MyPingTimer->Start(link.timings.pingMs, MainTimer::Mode::SingleShot, [l = &link] { l->QSSendPing(); });
    // Behind a list in turns the bytes wait where they are (HoldReading).
    if (link.ApplyingInTurns())
        return;
    readAndDispatch();
}

void cQuenstarSocket::readAndDispatch()
{
    const QByteArray bytes = mSocket->readAll();
    TotalReceivedBytes += double(bytes.size());
    buffer.Append(bytes);
    DispatchBuffered();
}

void cQuenstarSocket::HoldReading()
{
    mSocket->setReadBufferSize(kHeldReadBytes);
}

void cQuenstarSocket::ResumeReading()
{
    mSocket->setReadBufferSize(0);
    readAndDispatch();
}

void cQuenstarSocket::DispatchBuffered()
{
    QuenstarLink& link = mLink;
    const quint64 generation = Generation;
    const auto stillCurrent = [&link, generation] {
        return link.QuenstarSocket && link.QuenstarSocket->Generation == generation;
    };
    // Packets stay in order: those behind a unit list still being applied
    // wait for its end.
    while (!link.ApplyingInTurns()) {
        QByteArray raw;
        quint32 length = 0;
        const PacketFramer::Step step = buffer.Next(raw, length);
        if (step == PacketFramer::Step::NeedMore)
            return;
        if (step == PacketFramer::Step::BadLength) {
            badLength(length);
            return;
        }
        handlePacket(raw);
        YieldToNextThread();
        // A handler may have restarted or stopped the link; the packets left
        // belong to a connection that no longer exists.
        if (!stillCurrent())
            return;
    }
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

namespace {

// A packet of more than this many bytes (as received, or inflated) leaves
// megabytes of small freed blocks behind; they go back to the system at
// once instead of staying with the process.
constexpr qint64 kReturnMemoryAfterBytes = 1 << 20;

class ReturnMemoryAfterLargePacket {
public:
    explicit ReturnMemoryAfterLargePacket(qint64 rawSize) : mLargest(rawSize) {}
    ~ReturnMemoryAfterLargePacket()
    {
        if (mLargest > kReturnMemoryAfterBytes)
            ReturnFreedMemory();
    }
    void see(const cTargetCommand& packet)
    {
        if (packet.TheData)
            mLargest = std::max(mLargest, packet.TheData->Size());
    }

private:
    qint64 mLargest;
};

}  // namespace

void cQuenstarSocket::handlePacket(const QByteArray& raw)
{
    // Declared before the packet, so that it runs after the packet is gone.
    ReturnMemoryAfterLargePacket returnMemory(raw.size());
    cTargetCommand packet;
    const auto refused = [&packet](const std::exception& error) {
        Globals::WriteLog(QStringLiteral("refused a Quenstar target packet ") + packet.TargetClassType + "/" +
                              packet.Command + QStringLiteral(": ") + QString::fromUtf8(error.what()),
                          Globals::kOrdinary);
    };
    try {
        packet.ParseFromRawCommand(raw);
    } catch (const TargetCommandLimitError& error) {
        refused(error);
        return;
    } catch (const std::exception& error) {
        // A packet that cannot be decoded is dropped on its own; the framing
        // is intact, so the packets after it are still good.
        Globals::WriteLog(QStringLiteral("dropped a Quenstar target packet that could not be decoded: ") +
                              QString::fromUtf8(error.what()),
                          Globals::kOrdinary);
        return;
    }
    returnMemory.see(packet);
    try {
        mLink.HandleIncomingCommand(packet);
    } catch (const TargetCommandLimitError& error) {
        // Refused by its size when a handler decoded it: nothing of it
        // was applied, and one line says so.
        refused(error);
        return;
    } catch (const std::exception& error) {
        // One failing handler must not hold back the packets behind it.
        Globals::describeException(error, QStringLiteral("HandleIncomingCommand ") + packet.TargetClassType + "/" +
                                              packet.Command);
        return;
    } catch (...) {
        Globals::describeException(std::current_exception(), QStringLiteral("HandleIncomingCommand ") +
                                                                 packet.TargetClassType + "/" + packet.Command);
        return;
    }
    LastReceived = DateValue::Now();
    ++InCount;
}

void cQuenstarSocket::badLength(quint32 length)
{
    // The field is a signed 32-bit number on the wire: all ones is -1.
    Globals::WriteLog(QStringLiteral("bad Quenstar target packet length of ") + QString::number(qint32(length)) +
                          QStringLiteral(" clearing buffer of suspect data."),
                      Globals::kOrdinary);
    buffer.Clear();
    Close();
    // Closing raises no error event, so nothing else would bring the link
    // back: reconnect as after any lost connection.
    mLink.connectionLost();
}

void cQuenstarSocket::Event_Error()
{
    if (ConnectionState != kClosed) {
        mLink.connectionLost();
    } else {
        MyPingTimer.reset();
        mLink.stopReconnectTimer();
    }
}

void QuenShowStatus(const QString& message)
{
    try {
        Globals::WriteLog(message, Globals::kOrdinary);
    } catch (...) {}
}

}  // namespace QuenstarTargetModule

// ---- the link: starting and stopping ----

QuenstarLink::QuenstarLink(IndexSupport& catalogue, HostLinkGraphs::GraphRequests* graphs)
    : catalogue(catalogue), state(catalogue.state()), graphRequests(graphs), mAlive(std::make_unique<QObject>())
{}

QuenstarLink::~QuenstarLink()
{
    DisconnectFromProgram();
    stopReconnectTimer();
    dropTurns();
    retireSocket();
}

void QuenstarLink::ApplyInTurns(std::unique_ptr<QSSupport::UnitListWork> work)
{
    // The link stopped, started again or was lost during the first turn:
    // the rest belongs to a connection that has gone. Destroying the list
    // saves what it made.
    if (work->Stale())
        return;
    mInTurns = std::move(work);
    mInTurnsGeneration = QuenstarSocket ? QuenstarSocket->Generation : 0;
    if (QuenstarSocket)
        QuenstarSocket->HoldReading();
    // A zero timer: the events that wait (timers, sockets, scripts) are
    // served before the next turn.
    QTimer::singleShot(0, mAlive.get(), [this] { nextTurn(); });
}

void QuenstarLink::nextTurn()
{
    if (!mInTurns)
        return;
    bool done = true;
    // Whatever the turn sets off must not delete the list under it; a drop
    // asked for meanwhile takes effect once the turn is over.
    mTurnRunning = true;
    try {
        done = mInTurns->RunTurn();
    } catch (const std::exception& error) {
        // As for any packet whose handler fails: logged, and the packets
        // behind it go on.
        Globals::describeException(error, QStringLiteral("HandleIncomingCommand Sysm/SULs"));
    } catch (...) {
        Globals::describeException(std::current_exception(), QStringLiteral("HandleIncomingCommand Sysm/SULs"));
    }
    mTurnRunning = false;
    if (mDropAfterTurn) {
        mDropAfterTurn = false;
        mInTurns.reset();
        return;
    }
    if (!done) {
        QTimer::singleShot(0, mAlive.get(), [this] { nextTurn(); });
        return;
    }
    mInTurns.reset();
    // A list long enough for turns left megabytes of small freed blocks.
    QuenstarTargetModule::ReturnFreedMemory();
    if (QuenstarSocket && QuenstarSocket->Generation == mInTurnsGeneration)
        QuenstarSocket->ResumeReading();
}

void QuenstarLink::dropTurns()
{
    ++mDrops;
    if (mTurnRunning)
        mDropAfterTurn = true;
    else
        mInTurns.reset();
}

void QuenstarLink::retireSocket()
{
    if (QuenstarSocket) {
        QuenstarSocket->Close();
        QuenstarSocket->MyPingTimer.reset();
        QuenstarTargetModule::retire(std::move(QuenstarSocket));
    }
}

void QuenstarLink::stopReconnectTimer()
{
    mReconnectTimer.reset();
}

void QuenstarLink::connectionEnded()
{
    if (graphRequests)
        graphRequests->HostConnectionEnded();
}

void QuenstarLink::connectionLost()
{
    // No unit counts as present in the host any more, and a new attempt
    // follows. The rest of a list in turns must not mark its units present
    // again, nor make the dead connection ready.
    dropTurns();
    connectionEnded();
    ScheduleReconnect();
    if (catalogue.gUnitIndexByID)
        catalogue.ClearAllIsInQuenstarFlags();
    catalogue.events().RaiseUnitListRedraw();
}

void QuenstarLink::ScheduleReconnect()
{
    mReconnectTimer = std::make_unique<MainTimer>();
    mReconnectTimer->Start(timings.reconnectMs, MainTimer::Mode::SingleShot, [this] { QuenStartTarget(); });
}

bool QuenstarLink::ReconnectPending() const
{
    return mReconnectTimer && mReconnectTimer->IsArmed();
}

void QuenstarLink::QuenStartTarget()
{
    // The rest of a list in turns belongs to the connection that goes; the
    // next one brings its own list.
    dropTurns();
    ConnectionReady = false;
    if (QuenstarSocket) {
        connectionEnded();
        QuenstarSocket->Disconnect();
        QuenstarSocket->MyPingTimer.reset();
        stopReconnectTimer();
        QuenstarTargetModule::retire(std::move(QuenstarSocket));
    }
    QuenstarSocket = std::make_unique<QuenstarTargetModule::cQuenstarSocket>(*this, mNextGeneration++);

    using QuenstarTargetModule::kDefaultAddress;
    using QuenstarTargetModule::kDefaultPort;
    QString address = kDefaultAddress;
    qint64 port = kDefaultPort;
    if (const CXMLRef& preferences = state.PrefRoot) {
        address = preferences->GetStringValue(QStringLiteral("QSAddress"), kDefaultAddress);
        port = preferences->GetIntegerValue(QStringLiteral("QSPort"), kDefaultPort);
    }
    QuenstarSocket->ConnectionState = QuenstarTargetModule::kConnecting;
    ScheduleReconnect();
    // An attempt without an outcome is abandoned when the reconnect timer
    // fires and starts the link anew.
    QuenstarSocket->Connect(address, quint16(port));
}

void QuenstarLink::QuenStopTarget()
{
    // At quit: a pending reconnection would connect again and store values
    // while the data are being committed.
    stopReconnectTimer();
    // The socket goes whatever else of the stop fails: left open, its
    // packets would be applied after the commit.
    try {
        dropTurns();
        connectionEnded();
    } catch (...) {
        retireSocket();
        throw;
    }
    retireSocket();
}
