/*
 * Turns a host packet into bytes and back. Outgoing, a payload setter fixes DataType and TheData,
 * deflating larger payloads, and MakeRawCommandString then writes the fixed fields, the optional
 * keyed document and the payload. Incoming, ParseFromRawCommand reads the same order back and
 * leaves TheData inflated, so GetData can decode it by DataType alone. The compressed bit in
 * RawPacketFlags links the two directions: it tells the parser that a four-byte plain length and a
 * zlib stream stand where the payload would be.
 */
#include "hostlink/cTargetCommand.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/RawTargetCommand.h"
#include "platform/BinaryStream.h"
#include "platform/ImageEncoding.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

using namespace RawTargetCommand;
using namespace HostCommandCodes;

void appendLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendLE64Double(QByteArray& out, double v)
{
    // The bits are copied into an integer because the byte order is swapped on integers; 1.0 goes
    // out as 00 00 00 00 00 00 F0 3F on a machine of either order.
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

std::shared_ptr<MemoryBlock> littleEndianBlock(const QByteArray& bytes)
{
    auto block = std::make_shared<MemoryBlock>(bytes);
    block->SetLittleEndian(true);
    return block;
}

// Builds the compressed payload form that ParseFromRawCommand expects: the plain length as four
// little-endian bytes, then the zlib stream. For 10000 plain bytes the prefix is 10 27 00 00.
QByteArray deflateLevel6(const QByteArray& plain)
{
    // Goes into compress2 as the room available and comes back as the bytes written, which is why
    // the buffer is shrunk by it afterwards.
    uLongf bound = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(4 + bound), Qt::Uninitialized);
    qToLittleEndian(quint32(plain.size()), out.data());
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound,
                             reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), kZlibLevel);
    if (rc != Z_OK)
        throw TargetCommandError("cTargetCommand: zlib could not compress a payload of " +
                                 std::to_string(plain.size()) + " bytes (zlib error " + std::to_string(rc) + ")");
    out.resize(4 + qsizetype(bound));
    return out;
}

// Inflates `packed` into `plain`, producing at most `limit` bytes. The
// whole declared length (bounded by kMaxInflatedLength) is reserved at
// once, so the output is never moved while it grows; pages the stream never
// fills are never touched, so a false plain length costs no memory. Returns Z_STREAM_END when the stream ended within
// the limit, another zlib result otherwise (Z_BUF_ERROR: more output than
// the limit, or the stream was cut short).
int inflateAtMost(const QByteArray& packed, quint32 limit, QByteArray& plain)
{
    // Zeroed because zlib takes null allocator fields as a request for its own allocator, and
    // inflateInit reads them.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return Z_MEM_ERROR;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    constexpr qsizetype kStep = qsizetype{64} * 1024;
    plain.reserve(qsizetype(limit) + 1);
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Each round adds at most 64 KB. With a limit of 100000 the first round offers 65536 bytes
        // and the second 34465, which makes 100001; if the stream has still not ended then, no
        // room is left and the loop gives up.
        const qsizetype have = plain.size();
        // One byte past the limit shows a stream that is longer than declared.
        const qsizetype room = std::min<qsizetype>(kStep, qsizetype(limit) + 1 - have);
        if (room <= 0) {
            rc = Z_BUF_ERROR;
            break;
        }
        plain.resize(have + room);
        z.next_out = reinterpret_cast<Bytef*>(plain.data() + have);
        z.avail_out = uInt(room);
        rc = inflate(&z, Z_NO_FLUSH);
        // Drops the part of this round's room that inflate did not fill, so that the size of
        // `plain` is the true output so far and the next round continues right behind it.
        plain.resize(have + room - qsizetype(z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;  // the input ended before the stream did
    }
    inflateEnd(&z);
    return rc;
}

// Reads a keyed document of a packet (`read` is given the bound) and turns
// the reader's refusal into the packet's own.
template <typename Read>
void readBounded(const QString& command, Read read)
{
    // Only the element bound is translated. Other reader errors pass through unchanged, so a
    // caller can tell an oversized document from a damaged one by the exception type.
    try {
        read(CXMLReadLimits{kMaxDocumentElements});
    } catch (const CXMLLimitError&) {
        throw TargetCommandLimitError("the keyed document of packet " + command.toStdString() + " holds more than " +
                                      std::to_string(kMaxDocumentElements) + " elements");
    }
}

// Bytes that are no readable picture give a null QImage, not an exception, so callers have to test
// isNull().
QImage decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QImage picture;
    picture.loadFromData(bytes);
    return picture;
}

// Reads the payload window [from, to) of `raw`; both clamped to raw.
QByteArray slice(const QByteArray& raw, qint64 from, qint64 to)
{
    // `from` is clamped first because it is the lower bound for `to`. A window that starts behind
    // its end comes out empty: from 60 to 50 of 100 bytes gives nothing.
    from = std::clamp<qint64>(from, 0, raw.size());
    to = std::clamp<qint64>(to, from, raw.size());
    return raw.mid(qsizetype(from), qsizetype(to - from));
}

}  // namespace

QByteArray cTargetCommand::makeOSType(const QString& text)
{
    QByteArray code;
    code.reserve(4);
    for (QChar c : text) {
        if (code.size() == 4)
            break;
        // Codes are ASCII; anything else has no form there.
        code.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    }
    while (code.size() < 4)
        code.append(' ');
    return code;
}

QByteArray cTargetCommand::MakeRawCommandString()
{
    // Exactly one header byte has to go out: an empty Header would append nothing and move every
    // later field one byte forward.
    if (Header.isEmpty())
        Header = QStringLiteral("T");
    // The version is what tells the receiver whether a document length and a document follow the
    // fixed fields, so it is derived from keyedData on each call and a value set by the caller is
    // overwritten.
    PacketVersion = keyedData ? kVersionWithDocument : kVersionPlain;

    // Serialised before anything is written, because the length field near the start already
    // counts it. A document of 10 bytes adds 14 to the total, its own length field included.
    QByteArray document;
    if (keyedData)
        document = keyedData->SaveToString();
    const qint64 payloadSize = TheData ? TheData->Size() : 0;
    const qint64 total = kFixedPartLength + (keyedData ? 4 + document.size() : 0) + payloadSize;
    if (total > qint64(std::numeric_limits<quint32>::max()))
        throw TargetCommandError("cTargetCommand.MakeRawCommandString: packet " + Command.toStdString() + " of " +
                                 std::to_string(total) + " bytes does not fit the 32-bit length field");

    QByteArray out;
    out.reserve(qsizetype(total));
    out.append(Header.toLatin1().left(1));
    appendLE32(out, quint32(total));
    out.append(char(quint8(PacketVersion)));
    // Only the low 32 bits of the id travel, and the parser reads them back as unsigned.
    appendLE32(out, quint32(quint64(PacketID)));
    out.append(char(quint8(RawPacketFlags)));
    out.append(makeOSType(Command));
    out.append(makeOSType(DataType));
    out.append(makeOSType(TargetClassType));
    out.append(makeOSType(TargetNameForm));
    out.append(makeOSType(SenderClassType));
    appendLE64Double(out, SenderClassID);
    appendLE64Double(out, TargetClassID);
    if (keyedData) {
        appendLE32(out, quint32(document.size()));
        out.append(document);
    }
    if (TheData)
        out.append(TheData->Bytes());
    return out;
}

// Sender becomes target, addressed by its numeric id, hence the ID name form. Command, payload and
// the reply's own sender fields keep their defaults for the caller to fill in.
std::unique_ptr<cTargetCommand> cTargetCommand::MakeResponseCommand() const
{
    auto reply = std::make_unique<cTargetCommand>();
    reply->Header = Header;
    reply->PacketID = PacketID;
    reply->TargetClassID = SenderClassID;
    reply->TargetClassType = SenderClassType;
    reply->TargetNameForm = kNameFormID;
    return reply;
}

void cTargetCommand::ParseFromRawCommand(const QByteArray& raw)
{
    BinaryStream in(raw);
    in.SetLittleEndian(true);
    Header = QString::fromLatin1(raw.left(1));
    // The header byte was taken from `raw` directly, so the stream has to be moved past it before
    // the numbers are read.
    in.SetPosition(1);
    PacketSize = in.ReadUInt32();
    PacketVersion = in.ReadUInt8();
    PacketID = in.ReadUInt32();
    RawPacketFlags = in.ReadUInt8();
    Command = QString::fromLatin1(in.ReadBytes(4));
    DataType = QString::fromLatin1(in.ReadBytes(4));
    TargetClassType = QString::fromLatin1(in.ReadBytes(4));
    TargetNameForm = QString::fromLatin1(in.ReadBytes(4));
    SenderClassType = QString::fromLatin1(in.ReadBytes(4));
    SenderClassID = in.ReadDouble();
    TargetClassID = in.ReadDouble();

    if (PacketVersion == kVersionWithDocument) {
        const quint32 documentLength = in.ReadUInt32();
        if (documentLength != 0) {
            auto document = std::make_shared<CXML>();
            // The reader stops after the document's end item and leaves the
            // stream in the document's byte order; the length only tells
            // whether a document is there.
            readBounded(Command, [&](const CXMLReadLimits& limits) { document->LoadFromBinaryStream(in, limits); });
            keyedData = document;
        }
    }

    // The smaller of the declared and the actual size ends the payload: bytes behind the declared
    // size are ignored, and a size larger than the data cannot carry the window past it.
    const qint64 end = std::min<qint64>(PacketSize, raw.size());
    // Taken only after the document has been read, since the payload begins where the document
    // reader stopped.
    const qint64 p = in.Position();
    if (RawPacketFlags & kCompressedFlag) {
        const quint32 plainLength = in.ReadUInt32();
        const QByteArray packed = slice(raw, p + 4, end);
        // Has to come before inflating, because inflateAtMost reserves the whole declared length
        // up front.
        if (plainLength > kMaxInflatedLength)
            throw TargetCommandError("compressed payload of packet " + Command.toStdString() + " declares " +
                                     std::to_string(plainLength) + " plain bytes, above the limit of " +
                                     std::to_string(kMaxInflatedLength));
        QByteArray plain;
        const int rc = inflateAtMost(packed, plainLength, plain);
        // A whole stream that yields fewer bytes than declared is handed on
        // with what it yields: the length field only bounds the output. A
        // stream that is not zlib, is cut short or runs past the declared
        // length is refused.
        if (rc != Z_STREAM_END || plain.size() > qsizetype(plainLength))
            throw TargetCommandError("compressed payload of packet " + Command.toStdString() +
                                     " does not inflate to its declared " + std::to_string(plainLength) +
                                     " bytes (zlib result " + std::to_string(rc) + ", " + std::to_string(plain.size()) +
                                     " bytes)");
        if (plain.size() < qsizetype(plainLength))
            Globals::WriteLog(QStringLiteral("compressed payload of packet ") + Command +
                                  QStringLiteral(" declares %1 plain bytes but inflates to %2; the %2 are used")
                                      .arg(plainLength)
                                      .arg(plain.size()),
                              Globals::kOrdinary);
        TheData = littleEndianBlock(plain);
    } else {
        TheData = littleEndianBlock(slice(raw, p, end));
    }
}

// Decodes plain bytes and does not look at the compressed flag, so it belongs after
// ParseFromRawCommand, not after a setter that compressed. A DataType matching none of the codes
// gives the empty alternative, as does a missing document, binary or JPEG payload.
TargetCommandData cTargetCommand::GetData() const
{
    // Guards the number types, which read straight from the block's memory. A longer payload is
    // accepted and its extra bytes are ignored.
    const auto need = [this](qint64 size) {
        if (!TheData || TheData->Size() < size)
            throw TargetCommandError("cTargetCommand.GetData: a " + DataType.toStdString() + " payload needs " +
                                     std::to_string(size) + " bytes, the packet has " +
                                     std::to_string(TheData ? TheData->Size() : 0));
    };
    if (SameCode(DataType, kTypeString))
        return TheData ? QString::fromUtf8(TheData->Bytes()) : QString();
    if (SameCode(DataType, kTypePlist)) {
        if (!TheData || TheData->Size() == 0)
            return {};
        auto document = std::make_shared<CXML>();
        readBounded(Command, [&](const CXMLReadLimits& limits) { document->loadFromString(TheData->Bytes(), limits); });
        return document;
    }
    if (SameCode(DataType, kTypeBinary)) {
        if (!TheData)
            return {};
        return TheData;
    }
    if (SameCode(DataType, kTypeJPEG)) {
        if (!TheData || TheData->Size() == 0)
            return {};
        return decodePicture(TheData->Bytes());
    }
    if (SameCode(DataType, kTypeImageFile)) {
        if (!TheData)
            throw TargetCommandError("cTargetCommand.GetData: an ImFl packet without a payload");
        return ProcessRawImageData();
    }
    if (SameCode(DataType, kTypeDouble)) {
        need(8);
        return qFromLittleEndian<double>(TheData->Bytes().constData());
    }
    if (SameCode(DataType, kTypeInteger)) {
        need(4);
        return qFromLittleEndian<qint32>(TheData->Bytes().constData());
    }
    if (SameCode(DataType, kTypeBoolean)) {
        need(1);
        return TheData->Bytes().at(0) != 0;
    }
    return {};
}

QImage cTargetCommand::ProcessRawImageData() const
{
    if (!TheData || TheData->Size() == 0)
        return QImage();
    // Read as unsigned, since a plain char may be negative for names of 128 bytes or more. With a
    // name length of 5 the file starts at offset 6, so a payload of 6 bytes holds no picture and
    // gives a null one.
    const qint64 nameLength = quint8(TheData->Bytes().at(0));
    if (1 + nameLength >= TheData->Size())
        return QImage();
    return decodePicture(TheData->Bytes().mid(qsizetype(1 + nameLength)));
}

void cTargetCommand::SetDataFromBoolean(bool value)
{
    DataType = kTypeBoolean;
    TheData = littleEndianBlock(QByteArray(1, value ? 1 : 0));
}

void cTargetCommand::SetDataFromDouble(double value)
{
    DataType = kTypeDouble;
    QByteArray bytes;
    appendLE64Double(bytes, value);
    TheData = littleEndianBlock(bytes);
}

void cTargetCommand::SetDataFromInteger(qint64 value)
{
    DataType = kTypeInteger;
    QByteArray bytes;
    // Negative values keep their two's complement form, so -1 travels as FF FF FF FF. GetData
    // reads the field as signed: 3000000000 comes back as -1294967296.
    appendLE32(bytes, quint32(quint64(value)));
    TheData = littleEndianBlock(bytes);
}

void cTargetCommand::SetDataFromJPEG(const QImage& picture, int quality)
{
    DataType = kTypeJPEG;
    if (picture.isNull())
        throw NilObjectException("cTargetCommand.SetDataFromJPEG: no picture");
    // Not passed through setCompressible: JPEG data is already compressed and deflating it would
    // gain next to nothing.
    TheData = std::make_shared<MemoryBlock>(ImageEncoding::EncodeJPEG(picture, quality));
}

void cTargetCommand::SetDataFromMemoryBlock(const std::shared_ptr<MemoryBlock>& block)
{
    DataType = kTypeBinary;
    if (!block)
        throw NilObjectException("cTargetCommand.SetDataFromMemoryBlock: no block");
    // The same threshold is handed on, so setCompressible always compresses here. Below it the
    // block stays shared with the caller, who should leave it unchanged until the packet has been
    // serialised.
    if (block->Size() >= kBinaryCompressFrom)
        setCompressible(block->Bytes(), kBinaryCompressFrom);
    else
        TheData = block;  // small payloads travel without a copy
}

void cTargetCommand::SetDataFromPlist(const CXMLRef& document)
{
    // Checked before DataType is touched, so a null document leaves the packet as it was. A
    // failure caught further down leaves TheData alone too, but DataType is already set by then.
    if (!document) {
        Globals::WriteLog(QStringLiteral("nil plist passed to cTargetCommand.SetDataFromPlist"), Globals::kError);
        return;
    }
    DataType = kTypePlist;
    try {
        setCompressible(document->SaveToString(), kPlistCompressFrom);
    } catch (const std::exception&) {
        Globals::WriteLog(QStringLiteral("error: cTargetCommand.SetDataFromPlist"), Globals::kError);
    }
}

void cTargetCommand::SetDataFromString(const QString& text)
{
    DataType = kTypeString;
    setCompressible(text.toUtf8(), kStringCompressFrom);
}

// Keeps payload and flag in step: the flag goes up only together with the prefixed zlib form. A
// payload of exactly `compressFrom` bytes is already compressed.
void cTargetCommand::setCompressible(const QByteArray& bytes, qint64 compressFrom)
{
    if (bytes.size() >= compressFrom) {
        TheData = littleEndianBlock(deflateLevel6(bytes));
        RawPacketFlags |= kCompressedFlag;
    } else {
        TheData = littleEndianBlock(bytes);
    }
}
