/*
 * Turns requests and answers into big-endian bytes and back. The encoders append to a growing byte
 * array through putRecord and putDesc, which calls itself for lists. The decoders walk a body with
 * Reader, whose reads check the remaining length first and throw FormatError when it falls short.
 * Each decoder reads the fields in the order its encoder wrote them and ends with a check that
 * nothing is left over, so a change to one side needs the same change on the other. Frame and
 * FrameLength deal with the length prefix, which the body functions neither write nor expect.
 */
#include "platform/appleevents/AEWireFormat.h"

#include "platform/appleevents/AppleEvent.h"

#include <QtEndian>

namespace AEWireFormat {

namespace {

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Writes the type, a kind byte and then what that kind calls for. A descriptor with an empty data
// handle is written as kData with length 0, not as kNoData, so the difference survives the round
// trip.
void putDesc(QByteArray& out, const AEDesc& desc)
{
    putU32(out, desc.descriptorType);
    if (desc.isList()) {
        out.append(char(kItems));
        putU32(out, quint32(desc.items.size()));
        for (const AEDesc& item : desc.items)
            putDesc(out, item);
    } else if (desc.hasDataHandle) {
        out.append(char(kData));
        putU32(out, quint32(desc.data.size()));
        out.append(desc.data);
    } else {
        out.append(char(kNoData));
    }
}

void putRecord(QByteArray& out, const AERecord& record)
{
    putU32(out, quint32(record.params.size()));
    // Parameters go out in the order the record holds them; the count above must match the number
    // written here.
    for (const auto& [keyword, desc] : record.params) {
        putU32(out, keyword);
        putDesc(out, desc);
    }
}

// A cursor over one body. mAt moves forward only after need has confirmed that the bytes are
// there, so it never passes the end.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : mBytes(bytes) {}

    qsizetype remaining() const { return mBytes.size() - mAt; }

    quint8 u8()
    {
        need(1, "a byte");
        return quint8(mBytes[mAt++]);
    }
    // Reads four bytes with the highest first: 00 00 01 02 gives 258.
    quint32 u32()
    {
        need(4, "a 32-bit field");
        const quint32 v = qFromBigEndian<quint32>(mBytes.constData() + mAt);
        mAt += 4;
        return v;
    }
    QByteArray bytes(quint32 count, const char* what)
    {
        need(count, what);
        QByteArray b = mBytes.mid(mAt, count);
        mAt += count;
        return b;
    }
    // The array reference accepts only literals of four characters plus the closing zero, which
    // the comparison leaves out.
    void magic(const char (&expected)[5])
    {
        if (bytes(4, "the magic") != QByteArray(expected, 4))
            throw FormatError(std::string("the body does not begin with \"") + expected + "\"");
    }
    bool atEnd() const { return remaining() == 0; }
    // Called last by both decoders, so a body with extra bytes after its last field is refused
    // rather than partly accepted.
    void end()
    {
        if (remaining() != 0)
            throw FormatError(std::to_string(remaining()) + " bytes follow the end of the body");
    }

    // Reads one descriptor and, for a list, its items by recursion. The depth starts at 0 for a
    // record's parameter, so depth 32 is still accepted and 33 throws, which bounds the stack a
    // body can use.
    AEDesc desc(int depth)
    {
        if (depth > kMaxNesting)
            throw FormatError("lists nest deeper than " + std::to_string(kMaxNesting));
        AEDesc d;
        d.descriptorType = u32();
        const quint8 kind = u8();
        // Together with the check under kItems this ties the list type and the items kind to each
        // other: neither is accepted without the other.
        if (d.descriptorType == typeAEList && kind != kItems)
            throw FormatError("a list descriptor without its items");
        switch (kind) {
        case kNoData:
            break;
        case kData:
            d.hasDataHandle = true;
            // The length is read first and then checked by bytes, so an announced 4 GB throws
            // before anything is copied.
            d.data = bytes(u32(), "descriptor data");
            break;
        case kItems: {
            if (d.descriptorType != typeAEList)
                throw FormatError("items given for a descriptor of type \"" +
                                  FourCharText(d.descriptorType).toStdString() + "\"");
            // The product below is taken in 64 bits, because five times a large 32-bit count would
            // wrap. A count of 100 needs at least 500 bytes to remain.
            const quint32 count = u32();
            // Every item takes at least five bytes, so a count the body
            // cannot hold is refused before anything is reserved.
            if (qint64(count) * 5 > remaining())
                throw FormatError("a list announces more items than the body holds");
            d.items.reserve(count);
            for (quint32 i = 0; i < count; ++i)
                d.items.push_back(desc(depth + 1));
            break;
        }
        default:
            throw FormatError("unknown descriptor kind");
        }
        return d;
    }

    AERecord record()
    {
        AERecord r;
        const quint32 count = u32();
        // Nine bytes is the least a parameter can take: four for the keyword, four for the type
        // and one for the kind.
        if (qint64(count) * 9 > remaining())
            throw FormatError("a record announces more parameters than the body holds");
        for (quint32 i = 0; i < count; ++i) {
            const AEKeyword keyword = u32();
            const AEDesc d = desc(0);
            AEPutParamDesc(&r, keyword, &d);
        }
        return r;
    }

private:
    // Compares against what is left instead of adding to mAt, so a large count cannot overflow the
    // sum.
    void need(qint64 count, const char* what)
    {
        if (count > remaining())
            throw FormatError(std::string("the body ends inside ") + what);
    }

    // Held by reference, so the body must outlive the reader.
    const QByteArray& mBytes;
    qsizetype mAt = 0;
};

}  // namespace

QByteArray EncodeRequest(const AppleEvent& event)
{
    QByteArray out(kRequestMagic, 4);
    putU32(out, event.EventClassCode());
    putU32(out, event.EventIDCode());
    putRecord(out, *event.EventRecord());
    return out;
}

AppleEvent DecodeRequest(const QByteArray& body)
{
    Reader in(body);
    in.magic(kRequestMagic);
    const DescType eventClass = in.u32();
    const DescType eventID = in.u32();
    AppleEvent event(eventClass, eventID);
    *event.EventRecord() = in.record();
    in.end();
    return event;
}

// Writes the magic and the status byte, then a record or a text depending on the status. A failed
// answer carries its length field even when the message is empty, because DecodeAnswer reads one
// for that status without asking.
QByteArray EncodeAnswer(const Answer& answer)
{
    QByteArray out(kAnswerMagic, 4);
    out.append(char(answer.status));
    if (answer.status == Status::Handled) {
        putRecord(out, answer.reply);
    } else if (answer.status == Status::Failed || !answer.message.isEmpty()) {
        // A not-handled answer without a reason stays the status byte alone.
        const QByteArray text = answer.message.toUtf8();
        putU32(out, quint32(text.size()));
        out.append(text);
    }
    return out;
}

Answer DecodeAnswer(const QByteArray& body)
{
    Reader in(body);
    in.magic(kAnswerMagic);
    Answer answer;
    const quint8 status = in.u8();
    switch (status) {
    case quint8(Status::Handled):
        answer.status = Status::Handled;
        answer.reply = in.record();
        break;
    case quint8(Status::NotHandled):
        answer.status = Status::NotHandled;
        // Bytes after the status mean that a reason follows; a body that ends here is complete and
        // leaves the message empty.
        if (!in.atEnd())
            answer.message = QString::fromUtf8(in.bytes(in.u32(), "the reason"));
        break;
    case quint8(Status::Failed):
        answer.status = Status::Failed;
        answer.message = QString::fromUtf8(in.bytes(in.u32(), "the message"));
        break;
    default:
        throw FormatError("unknown answer status " + std::to_string(status));
    }
    in.end();
    return answer;
}

QByteArray Frame(const QByteArray& body)
{
    QByteArray out;
    out.reserve(kFrameHeaderSize + body.size());
    putU32(out, quint32(body.size()));
    out.append(body);
    return out;
}

// Gives nothing until four bytes are in, so a caller can ask again as the buffer grows. The length
// is returned as announced, without a comparison with kMaxRequestBytes or kMaxAnswerBytes.
std::optional<quint32> FrameLength(const QByteArray& buffer)
{
    if (buffer.size() < kFrameHeaderSize)
        return std::nullopt;
    return qFromBigEndian<quint32>(buffer.constData());
}

}  // namespace AEWireFormat
