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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Properties kept on each client socket.
constexpr char kBufferProperty[] = "vemoRequestBytes";
constexpr char kAnsweredProperty[] = "vemoAnswered";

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
}

AppleEventServer::~AppleEventServer()
{
    Close();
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
        ++mConnections;
        connect(socket, &QObject::destroyed, this, [this] { --mConnections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (mConnections > kMaxConnections) {
            answerOnce(socket, failureAnswer(QStringLiteral("too many scripts are connected; try again")));
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timer->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void AppleEventServer::onReadyRead(QLocalSocket* socket)
{
    if (socket->property(kAnsweredProperty).toBool()) {
        socket->readAll();  // one request per connection; the rest is ignored
        return;
    }
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    const std::optional<quint32> length = AEWireFormat::FrameLength(buffer);
    if (length && *length > AEWireFormat::kMaxRequestBytes) {
        answerOnce(socket, failureAnswer(QStringLiteral("the request of %1 bytes is larger than the %2 bytes allowed")
                                             .arg(*length)
                                             .arg(AEWireFormat::kMaxRequestBytes)));
        return;
    }
    if (!length || buffer.size() < AEWireFormat::kFrameHeaderSize + qsizetype(*length)) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    const QByteArray body = buffer.mid(AEWireFormat::kFrameHeaderSize, *length);

    std::optional<AppleEvent> event;
    try {
        event.emplace(AEWireFormat::DecodeRequest(body));
    } catch (const AEWireFormat::FormatError& e) {
        answerOnce(socket, failureAnswer(QStringLiteral("malformed request: ") + QString::fromUtf8(e.what())));
        return;
    }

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
    if (alive)
        answerOnce(alive, AEWireFormat::EncodeAnswer(answer));
}

void AppleEventServer::answerOnce(QLocalSocket* socket, const QByteArray& answerBody)
{
    if (socket->property(kAnsweredProperty).toBool())
        return;
    socket->setProperty(kAnsweredProperty, true);
    socket->setProperty(kBufferProperty, QVariant());
    // The request is in; a slow reader of a long answer is not cut off.
    if (auto* timer = socket->findChild<QTimer*>())
        timer->stop();
    socket->write(AEWireFormat::Frame(answerBody));
    // Closes once the answer is written; then `disconnected` deletes it.
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}
