#pragma once
// The framework's Apple-event object: one event of an event class and an
// event id with its parameters (the event record), and the reply record that
// its handler fills. Typed reads of a parameter by four-character keyword
// coerce through the Apple Event Manager; an absent or uncoercible parameter
// reads as empty text, 0, or none. The setters of the reply's direct object
// replace whatever it held.
//
// Events are made by the socket server from a script's request, by tests,
// and as never-sent scratch events by the descriptor conversions.

#include "platform/FolderItem.h"
#include "platform/appleevents/AppleEventDescList.h"
#include "platform/appleevents/AppleEventManager.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// An object specifier handed on without looking inside.
class AppleEventObjectSpecifier {
public:
    explicit AppleEventObjectSpecifier(AEDesc desc) : mDesc(std::move(desc)) {}
    const AEDesc& Desc() const { return mDesc; }

private:
    AEDesc mDesc;
};

class AppleEvent {
public:
    // A new event; the target is the program itself (events are never sent
    // from inside the program).
    AppleEvent(const QString& eventClass, const QString& eventID);
    AppleEvent(DescType eventClass, DescType eventID);

    QString EventClass() const { return FourCharText(mClass); }
    QString EventID() const { return FourCharText(mID); }
    DescType EventClassCode() const { return mClass; }
    DescType EventIDCode() const { return mID; }

    // The platform records that the Apple Event Manager calls take.
    AERecord* EventRecord() { return &mEvent; }
    const AERecord* EventRecord() const { return &mEvent; }
    AERecord* ReplyRecord() { return &mReply; }
    const AERecord* ReplyRecord() const { return &mReply; }

    // ---- typed parameter reads ----
    QString StringParam(const QString& keyword) const;
    qint64 IntegerParam(const QString& keyword) const;
    double DoubleParam(const QString& keyword) const;
    // Null when the parameter is absent or not a list.
    std::shared_ptr<AppleEventDescList> DescListParam(const QString& keyword) const;
    // Why a file parameter gave no file.
    enum class FileProblem { None, Absent, NotAFile, NotWholePath, NoFolder, FolderNotAFolder };
    // A file parameter ("furl" or "fss ": an absolute path). A null item
    // when the parameter is absent, is not a file reference, or names a
    // place whose folder does not exist; `problem`, when given, says which.
    FolderItem FolderItemParam(const QString& keyword, FileProblem* problem = nullptr) const;
    // Null when absent or not an object specifier.
    std::shared_ptr<AppleEventObjectSpecifier> ObjectSpecifierParam(const QString& keyword) const;

    // ---- parameter writes (requests, scratch events) ----
    void SetDescParam(const QString& keyword, const AEDesc& desc);
    void SetStringParam(const QString& keyword, const QString& text);
    void SetIntegerParam(const QString& keyword, qint64 value);
    void SetDoubleParam(const QString& keyword, double value);
    void SetDescListParam(const QString& keyword, const AppleEventDescList& list);
    void SetFolderItemParam(const QString& keyword, const FolderItem& file);

    // ---- the reply's direct object ----
    void ReplyDescList(const AppleEventDescList& list);
    void ReplyDouble(double value);
    void ReplyInteger(qint64 value);
    void ReplyString(const QString& text);

    // ---- reply parts made after the handler returns ----
    // A part whose bytes take long to make (a large picture to scale and
    // encode) is given as its type and a function that makes the bytes from
    // data private to it, touching nothing shared: the socket server runs it
    // off the main thread, so the main thread serves the loop meanwhile.
    // The made descriptor then goes into the reply under `keyword`,
    // replacing what it held; empty bytes leave the reply without it.
    using ReplyMaker = std::function<QByteArray()>;
    void ReplyLater(AEKeyword keyword, DescType type, ReplyMaker maker);
    // The same for a part that is a whole descriptor (a long list), with
    // the bytes it will take on the socket when known: the socket server
    // keeps room for them while it is made.
    using DescMaker = std::function<AEDesc()>;
    void ReplyDescLater(AEKeyword keyword, DescMaker maker, qint64 expectedBytes = 0);
    qint64 BytesToMakeLater() const { return mBytesToMakeLater; }
    bool HasRepliesToMake() const { return !mToMake.empty(); }
    // Whether whoever carries this event runs the makers after the handler
    // returns (the socket server does); a handler may then leave long parts
    // to be made later.
    bool RepliesMadeLater() const { return mRepliesMadeLater; }
    void SetRepliesMadeLater(bool later) { mRepliesMadeLater = later; }
    // Runs the makers in the order given and puts their descriptors; the
    // number of parts left out for empty bytes. Any thread, once the
    // handler has returned.
    int MakeReplies();

    // Bytes the reply may take on its way to the script now, set by the
    // socket server from the room its clients leave; a handler that knows
    // its reply's size before making it refuses one that cannot fit.
    // Unbounded for events that no socket carries.
    qint64 ReplyRoom() const { return mReplyRoom; }
    void SetReplyRoom(qint64 bytes) { mReplyRoom = bytes; }

    // Why the handler answers "not handled", for the script: a plain
    // sentence naming what was not found or cannot be used (the unit, the
    // graph, the folder). The socket server sends it with that answer; a
    // handled event's is never sent.
    void SetNotHandledReason(const QString& why) { mNotHandledReason = why; }
    QString NotHandledReason() const { return mNotHandledReason; }

    // Descriptor makers shared by the setters above.
    static AEDesc TextDesc(const QString& text);     // "utxt"
    static AEDesc IntegerDesc(qint64 value);         // "long", or "comp" beyond 32 bits
    static AEDesc DoubleDesc(double value);          // "doub"
    static AEDesc FileDesc(const FolderItem& file);  // "furl"

private:
    bool readParam(const QString& keyword, DescType type, AEDesc* out) const;

    DescType mClass;
    DescType mID;
    AERecord mEvent;
    AERecord mReply;
    struct ToMake {
        AEKeyword keyword;
        DescType type;
        ReplyMaker maker;
        DescMaker descMaker;
    };
    std::vector<ToMake> mToMake;
    qint64 mReplyRoom = std::numeric_limits<qint64>::max();
    bool mRepliesMadeLater = false;
    qint64 mBytesToMakeLater = 0;
    QString mNotHandledReason;
};
