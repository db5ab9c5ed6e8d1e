// The binary form of a keyed document: writer and reader. The layout is in
// core/CXMLBinaryData.h.

#include "core/CXML.h"
#include "core/CXMLBinaryData.h"
#include "core/Log.h"

#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

#include <string>

namespace {

using namespace CXMLBinaryData;

bool isMagic(const QByteArray& bytes)
{
    return bytes.size() >= kMagicSize &&
           QByteArray::fromRawData(bytes.constData(), kMagicSize)
                   .compare(QByteArray::fromRawData(kMagic, kMagicSize), Qt::CaseInsensitive) == 0;
}

void logLine(const QString& text)
{
    Globals::WriteLog(text, Globals::kOrdinary);
}

// Logs the reader's own line and raises; the line tells what the log reader
// lost, the exception tells the caller where.
[[noreturn]] void fail(const QString& line, const std::string& detail)
{
    logLine(line);
    throw CXMLFormatError("CXML::LoadFromBinaryStream: " + detail);
}

}  // namespace

namespace {

qint64 bytesLeft(const BinaryStream& stream, qint64 end)
{
    return end - stream.Position();
}

}  // namespace

// ---- Writer ----

void CXML::SaveToBinaryData(BinaryStream& stream) const
{
    writeDocument(stream, 0);
}

void CXML::writeDocument(BinaryStream& stream, int depth) const
{
    if (depth > kMaxNestingDepth)
        throw CXMLFormatError("CXML::SaveToBinaryData: \"" + Name.toStdString() + "\" is nested deeper than " +
                              std::to_string(kMaxNestingDepth) + " levels, which no reader would accept");
    stream.WriteBytes(QByteArray::fromRawData(kMagic, kMagicSize));
    stream.WriteUInt8(kVersion);
    stream.WriteUInt8(kOrderLittle);
    stream.SetLittleEndian(true);
    stream.WriteUInt8(kPadding);
    stream.WriteUInt8(kPadding);

    // Index loops, bounds re-checked after every yield: another thread may
    // change this document meanwhile.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QByteArray key = m_entries[i].key.toUtf8();
        const QByteArray value = m_entries[i].value.toUtf8();
        stream.WriteUInt8(kTagValue);
        stream.WriteInt32(qint32(key.size()));
        stream.WriteBytes(key);
        stream.WriteInt32(qint32(value.size()));
        stream.WriteBytes(value);
        YieldToNextThread();
    }
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const CXMLRef child = m_slots[i];
        if (child) {
            const QByteArray name = child->Name.toUtf8();
            stream.WriteUInt8(kTagContainer);
            stream.WriteInt32(qint32(name.size()));
            stream.WriteBytes(name);
            child->writeDocument(stream, depth + 1);
        }
        YieldToNextThread();
    }
    stream.WriteUInt8(kTagEnd);
}

QByteArray CXML::SaveToString() const
{
    MemoryBlock block;
    BinaryStream stream(block);
    SaveToBinaryData(stream);
    return block.Bytes();
}

// ---- Reader ----

void CXML::LoadFromBinaryStream(BinaryStream& stream, const CXMLReadLimits& limits)
{
    ReadContext context{stream, stream.Length(), limits.maxElements};
    readDocument(context, 0);
}

void CXML::loadFromString(const QByteArray& bytes, const CXMLReadLimits& limits)
{
    if (!isMagic(bytes))
        return;
    BinaryStream stream(bytes);
    LoadFromBinaryStream(stream, limits);
}

void CXML::countElement(ReadContext& context)
{
    if (context.elementsLeft < 0)
        return;
    if (context.elementsLeft == 0)
        throw CXMLLimitError("CXML::LoadFromBinaryStream: more elements than the bound allows, at offset " +
                             std::to_string(context.stream.Position()));
    --context.elementsLeft;
}

QString CXML::readText(ReadContext& context, const char* what)
{
    BinaryStream& s = context.stream;
    const qint64 at = s.Position();
    if (bytesLeft(s, context.end) < 4)
        fail(QStringLiteral("cXML.LoadFromBinaryStream: data cut short in a %1 length at offset %2")
                 .arg(QLatin1String(what))
                 .arg(at),
             std::string("data ends inside the ") + what + " length at offset " + std::to_string(at));
    const qint32 length = s.ReadInt32();
    if (length < 0 || length > bytesLeft(s, context.end))
        fail(QStringLiteral("cXML.LoadFromBinaryStream: %1 length %2 at offset %3 does not fit the "
                            "%4 bytes that follow")
                 .arg(QLatin1String(what))
                 .arg(length)
                 .arg(at)
                 .arg(bytesLeft(s, context.end)),
             std::string(what) + " length " + std::to_string(length) + " at offset " + std::to_string(at) +
                 " does not fit the data");
    return s.ReadUTF8(length);
}

// Reads one document whose header starts at the stream's position. Returns
// true when its end mark was read, false when the data ended first (the
// document then holds what was read; the caller's document ends too).
//
// Byte order: each document's lengths are read in the order its own header
// names (or, for an unknown order byte, the order in force when the header
// was read). When a child ends, the parent's order is restored, so a child
// whose header names another order cannot change how the rest of its
// parent is read. Well-formed data, where every header names the same order,
// reads the same either way.
bool CXML::readDocument(ReadContext& context, int depth)
{
    BinaryStream& s = context.stream;

    if (!isMagic(s.ReadBytes(kMagicSize)))
        fail(QStringLiteral("cXML.LoadFromBinaryStream: This is not an Vemo file"),
             "no \"Vemb\" magic at offset " + std::to_string(std::max<qint64>(0, s.Position() - kMagicSize)));
    if (bytesLeft(s, context.end) < kHeaderSize - kMagicSize)
        fail(QStringLiteral("cXML.LoadFromBinaryStream: data cut short in a document header at "
                            "offset %1")
                 .arg(s.Position()),
             "data ends inside the document header at offset " + std::to_string(s.Position()));

    const quint8 version = s.ReadUInt8();
    if (version >= kFirstUnknownVersion)
        fail(QStringLiteral("Incompatible data file version found %1 but expected %2").arg(version).arg(kVersion),
             "unsupported version byte " + std::to_string(version));

    const quint8 order = s.ReadUInt8();
    if (order == kOrderLittle)
        s.SetLittleEndian(true);
    else if (order == kOrderBig)
        s.SetLittleEndian(false);
    else
        logLine(QStringLiteral("read error unable to get byte order"));
    const bool littleEndian = s.LittleEndian();
    s.ReadBytes(2);

    while (true) {
        const qint64 at = s.Position();
        if (at >= context.end)
            return false;
        const quint8 tag = s.ReadUInt8();
        // A file that shrinks while it is read ends before `context.end`;
        // reads there come up empty and would be taken for skipped tags
        // without end.
        if (s.Position() == at)
            return false;
        switch (tag) {
        case kTagEnd:
            return true;
        case kTagValue: {
            countElement(context);
            const QString key = readText(context, "key");
            const QString value = readText(context, "value");
            storeValue(key, value);
            break;
        }
        case kTagContainer: {
            countElement(context);
            const QString name = readText(context, "child name");
            if (depth + 1 > kMaxNestingDepth)
                fail(QStringLiteral("cXML.LoadFromBinaryStream: documents nested deeper than %1 "
                                    "levels at offset %2")
                         .arg(kMaxNestingDepth)
                         .arg(s.Position()),
                     "documents nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
            auto child = std::make_shared<CXML>();
            child->Name = name;
            // A fresh child cannot hold this document: no cycle check needed.
            m_slots.push_back(child);
            const bool complete = child->readDocument(context, depth + 1);
            s.SetLittleEndian(littleEndian);
            if (!complete)
                return false;
            break;
        }
        default:
            break;  // unknown tag: skipped
        }
        YieldToNextThread();
    }
}
