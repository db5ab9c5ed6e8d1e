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
#include <memory>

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
    // A file parameter ("furl" or "fss ": an absolute path). A null item
    // when the parameter is absent, is not a file reference, or names a
    // place whose folder does not exist.
    FolderItem FolderItemParam(const QString& keyword) const;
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

    // Descriptor makers shared by the setters above.
    static AEDesc TextDesc(const QString& text);       // "utxt"
    static AEDesc IntegerDesc(qint64 value);           // "long", or "comp" beyond 32 bits
    static AEDesc DoubleDesc(double value);            // "doub"
    static AEDesc FileDesc(const FolderItem& file);    // "furl"

private:
    bool readParam(const QString& keyword, DescType type, AEDesc* out) const;

    DescType mClass;
    DescType mID;
    AERecord mEvent;
    AERecord mReply;
};
