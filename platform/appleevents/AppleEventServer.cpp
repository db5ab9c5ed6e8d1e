#include "platform/appleevents/AppleEventServer.h"

#include "platform/Baton.h"
#include "platform/RuntimeFolder.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/ScriptArgumentError.h"
#include "platform/cThread.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether a program accepts connections at the socket path now. A stale
// socket file refuses at once; a non-blocking connect never waits.
bool someoneListens(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    if (native.size() >= qsizetype(sizeof(addr.sun_path)))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    const int err = errno;
    ::close(fd);
    return rc == 0 || err == EAGAIN || err == EINPROGRESS;
}

// Whether the client at the other end has closed its connection: it can
// take no answer. A client that only stopped sending is still there.
bool peerGone(qintptr fd)
{
    pollfd state{int(fd), POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL));
}

QByteArray failureAnswer(const QString& message)
{
    AEWireFormat::Answer answer;
    answer.status = AEWireFormat::Status::Failed;
    answer.message = message;
    return AEWireFormat::EncodeAnswer(answer);
}

}  // namespace

struct AppleEventServer::Workers {
    std::mutex lock;
    std::condition_variable allDone;
    int running = 0;
};

AppleEventServer::AppleEventServer(Handler handler, QObject* parent)
    : QObject(parent), mHandler(std::move(handler)), mWorkers(std::make_shared<Workers>())
{
    mClock.start();
}

AppleEventServer::~AppleEventServer()
{
    Close();
    for (const Client& client : std::as_const(mClients))
        if (client.gone)
            *client.gone = true;
    mWaitingWork.clear();
    {
        // The workers never take the baton; answers they finish now are
        // posted to this object and go with it.
        BatonRelease released;
        std::unique_lock<std::mutex> hold(mWorkers->lock);
        mWorkers->allDone.wait(hold, [this] { return mWorkers->running == 0; });
    }
    const QList<QLocalSocket*> sockets = mClients.keys();
    mClients.clear();
    for (QLocalSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

int AppleEventServer::RepliesMadeAtOnce()
{
    return std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 1, kMaxRepliesInWork);
}

void AppleEventServer::startWork(std::function<void()> work)
{
    if (mMaking >= RepliesMadeAtOnce()) {
        mWaitingWork.push_back(std::move(work));
        return;
    }
    ++mMaking;
    {
        const std::lock_guard<std::mutex> hold(mWorkers->lock);
        ++mWorkers->running;
    }
    // Qt's shared pool, not one of our own: Qt spreads a large picture's
    // scaling and conversion over every thread of that pool unless it is
    // asked from one of them. Spread, two answers in work kept ten threads
    // busy, and the scheduler shares the program's processor time among
    // its busy threads: the main thread, woken by a timer, waited for a
    // processor for a few hundred milliseconds at a time on a loaded
    // machine. Made on the pool, each answer keeps one thread busy.
    QThreadPool::globalInstance()->start([workers = mWorkers, work = std::move(work)]() mutable {
        work();
        work = nullptr;  // what it held (a picture, an answer) goes first
        const std::lock_guard<std::mutex> hold(workers->lock);
        if (--workers->running == 0)
            workers->allDone.notify_all();
    });
}

void AppleEventServer::doneWithWork()
{
    --mMaking;
    if (mWaitingWork.empty())
        return;
    std::function<void()> next = std::move(mWaitingWork.front());
    mWaitingWork.pop_front();
    startWork(std::move(next));
}

void AppleEventServer::log(const QString& line) const
{
    if (mLog)
        mLog(line);
}

QString AppleEventServer::RuntimeFolder(QString* why)
{
    return ::RuntimeFolder(why);
}

QString AppleEventServer::DefaultSocketPath(QString* why)
{
    const QString folder = RuntimeFolder(why);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kSocketName;
}

QString AppleEventServer::Listen(const QString& socketPath)
{
    Close();
    if (socketPath.isEmpty())
        return QStringLiteral("no socket path");
    mServer = new QLocalServer(this);
    mServer->setMaxPendingConnections(kMaxConnections);
    // Room for a burst of connections: every one waiting is taken at each
    // loop turn (onNewConnection), so a script's connect is not left
    // retrying behind connects that block in a full queue.
    mServer->setListenBacklogSize(kListenBacklog);
    bool ok = mServer->listen(socketPath);
    if (!ok && mServer->serverError() == QAbstractSocket::AddressInUseError) {
        if (someoneListens(socketPath)) {
            delete mServer;
            mServer = nullptr;
            return QStringLiteral("another program already answers at %1").arg(socketPath);
        }
        QLocalServer::removeServer(socketPath);
        ok = mServer->listen(socketPath);
    }
    if (!ok) {
        const QString reason = mServer->errorString();
        delete mServer;
        mServer = nullptr;
        return QStringLiteral("cannot listen at %1: %2").arg(socketPath, reason);
    }
    mPath = mServer->fullServerName();
    // Read and write for the user only, whatever the umask left.
    if (::chmod(QFile::encodeName(mPath).constData(), 0600) != 0) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        Close();
        return QStringLiteral("cannot restrict %1 to its user: %2").arg(socketPath, reason);
    }
    connect(mServer, &QLocalServer::newConnection, this, &AppleEventServer::onNewConnection);
    return QString();
}

void AppleEventServer::Close()
{
    if (!mServer)
        return;
    mServer->close();  // removes the socket file
    delete mServer;
    mServer = nullptr;
    mPath.clear();
}

bool AppleEventServer::IsListening() const
{
    return mServer && mServer->isListening();
}

void AppleEventServer::onNewConnection()
{
    // A connection is taken only when the table has a place for it or a
    // client that may give up its place: one that has not had its chance
    // to send waits in the listen queue (its request, once sent, waits in
    // the kernel) rather than pushing out a script that just connected.
    // The server object takes one connection a loop turn and holds it
    // until asked; every other connection waiting is taken here at once,
    // so under a burst a script's connect is not left retrying behind
    // connects that block in a full queue.
    ++mAcceptTurn;
    while (mServer && mServer->hasPendingConnections()) {
        if (!haveRoom())
            return retryAcceptSoon();
        accept(mServer->nextPendingConnection());
    }
    const int listener = mServer ? int(mServer->socketDescriptor()) : -1;
    while (listener >= 0 && mServer) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN))
            return;
        if (!haveRoom())
            return retryAcceptSoon();
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Closed while it waited in the queue: nobody to answer.
        if (peerGone(fd)) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            delete socket;
            continue;
        }
        accept(socket);
    }
}

bool AppleEventServer::haveRoom()
{
    if (mClients.size() < kMaxConnections)
        return true;
    // Clients that have closed give up their places first, before the loop
    // gets round to telling this server so.
    const QList<QLocalSocket*> sockets = mClients.keys();
    for (QLocalSocket* socket : sockets) {
        const auto it = mClients.constFind(socket);
        if (it != mClients.constEnd() && !it->busy && peerGone(socket->socketDescriptor()))
            forget(socket);
    }
    return mClients.size() < kMaxConnections || makeRoom();
}

void AppleEventServer::forget(QLocalSocket* socket)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end())
        return;
    if (it->gone)
        *it->gone = true;
    mClients.erase(it);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void AppleEventServer::retryAcceptSoon()
{
    if (!mAcceptRetry) {
        mAcceptRetry = new QTimer(this);
        mAcceptRetry->setSingleShot(true);
        connect(mAcceptRetry, &QTimer::timeout, this, &AppleEventServer::onNewConnection);
    }
    if (!mAcceptRetry->isActive())
        mAcceptRetry->start(kAcceptRetryMs);
}

void AppleEventServer::accept(QLocalSocket* socket)
{
    // Owned by the server object until it ends; destroyed with it.
    socket->setParent(this);
    Client& client = mClients[socket];
    client.serial = ++mNextSerial;
    client.acceptTurn = mAcceptTurn;
    client.lastActivity = mClock.elapsed();
    client.timer = new QTimer(socket);
    client.timer->setSingleShot(true);
    connect(client.timer, &QTimer::timeout, this, [this, socket] {
        const auto it = mClients.constFind(socket);
        if (it == mClients.constEnd())
            return;
        if (it->answered)
            drop(socket, QStringLiteral("its answer went unread for %1 seconds (%2 of %3 bytes left)")
                             .arg(kReplyTimeoutMs / 1000)
                             .arg(socket->bytesToWrite() + it->unsent.size() - it->unsentAt)
                             .arg(it->answerBytes));
        else
            drop(socket, QStringLiteral("it sent no whole request within %1 seconds").arg(kRequestTimeoutMs / 1000));
    });
    client.timer->start(kRequestTimeoutMs);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        const auto it = mClients.find(socket);
        if (it != mClients.end()) {
            if (it->gone)
                *it->gone = true;
            mClients.erase(it);
        }
        socket->deleteLater();
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { mClients.remove(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] { onBytesWritten(socket); });
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
}

bool AppleEventServer::makeRoom()
{
    // Idle clients go first, the longest idle first; then those that do not
    // read their answers, the longest waiting first; a client still sending
    // its request goes last. A whole request keeps its place until it is
    // worked on. A client counts as idle only when nothing of its request
    // has come, not even into the socket, and it has had its chance to
    // send: a script accepted in a burst of connections has sent, or is
    // about to send, its request before this server reads it, and must not
    // lose its place to the burst.
    QLocalSocket* victim[3] = {nullptr, nullptr, nullptr};  // idle, unread, sending
    qint64 since[3] = {0, 0, 0};
    const qint64 now = mClock.elapsed();
    for (auto it = mClients.cbegin(); it != mClients.cend(); ++it) {
        if (it->busy || it->waitingEvent)
            continue;
        int kind = 1;
        if (!it->answered) {
            int waiting = 0;
            if (::ioctl(int(it.key()->socketDescriptor()), FIONREAD, &waiting) != 0)
                waiting = 0;
            // What a client has sent and this server not yet read is read
            // at the next turn.
            if (it.key()->bytesAvailable() > 0 || waiting > 0)
                continue;
            kind = it->request.isEmpty() ? 0 : 2;
            // A script's client connects and then sends; on a busy machine
            // it may not have run in between.
            if (kind == 0 && (it->acceptTurn == mAcceptTurn || now - it->lastActivity < kIdleGraceMs))
                continue;
        }
        if (!victim[kind] || it->lastActivity < since[kind]) {
            victim[kind] = it.key();
            since[kind] = it->lastActivity;
        }
    }
    static const char* const what[3] = {"had been idle", "had not read its answer", "had not finished its request"};
    for (int kind = 0; kind < 3; ++kind) {
        if (!victim[kind])
            continue;
        drop(victim[kind], QStringLiteral("the %1 script clients were all taken and it %2 for %3 ms")
                               .arg(kMaxConnections)
                               .arg(QLatin1String(what[kind]))
                               .arg(mClock.elapsed() - since[kind]));
        return true;
    }
    return false;
}

qint64 AppleEventServer::heldBy(QLocalSocket* socket, const Client& client) const
{
    return client.request.size() + client.waitingBytes + client.bytesInWork +
           (client.answered ? socket->bytesToWrite() + client.unsent.size() - client.unsentAt : 0);
}

qint64 AppleEventServer::HeldBytes() const
{
    qint64 held = 0;
    for (auto it = mClients.cbegin(); it != mClients.cend(); ++it)
        held += heldBy(it.key(), *it);
    return held;
}

void AppleEventServer::makeRoomFor(qint64 bytes, QLocalSocket* keep)
{
    qint64 held = HeldBytes();
    while (held + bytes > kMaxHeldBytes) {
        QLocalSocket* victim = nullptr;
        qint64 since = 0;
        qint64 victimHeld = 0;
        for (auto it = mClients.cbegin(); it != mClients.cend(); ++it) {
            const qint64 h = heldBy(it.key(), *it);
            if (it.key() == keep || it->busy || h == 0)
                continue;
            if (!victim || it->lastActivity < since) {
                victim = it.key();
                since = it->lastActivity;
                victimHeld = h;
            }
        }
        if (!victim)
            return;
        drop(victim, QStringLiteral("the script clients held %1 bytes, the most they may, and it had %2 bytes "
                                    "waiting with no progress for %3 ms")
                         .arg(held)
                         .arg(victimHeld)
                         .arg(mClock.elapsed() - since));
        held -= victimHeld;
    }
}

void AppleEventServer::drop(QLocalSocket* socket, const QString& why)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end())
        return;
    if (it->gone)
        *it->gone = true;
    mClients.erase(it);
    log(QStringLiteral("dropped a script client: ") + why);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void AppleEventServer::onBytesWritten(QLocalSocket* socket)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end() || !it->answered)
        return;
    // The client reads: its time to read the rest starts again.
    it->lastActivity = mClock.elapsed();
    it->timer->start(kReplyTimeoutMs);
    if (!it->unsent.isEmpty())
        handOver(socket);
}

void AppleEventServer::onReadyRead(QLocalSocket* socket)
{
    auto it = mClients.find(socket);
    if (it == mClients.end() || it->answered || it->busy || it->waitingEvent) {
        socket->readAll();  // one request per connection; the rest is ignored
        return;
    }
    it->lastActivity = mClock.elapsed();
    // What comes in counts against the bytes all clients may hold; the
    // room is made before it is taken in.
    const qint64 incoming = socket->bytesAvailable();
    if (HeldBytes() + incoming > kMaxHeldBytes) {
        makeRoomFor(incoming, socket);
        it = mClients.find(socket);
        if (it == mClients.end())
            return;
    }
    QByteArray& buffer = it->request;
    buffer += socket->readAll();
    const std::optional<quint32> length = AEWireFormat::FrameLength(buffer);
    if (length && *length > AEWireFormat::kMaxRequestBytes) {
        buffer = QByteArray();
        deliver(socket, it->serial,
                failureAnswer(QStringLiteral("the request of %1 bytes is larger than the %2 bytes allowed")
                                  .arg(*length)
                                  .arg(AEWireFormat::kMaxRequestBytes)));
        return;
    }
    if (!length || buffer.size() < AEWireFormat::kFrameHeaderSize + qsizetype(*length))
        return;
    const QByteArray body = buffer.mid(AEWireFormat::kFrameHeaderSize, *length);
    buffer = QByteArray();

    std::shared_ptr<AppleEvent> event;
    try {
        event = std::make_shared<AppleEvent>(AEWireFormat::DecodeRequest(body));
    } catch (const AEWireFormat::FormatError& e) {
        deliver(socket, it->serial, failureAnswer(QStringLiteral("malformed request: ") + QString::fromUtf8(e.what())));
        return;
    }
    // The request waits for its turn; the loop reads the other clients
    // meanwhile.
    it->waitingEvent = std::move(event);
    it->waitingBytes = body.size();
    it->readySerial = ++mNextReady;
    it->lastActivity = mClock.elapsed();
    it->timer->stop();
    scheduleWork();
}

void AppleEventServer::scheduleWork()
{
    if (mWorkScheduled)
        return;
    mWorkScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mWorkScheduled = false;
            workNext();
        },
        Qt::QueuedConnection);
}

void AppleEventServer::workNext()
{
    // The request that came last is worked on first, one a loop turn. A
    // script that asks and waits for its answer is then served at once
    // however many requests wait; a burst of requests from clients that
    // never read is worked on only while nothing newer comes, and those
    // clients mostly give up, or are closed, before their answers are made
    // only to be thrown away. No request waits longer than kLongestWaitMs
    // while newer ones come: the oldest of those goes first.
    QLocalSocket* newest = nullptr;
    QLocalSocket* oldest = nullptr;
    quint64 newestSerial = 0;
    quint64 oldestSerial = 0;
    for (auto it = mClients.cbegin(); it != mClients.cend(); ++it) {
        if (!it->waitingEvent || it->busy)
            continue;
        if (it->readySerial > newestSerial) {
            newest = it.key();
            newestSerial = it->readySerial;
        }
        if (!oldest || it->readySerial < oldestSerial) {
            oldest = it.key();
            oldestSerial = it->readySerial;
        }
    }
    if (!newest)
        return;
    if (mClock.elapsed() - mClients.value(oldest).lastActivity >= kLongestWaitMs)
        newest = oldest;
    scheduleWork();
    // A client that has closed while its request waited takes no answer:
    // its work is not done.
    if (peerGone(newest->socketDescriptor()))
        return forget(newest);
    const auto it = mClients.find(newest);
    auto event = std::make_unique<AppleEvent>(std::move(*it->waitingEvent));
    it->waitingEvent.reset();
    it->waitingBytes = 0;
    handle(newest, std::move(event));
}

void AppleEventServer::handle(QLocalSocket* socket, std::unique_ptr<AppleEvent> event)
{
    auto it = mClients.find(socket);
    // The handler may run a nested loop, in which newcomers must not take
    // this client's place nor this socket be freed under it.
    it->busy = true;
    it->timer->stop();
    const quint64 serial = it->serial;
    // A reply that cannot fit the bytes the clients may hold is refused
    // by handlers that know its size before making it.
    event->SetReplyRoom(std::max<qint64>(0, std::min(kMaxReplyBytes, kMaxHeldBytes - HeldBytes())));
    event->SetRepliesMadeLater(true);
    QPointer<QLocalSocket> alive(socket);
    AEWireFormat::Answer answer;
    Baton::Acquire();
    try {
        const bool handled = mHandler ? mHandler(*event) : false;
        answer.status = handled ? AEWireFormat::Status::Handled : AEWireFormat::Status::NotHandled;
        if (!handled)
            answer.message = event->NotHandledReason();
    } catch (const ScriptArgumentError& e) {
        // A request refused, most often for the script's own mistake: told
        // to it, not logged as a fault.
        answer.status = AEWireFormat::Status::Failed;
        answer.message = QString::fromUtf8(e.what());
    } catch (...) {
        QString what;
        try {
            throw;
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {}
        answer.status = AEWireFormat::Status::Failed;
        answer.message = QString::fromStdString(cThread::CurrentExceptionTypeName());
        if (!what.isEmpty())
            answer.message += QStringLiteral(": ") + what;
        cThread::ReportCurrentException();
    }
    if (!alive)
        return;
    it = mClients.find(socket);
    if (it == mClients.end() || it->serial != serial)
        return;
    if (answer.status != AEWireFormat::Status::Handled || !event->HasRepliesToMake()) {
        it->busy = false;
        if (answer.status == AEWireFormat::Status::Handled)
            answer.reply = std::move(*event->ReplyRecord());
        deliver(socket, serial, AEWireFormat::EncodeAnswer(answer));
        return;
    }

    // The parts still to make and the encoding go to the workers; the
    // event is theirs alone from here on.
    it->bytesInWork = event->BytesToMakeLater();
    it->gone = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> gone = it->gone;
    ++mRepliesInWork;
    std::shared_ptr<AppleEvent> shared(std::move(event));
    // The destructor waits for the workers, so this object outlives them.
    startWork([this, socket, serial, gone, shared] {
        QByteArray body;
        int leftOut = 0;
        if (!gone->load()) {
            AEWireFormat::Answer made;
            made.status = AEWireFormat::Status::Handled;
            leftOut = shared->MakeReplies();
            made.reply = std::move(*shared->ReplyRecord());
            // Framed here too: a copy of a long answer on the main thread
            // is what it would still pay.
            body = AEWireFormat::Frame(AEWireFormat::EncodeAnswer(made));
        }
        QMetaObject::invokeMethod(
            this,
            [this, socket, serial, leftOut, body = std::move(body)]() mutable {
                --mRepliesInWork;
                doneWithWork();
                if (leftOut > 0)
                    log(QStringLiteral("%1 part(s) of a script's reply could not be made; it goes without them")
                            .arg(leftOut));
                const auto at = mClients.find(socket);
                if (at == mClients.end() || at->serial != serial || body.isEmpty())
                    return;
                at->busy = false;
                at->bytesInWork = 0;
                at->gone.reset();
                deliver(socket, serial, std::move(body), true);
            },
            Qt::QueuedConnection);
    });
}

void AppleEventServer::deliver(QLocalSocket* socket, quint64 serial, QByteArray answer, bool framed)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end() || it->serial != serial || it->answered)
        return;
    const qint64 bodyBytes = answer.size() - (framed ? AEWireFormat::kFrameHeaderSize : 0);
    if (bodyBytes + AEWireFormat::kFrameHeaderSize > kMaxReplyBytes) {
        log(QStringLiteral("a script's answer of %1 bytes is larger than the %2 bytes one client may be sent; "
                           "it gets a failure answer instead")
                .arg(bodyBytes)
                .arg(kMaxReplyBytes));
        answer = failureAnswer(QStringLiteral("the answer of %1 bytes is larger than the %2 bytes a script may be sent")
                                   .arg(bodyBytes)
                                   .arg(kMaxReplyBytes));
        framed = false;
    }
    const QByteArray frame = framed ? std::move(answer) : AEWireFormat::Frame(answer);
    answer = QByteArray();
    makeRoomFor(frame.size(), socket);
    answerOnce(socket, frame);
}

void AppleEventServer::answerOnce(QLocalSocket* socket, const QByteArray& frame)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end() || it->answered)
        return;
    it->answered = true;
    it->request = QByteArray();
    it->lastActivity = mClock.elapsed();
    it->answerBytes = frame.size();
    // A client that reads nothing of its answer is dropped when this runs
    // out; each bit it reads starts it again, so a slow reader of a long
    // answer is not cut off.
    it->timer->start(kReplyTimeoutMs);
    it->unsent = frame;  // shared, not copied
    it->unsentAt = 0;
    handOver(socket);
}

void AppleEventServer::handOver(QLocalSocket* socket)
{
    // A flush below may signal bytesWritten at once, which calls here
    // again: the loop below goes on with the answer itself.
    if (mHandingOver == socket)
        return;
    mHandingOver = socket;
    for (;;) {
        // Looked up each time: a flush may end the client.
        const auto it = mClients.find(socket);
        if (it == mClients.end() || it->unsent.isEmpty() || socket->bytesToWrite() >= kWriteSliceBytes)
            break;
        const qsizetype slice = std::min<qsizetype>(kWriteSliceBytes, it->unsent.size() - it->unsentAt);
        socket->write(it->unsent.constData() + it->unsentAt, slice);
        it->unsentAt += slice;
        const bool all = it->unsentAt == it->unsent.size();
        if (all) {
            it->unsent = QByteArray();
            it->unsentAt = 0;
        }
        // What the socket takes now is no longer held here: a short answer
        // leaves at once.
        socket->flush();
        if (all) {
            // Closes once the answer is written; then `disconnected`
            // deletes it.
            socket->disconnectFromServer();
            if (socket->state() == QLocalSocket::UnconnectedState) {
                mClients.remove(socket);
                socket->deleteLater();
            }
            break;
        }
        // What the socket still holds brings a bytesWritten signal, and
        // the next slice with it. A socket that passed all of it on at
        // once signals nothing more when this runs inside that signal:
        // the next slice goes now.
        if (socket->bytesToWrite() > 0)
            break;
    }
    mHandingOver = nullptr;
}
