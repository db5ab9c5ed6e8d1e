#pragma once
// Script access to the running program: a local socket in the user's runtime
// folder on which a script's client sends one Apple event and reads the
// answer (byte form in AEWireFormat.h).
//
// The server lives on the main thread. Each request is handled inside the
// socket's event delivery, which holds the baton, so the handler runs as
// every other Apple event would: on the main thread, between the loop's
// other events, letting the workers run only where it yields.
//
// The socket is the user's alone: its folder is $XDG_RUNTIME_DIR when that
// is a folder only the user can enter, else a folder of mode 0700 under /tmp
// named for the user id; the socket itself gets mode 0600.
//
// An error raised by the handler goes to the program's trapped-exception
// handler (it is logged and the program runs on) and the script's client
// gets a failure answer naming the error; no error ever reaches the reply
// record itself.

#include <QObject>
#include <QString>
#include <functional>

class AppleEvent;
class QLocalServer;
class QLocalSocket;

class AppleEventServer : public QObject {
public:
    // Answers one event: true when handled, its reply then in the event's
    // reply record. Errors may pass out of it.
    using Handler = std::function<bool(AppleEvent& event)>;

    explicit AppleEventServer(Handler handler, QObject* parent = nullptr);
    ~AppleEventServer() override;

    // Starts listening at `socketPath`. A socket file left behind by a
    // program that is gone is replaced; one that a running program answers
    // on is left alone. Returns an empty text on success, else the reason.
    QString Listen(const QString& socketPath);
    // Stops listening and removes the socket file.
    void Close();
    bool IsListening() const;
    QString SocketPath() const { return mPath; }

    // The user's runtime folder (see above), created when missing; empty,
    // with the reason in *why, when no safe folder can be had.
    static QString RuntimeFolder(QString* why = nullptr);
    // The socket in that folder; empty when there is no folder.
    static QString DefaultSocketPath(QString* why = nullptr);
    static inline const QString kSocketName = QStringLiteral("vemo-events");

    // Connections served at once; more are answered with a failure.
    static constexpr int kMaxConnections = 16;
    // A client that has not sent its whole request by then is dropped.
    static constexpr int kRequestTimeoutMs = 30000;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void answerOnce(QLocalSocket* socket, const QByteArray& answerBody);

    Handler mHandler;
    QLocalServer* mServer = nullptr;
    QString mPath;
    int mConnections = 0;
};
