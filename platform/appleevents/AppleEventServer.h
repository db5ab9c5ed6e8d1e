#pragma once
// Script access to the running program: a local socket in the user's runtime
// folder on which a script's client sends one Apple event and reads the
// answer (byte form in AEWireFormat.h).
//
// The server lives on the main thread. Each whole request is handled in an
// event delivery of its own, which holds the baton, so the handler runs as
// every other Apple event would: on the main thread, between the loop's
// other events, letting the workers run only where it yields. One request
// is handled a loop turn, the newest first (workNext).
//
// The socket is the user's alone: its folder is $XDG_RUNTIME_DIR when that
// is a folder only the user can enter, else a folder of mode 0700 under /tmp
// named for the user id; the socket itself gets mode 0600.
//
// Reply parts that take long to make (AppleEvent::ReplyLater) are made and
// the answer encoded on a few threads of Qt's shared pool, without the
// baton, touching only that event; the finished answer comes back to the
// main thread to be written. The main thread serves other clients and the
// rest of the program meanwhile.
//
// A handler that answers "not handled" may say why (the event's
// NotHandledReason), and the script's client gets that reason. A request
// the handler refuses (ScriptArgumentError) gets a failure answer with the
// refusal's text alone, and nothing is logged. Any other error raised by
// the handler goes to the program's trapped-exception handler (it is
// logged and the program runs on) and the script's client gets a failure
// answer naming the error; no error ever reaches the reply record itself.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class AppleEvent;
class QLocalServer;
class QLocalSocket;
class QTimer;

class AppleEventServer : public QObject {
public:
    // Answers one event: true when handled, its reply then in the event's
    // reply record. Errors may pass out of it.
    using Handler = std::function<bool(AppleEvent& event)>;

    // Receives the server's own log lines (dropped clients).
    using LogSink = std::function<void(const QString& line)>;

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

    void SetLog(LogSink sink) { mLog = std::move(sink); }

    // Clients held at once. A newcomer to a full table takes the place of
    // the client that has been idle longest (connected, request not in,
    // for kIdleGraceMs and since an earlier burst), else of the one whose answer has
    // waited longest to be read: a script that connects and sends is never
    // locked out by clients that do not. With no such place the newcomer
    // waits to be taken.
    static constexpr int kMaxConnections = 32;
    // Connections the kernel may hold before they are taken.
    static constexpr int kListenBacklog = 1024;
    // Connections that find no place (every client in the table is busy,
    // has a request not yet read, or has only just come) wait in
    // the listen queue and are tried again after this.
    static constexpr int kAcceptRetryMs = 20;
    // A client that has sent nothing keeps its place at least this long.
    static constexpr int kIdleGraceMs = 50;
    // Whole requests are worked on newest first, one a loop turn, except
    // that one waiting this long goes before newer ones.
    static constexpr int kLongestWaitMs = 1000;
    // A client that has not sent its whole request by then is dropped.
    static constexpr int kRequestTimeoutMs = 30000;
    // A client that reads nothing of its answer for this long is dropped.
    static constexpr int kReplyTimeoutMs = 5000;
    // Bytes of answer one client may have waiting. A reply of the most
    // records a script may ask for (AppleScriptSupport) is about 10 MB on
    // the socket; a longer answer is replaced by a short failure answer.
    static constexpr qint64 kMaxReplyBytes = 16 << 20;
    // Bytes all clients together may have waiting: unfinished requests and
    // answers not yet read. Room for a new request's bytes or a new answer
    // is made by dropping the clients that have gone longest without
    // sending or reading; a handler that knows its reply's size refuses
    // one larger than the room left (AppleEvent::ReplyRoom), before the
    // work of making it. Room for two replies of the most records, so that
    // a script asking after clients that do not read waits behind at most
    // two such replies being made.
    static constexpr qint64 kMaxHeldBytes = 24 << 20;
    // A long answer goes into the socket this many bytes at a time, the
    // next slice when the socket holds less than one: the socket copies
    // what it is given, and the main thread copies a slice per loop turn
    // instead of a picture's megabytes at once.
    static constexpr qint64 kWriteSliceBytes = 256 << 10;
    // Answers made and encoded off the main thread at once; more wait in
    // turn. A picture at the largest size a script may ask takes a few
    // hundred MB while it is made.
    static constexpr int kMaxRepliesInWork = 2;
    // How many are made at once on this machine: kMaxRepliesInWork, but
    // always leaving one thread of Qt's shared pool to the rest of the
    // program (and at least one).
    static int RepliesMadeAtOnce();

    int ClientCount() const { return int(mClients.size()); }
    // Bytes the clients have waiting now (see kMaxHeldBytes).
    qint64 HeldBytes() const;
    // Answers being made off the main thread or waiting their turn.
    int RepliesInWork() const { return mRepliesInWork; }

private:
    struct Client {
        QByteArray request;
        bool answered = false;
        bool busy = false;        // its event is being handled, or its answer made
        quint64 serial = 0;       // tells a client from a later one at the same address
        quint64 acceptTurn = 0;   // the burst of connections it was taken in
        qint64 lastActivity = 0;  // ms on mClock: last byte in, or answer progress
        qint64 answerBytes = 0;
        QByteArray unsent;       // the answer, shared, while part of it is not yet in the socket
        qsizetype unsentAt = 0;  // where the part not yet in the socket begins
        QTimer* timer = nullptr;
        std::shared_ptr<std::atomic<bool>> gone;   // set when it ends before its answer is made
        std::shared_ptr<AppleEvent> waitingEvent;  // its whole request, waiting for its turn
        qint64 waitingBytes = 0;
        qint64 bytesInWork = 0;   // room kept for its answer while it is made
        quint64 readySerial = 0;  // order in which whole requests came
    };

    void onNewConnection();
    // Whether a newcomer can have a place now (one may be made for it).
    bool haveRoom();
    // Ends a client that has closed, without a log line, as its
    // disconnection would.
    void forget(QLocalSocket* socket);
    void retryAcceptSoon();
    void accept(QLocalSocket* socket);
    void onReadyRead(QLocalSocket* socket);
    void onBytesWritten(QLocalSocket* socket);
    void scheduleWork();
    void workNext();
    void handle(QLocalSocket* socket, std::unique_ptr<AppleEvent> event);
    // Sends the answer (a body, or a whole frame when `framed`) when it
    // fits the bounds, else a failure answer.
    void deliver(QLocalSocket* socket, quint64 serial, QByteArray answer, bool framed = false);
    void answerOnce(QLocalSocket* socket, const QByteArray& frame);
    // Hands the socket the next slice of a client's answer when what it
    // holds runs low; closes the connection once all of it is handed over.
    void handOver(QLocalSocket* socket);
    // Ends a client's connection at once, with a log line saying why.
    void drop(QLocalSocket* socket, const QString& why);
    // Drops one client of a full table; false when every client is busy.
    bool makeRoom();
    // Drops the clients longest without progress, other than `keep` and
    // those being answered, until `bytes` more fit in kMaxHeldBytes.
    void makeRoomFor(qint64 bytes, QLocalSocket* keep);
    qint64 heldBy(QLocalSocket* socket, const Client& client) const;
    void log(const QString& line) const;
    // Runs `work` off the main thread now, or once one of the answers in
    // work is done; `doneWithWork` on the main thread starts the next.
    void startWork(std::function<void()> work);
    void doneWithWork();

    Handler mHandler;
    LogSink mLog;
    QLocalServer* mServer = nullptr;
    QString mPath;
    QHash<QLocalSocket*, Client> mClients;
    QElapsedTimer mClock;
    // Answers being made; the destructor waits for them to end.
    struct Workers;
    std::shared_ptr<Workers> mWorkers;
    std::deque<std::function<void()>> mWaitingWork;
    int mMaking = 0;  // started on the pool, not yet back
    QLocalSocket* mHandingOver = nullptr;
    QTimer* mAcceptRetry = nullptr;
    int mRepliesInWork = 0;
    quint64 mNextSerial = 0;
    quint64 mAcceptTurn = 0;
    quint64 mNextReady = 0;
    bool mWorkScheduled = false;
};
