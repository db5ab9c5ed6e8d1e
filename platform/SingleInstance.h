#pragma once
// One program per database folder. Two recorders appending to the same unit
// files would interleave their records and each would rewrite the catalogue
// and the start-up cache over the other's, so a second start on a folder
// that a running program records into must end before it reads or writes
// anything there.
//
// The running program holds an exclusive lock on the database folder
// itself (flock on the folder, so no file is added to it and a crash lets
// the lock go with the process), and listens on a local socket in the
// user's private runtime folder whose name is made from the folder's path.
// A later start that finds the folder locked connects to that socket and
// asks the running program to come forward (it shows its unit list), then
// ends.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

class SingleInstance : public QObject {
public:
    struct Claim {
        // The running program's hold on the folder; null when another
        // program already records into it.
        std::unique_ptr<SingleInstance> instance;
        // What happened, for the log (a hold taken without a lock) or for
        // the user (a start that ends); empty when all went as usual.
        QString message;
    };

    // Claims `folder` (an existing folder) for this program. `comeForward`
    // runs on the main thread each time a later start on the same folder
    // asks this program to come forward.
    static Claim ClaimFolder(const QString& folder, std::function<void()> comeForward);

    // The socket through which a later start on `folder` reaches the
    // program that holds it.
    static QString SocketPathFor(const QString& folder);

    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The request a later start sends, and the answer it waits for.
    static inline const QByteArray kComeForward = QByteArrayLiteral("come forward\n");
    static inline const QByteArray kDone = QByteArrayLiteral("done\n");
    // How long a later start waits for the running program's answer.
    static constexpr int kAnswerTimeoutMs = 5000;

private:
    SingleInstance(int lockFd, std::function<void()> comeForward);
    QString listen(const QString& socketPath);
    void onConnection();

    int mLockFd = -1;
    std::function<void()> mComeForward;
    QLocalServer* mServer = nullptr;
};
