#include "platform/appleevents/AppleEventServer.h"

#include "platform/Baton.h"
#include "platform/cThread.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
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

QByteArray failureAnswer(const QString& message)
{
    AEWireFormat::Answer answer;
    answer.status = AEWireFormat::Status::Failed;
    answer.message = message;
    return AEWireFormat::EncodeAnswer(answer);
}

}  // namespace

AppleEventServer::AppleEventServer(Handler handler, QObject* parent) : QObject(parent), mHandler(std::move(handler))
{
    mClock.start();
}

AppleEventServer::~AppleEventServer()
{
    Close();
    const QList<QLocalSocket*> sockets = mClients.keys();
    mClients.clear();
    for (QLocalSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

void AppleEventServer::log(const QString& line) const
{
    if (mLog)
        mLog(line);
}

QString AppleEventServer::RuntimeFolder(QString* why)
{
    const uid_t uid = ::getuid();
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!xdg.isEmpty() && ::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 077) == 0)
        return QFile::decodeName(xdg);

    const QByteArray own = "/tmp/vemo-" + QByteArray::number(quint64(uid));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(own), QString::fromLocal8Bit(strerror(errno)));
        return QString();
    }
    // Someone else may have made the name first: use it only when it is a
    // real folder of ours, and make it private when it is not yet.
    if (::lstat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user").arg(QFile::decodeName(own));
        return QString();
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(own.constData(), 0700) != 0) {
        if (why)
            *why = QStringLiteral("cannot make %1 private").arg(QFile::decodeName(own));
        return QString();
    }
    return QFile::decodeName(own);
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
    // Connections waiting to be accepted are served in turn; a short queue
    // keeps a script that connects behind a burst from waiting on all of it.
    mServer->setListenBacklogSize(kMaxConnections);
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
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        // Owned by the server object until it ends; destroyed with it.
        socket->setParent(this);
        if (mClients.size() >= kMaxConnections && !makeRoom()) {
            socket->abort();
            socket->deleteLater();
            log(QStringLiteral("refused a script client: all %1 clients are being answered").arg(kMaxConnections));
            continue;
        }
        Client& client = mClients[socket];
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
                                 .arg(socket->bytesToWrite())
                                 .arg(it->answerBytes));
            else
                drop(socket, QStringLiteral("it sent no whole request within %1 seconds").arg(kRequestTimeoutMs / 1000));
        });
        client.timer->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            mClients.remove(socket);
            socket->deleteLater();
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { mClients.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] { onBytesWritten(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

bool AppleEventServer::makeRoom()
{
    // Idle clients go first, the longest idle first; then those that do not
    // read their answers, the longest waiting first; a client still sending
    // its request goes last. A client counts as idle only when nothing of
    // its request has come, not even into the socket: a script accepted in
    // a burst of connections has sent its request before this server reads
    // it, and must not lose its place to the burst.
    QLocalSocket* victim[3] = {nullptr, nullptr, nullptr};  // idle, unread, sending
    qint64 since[3] = {0, 0, 0};
    for (auto it = mClients.cbegin(); it != mClients.cend(); ++it) {
        if (it->busy)
            continue;
        int kind = 1;
        if (!it->answered) {
            int waiting = 0;
            if (::ioctl(int(it.key()->socketDescriptor()), FIONREAD, &waiting) != 0)
                waiting = 0;
            kind = it->request.isEmpty() && it.key()->bytesAvailable() == 0 && waiting == 0 ? 0 : 2;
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

void AppleEventServer::drop(QLocalSocket* socket, const QString& why)
{
    if (!mClients.remove(socket))
        return;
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
}

void AppleEventServer::onReadyRead(QLocalSocket* socket)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end() || it->answered || it->busy) {
        socket->readAll();  // one request per connection; the rest is ignored
        return;
    }
    it->lastActivity = mClock.elapsed();
    QByteArray& buffer = it->request;
    buffer += socket->readAll();
    const std::optional<quint32> length = AEWireFormat::FrameLength(buffer);
    if (length && *length > AEWireFormat::kMaxRequestBytes) {
        answerOnce(socket, failureAnswer(QStringLiteral("the request of %1 bytes is larger than the %2 bytes allowed")
                                             .arg(*length)
                                             .arg(AEWireFormat::kMaxRequestBytes)));
        return;
    }
    if (!length || buffer.size() < AEWireFormat::kFrameHeaderSize + qsizetype(*length))
        return;
    const QByteArray body = buffer.mid(AEWireFormat::kFrameHeaderSize, *length);
    buffer = QByteArray();

    std::optional<AppleEvent> event;
    try {
        event.emplace(AEWireFormat::DecodeRequest(body));
    } catch (const AEWireFormat::FormatError& e) {
        answerOnce(socket, failureAnswer(QStringLiteral("malformed request: ") + QString::fromUtf8(e.what())));
        return;
    }

    // The handler may run a nested loop, in which newcomers must not take
    // this client's place nor this socket be freed under it.
    it->busy = true;
    it->timer->stop();
    QPointer<QLocalSocket> alive(socket);
    AEWireFormat::Answer answer;
    Baton::Acquire();
    try {
        const bool handled = mHandler ? mHandler(*event) : false;
        answer.status = handled ? AEWireFormat::Status::Handled : AEWireFormat::Status::NotHandled;
        if (handled)
            answer.reply = *event->ReplyRecord();
    } catch (...) {
        QString what;
        try {
            throw;
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        answer.status = AEWireFormat::Status::Failed;
        answer.message = QString::fromStdString(cThread::CurrentExceptionTypeName());
        if (!what.isEmpty())
            answer.message += QStringLiteral(": ") + what;
        cThread::ReportCurrentException();
    }
    if (!alive)
        return;
    const auto after = mClients.find(socket);
    if (after == mClients.end())
        return;
    after->busy = false;
    QByteArray body2 = AEWireFormat::EncodeAnswer(answer);
    if (qint64(body2.size()) + AEWireFormat::kFrameHeaderSize > kMaxReplyBytes) {
        log(QStringLiteral("a script's answer of %1 bytes is larger than the %2 bytes one client may be sent; "
                           "it gets a failure answer instead")
                .arg(body2.size())
                .arg(kMaxReplyBytes));
        body2 = failureAnswer(QStringLiteral("the answer of %1 bytes is larger than the %2 bytes a script may be sent")
                                  .arg(body2.size())
                                  .arg(kMaxReplyBytes));
    }
    answerOnce(socket, body2);
}

void AppleEventServer::answerOnce(QLocalSocket* socket, const QByteArray& answerBody)
{
    const auto it = mClients.find(socket);
    if (it == mClients.end() || it->answered)
        return;
    it->answered = true;
    it->request = QByteArray();
    it->lastActivity = mClock.elapsed();
    const QByteArray frame = AEWireFormat::Frame(answerBody);
    it->answerBytes = frame.size();
    // A client that reads nothing of its answer is dropped when this runs
    // out; each bit it reads starts it again, so a slow reader of a long
    // answer is not cut off.
    it->timer->start(kReplyTimeoutMs);
    socket->write(frame);
    // Closes once the answer is written; then `disconnected` deletes it.
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState) {
        mClients.remove(socket);
        socket->deleteLater();
    }
}
