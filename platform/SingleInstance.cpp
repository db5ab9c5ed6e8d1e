/*
 * Keeps one running program per folder by means of a file lock, and lets a later start signal the
 * holder over a local socket. ClaimFolder tries the lock first. If another program has it, the
 * claim carries a message and no instance; otherwise a SingleInstance takes over the descriptor
 * and starts to listen. Both sides derive the socket path with SocketPathFor, so they meet without
 * exchanging anything beforehand. The asking side uses blocking waits, while the holder answers
 * from Qt signals and so needs a running event loop.
 */
#include "platform/SingleInstance.h"

#include "platform/RuntimeFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request is one short line; anything longer is not from a start of ours.
constexpr qint64 kMaxRequestBytes = 64;
// Counted once from acceptance and not restarted by arriving bytes, so a peer that trickles its
// request is cut off too.
constexpr int kRequestTimeoutMs = 2000;

// Copies the text at once, because strerror may reuse its buffer on a later call.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Asks the program that holds `folder` to come forward; true when it
// answered that it did.
bool askToComeForward(const QString& socketPath)
{
    QLocalSocket socket;
    // The waits below block without an event loop, so this works early in start-up. Each wait has
    // its own time limit, so the whole exchange can take longer than kAnswerTimeoutMs.
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(SingleInstance::kAnswerTimeoutMs))
        return false;
    socket.write(SingleInstance::kComeForward);
    if (!socket.waitForBytesWritten(SingleInstance::kAnswerTimeoutMs))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces: "do" and then "ne\n" are joined before the comparison. The
    // size limit ends the loop for a peer that sends no newline.
    while (!answer.contains('\n') && answer.size() < kMaxRequestBytes) {
        // On a timeout or a closed connection the part received so far is still compared, and a
        // partial answer counts as a failure.
        if (!socket.waitForReadyRead(SingleInstance::kAnswerTimeoutMs))
            break;
        answer += socket.read(kMaxRequestBytes);
    }
    return answer == SingleInstance::kDone;
}

}  // namespace

QString SingleInstance::SocketPathFor(const QString& folder)
{
    const QString runtime = RuntimeFolder();
    if (runtime.isEmpty())
        return {};
    // The same folder reached through a link or with a trailing slash is
    // the same database.
    const QFileInfo info(folder);
    // canonicalFilePath is empty for a path that does not exist, hence the fallback to the
    // absolute path.
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Twenty hex digits keep the name at a fixed, short length whatever the folder's path, which
    // matters because Unix socket paths have a small length limit. Changing the prefix or the
    // digest would keep old and new builds from finding each other.
    return runtime + QStringLiteral("/vemo-instance-") + QString::fromLatin1(digest.left(20));
}

SingleInstance::Claim SingleInstance::ClaimFolder(const QString& folder, std::function<void()> comeForward)
{
    Claim claim;
    const QByteArray path = QFile::encodeName(folder);
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which would
    // hold the lock after this process ends.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // program to end.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close and the Qt calls, which may change errno.
        const int error = errno;
        if (error == EWOULDBLOCK) {
            ::close(fd);
            const QString socketPath = SocketPathFor(folder);
            if (!socketPath.isEmpty() && askToComeForward(socketPath))
                claim.message = QStringLiteral("Vemo already records into the database folder %1; it was brought "
                                               "forward, and this start ends.")
                                    .arg(folder);
            else
                claim.message = QStringLiteral("Vemo already records into the database folder %1 (another user's "
                                               "program, or one that does not answer); this start ends without "
                                               "touching it.")
                                    .arg(folder);
            return claim;
        }
        // A file system without locks: the program runs, unguarded.
        claim.message = QStringLiteral("cannot lock the database folder %1 (%2): a second Vemo started on it would "
                                       "not be noticed")
                            .arg(folder, errnoText(error));
    } else if (fd < 0) {
        claim.message = QStringLiteral("cannot lock the database folder %1 (%2): a second Vemo started on it would "
                                       "not be noticed")
                            .arg(folder, errnoText(errno));
    }
    // The instance owns the descriptor from here on; it is -1 when the folder could not be opened.
    claim.instance.reset(new SingleInstance(fd, std::move(comeForward)));
    const QString listenProblem = claim.instance->listen(SocketPathFor(folder));
    // A failure to listen does not undo the claim: the instance stays, and the reason joins any
    // earlier message after a semicolon.
    if (!listenProblem.isEmpty())
        claim.message += (claim.message.isEmpty() ? QString() : QStringLiteral("; ")) + listenProblem;
    return claim;
}

SingleInstance::SingleInstance(int lockFd, std::function<void()> comeForward)
    : mLockFd(lockFd), mComeForward(std::move(comeForward))
{}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock. The other way round, a new start could take the lock and
    // listen at the same path, and this close would then remove its socket file.
    if (mServer)
        mServer->close();  // removes the socket file
    if (mLockFd >= 0)
        ::close(mLockFd);  // lets the lock go
}

QString SingleInstance::listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return QStringLiteral("no private runtime folder: a second start on this database cannot bring this one "
                              "forward");
    mServer = new QLocalServer(this);
    bool ok = mServer->listen(socketPath);
    if (!ok && mServer->serverError() == QAbstractSocket::AddressInUseError) {
        // The folder's lock is ours, so a socket left there is a crashed
        // program's.
        QLocalServer::removeServer(socketPath);
        ok = mServer->listen(socketPath);
    }
    if (!ok) {
        // Read before the delete, since the text comes from the server object.
        const QString reason = mServer->errorString();
        delete mServer;
        mServer = nullptr;
        return QStringLiteral("cannot listen at %1 (%2): a second start on this database cannot bring this one "
                              "forward")
            .arg(socketPath, reason);
    }
    ::chmod(QFile::encodeName(mServer->fullServerName()).constData(), 0600);
    connect(mServer, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return {};
}

// Serves the waiting connections, each on its own: one line in, an answer if the line is known,
// then a disconnect.
void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        // Taken from the server's ownership, so the socket lives until its own deleteLater or the
        // end of this instance.
        socket->setParent(this);
        QPointer<QLocalSocket> guard(socket);
        // A client that never says anything is let go.
        QTimer::singleShot(kRequestTimeoutMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        // Both the timeout's abort and the normal disconnect end here, so the socket is freed
        // either way.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead may come with only part of the line; the bytes stay buffered until the
            // newline arrives or the limit is passed.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(kMaxRequestBytes + 1);
            if (request == kComeForward) {
                // Runs before the answer is written, so the asking side reads "done" only after
                // the callback has returned. A slow callback uses up that side's waiting time.
                if (mComeForward)
                    mComeForward();
                socket->write(kDone);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
