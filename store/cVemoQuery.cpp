#include "store/cVemoQuery.h"

#include "core/RuntimeException.h"
#include "core/TimeHelpers.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "store/QueryResultData.h"

namespace {

// The name travels behind a 16-bit length. A longer name is cut at a
// character boundary so that the length always describes the bytes that
// follow and a reader stays in step; the name is only a label.
QByteArray nameBytesFor(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= QueryResultData::kMaxNameBytes)
        return bytes;
    qsizetype cut = QueryResultData::kMaxNameBytes;
    // Step back over UTF-8 continuation bytes (10xxxxxx) to a lead byte.
    while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

std::optional<DateValue> dateFromSeconds(double seconds)
{
    // 0 stands for "no date"; NaN and negatives read back as none too.
    if (seconds > 0)
        return DateValue(seconds);
    return std::nullopt;
}

}  // namespace

cVemoQuery::cVemoQuery() : uniqueID(Globals::uniqueMicroseconds()) {}

quint32 cVemoQuery::count() const
{
    return quint32(dateCache.size() - 1);
}

void cVemoQuery::SaveToStream(BinaryStream* stream) const
{
    if (!stream)
        return;
    const qint64 points = qint64(qMin(dateCache.size(), valueCache.size()));
    // The last index is 32 bits and 0xFFFFFFFF already means "no points".
    if (qint64(points) >= qint64(QueryResultData::kNoPoints))
        throw RuntimeException("cVemoQuery.SaveToStream: " + std::to_string(points) +
                               " points do not fit the 32-bit last index");
    const bool little = stream->LittleEndian();
    stream->SetLittleEndian(false);
    stream->WriteDouble(queryStartDate ? queryStartDate->TotalSeconds() : 0.0);
    stream->WriteDouble(queryEndDate ? queryEndDate->TotalSeconds() : 0.0);
    // Offsets of 4 GiB and more keep their low 32 bits.
    stream->WriteUInt32(quint32(quint64(startOffset)));
    stream->WriteDouble(unitUniqueID);
    stream->WriteDouble(uniqueID);
    const QByteArray name = nameBytesFor(unitName);
    stream->WriteUInt16(quint16(name.size()));
    stream->WriteBytes(name);
    stream->WriteUInt32(quint32(points - 1));
    for (qint64 i = 0; i < points; ++i) {
        stream->WriteDouble(dateCache[size_t(i)]);
        stream->WriteDouble(valueCache[size_t(i)]);
        YieldToNextThread();
    }
    stream->SetLittleEndian(little);
}

void cVemoQuery::loadFromStream(BinaryStream* stream)
{
    if (!stream)
        return;
    const bool little = stream->LittleEndian();
    stream->SetLittleEndian(false);
    auto remaining = [stream] { return stream->Length() - stream->Position(); };
    auto cutShort = [&](const std::string& what) {
        stream->SetLittleEndian(little);
        return RuntimeException("cVemoQuery.loadFromStream: the stream ends before " + what);
    };

    if (remaining() < QueryResultData::kNameOffset)
        throw cutShort("the name length");
    const double start = stream->ReadDouble();
    const double end = stream->ReadDouble();
    const quint32 offset = stream->ReadUInt32();
    const double unitID = stream->ReadDouble();
    const double resultID = stream->ReadDouble();
    const quint16 nameLength = stream->ReadUInt16();
    if (remaining() < qint64(nameLength) + 4)
        throw cutShort("the name and the last index");
    const QByteArray nameBytes = stream->ReadBytes(nameLength);
    const quint32 lastIndex = stream->ReadUInt32();
    const qint64 points = lastIndex == QueryResultData::kNoPoints ? 0 : qint64(lastIndex) + 1;
    // The last index is taken at its word only when the bytes are there.
    if (remaining() < points * QueryResultData::kPointSize)
        throw cutShort(std::to_string(points) + " points");

    std::vector<double> dates(size_t(points), 0.0);
    std::vector<double> values(size_t(points), 0.0);
    for (size_t i = 0; i < size_t(points); ++i) {
        dates[i] = stream->ReadDouble();
        values[i] = stream->ReadDouble();
        YieldToNextThread();
    }
    stream->SetLittleEndian(little);

    queryStartDate = dateFromSeconds(start);
    queryEndDate = dateFromSeconds(end);
    startOffset = offset;
    unitUniqueID = unitID;
    uniqueID = resultID;
    unitName = QString::fromUtf8(nameBytes);
    dateCache = std::move(dates);
    valueCache = std::move(values);
}

MemoryBlock cVemoQuery::saveToMemoryBlock() const
{
    MemoryBlock block(0);
    BinaryStream stream(block);
    SaveToStream(&stream);
    stream.Close();
    return block;
}

void cVemoQuery::LoadFromMemoryBlock(const MemoryBlock& block)
{
    BinaryStream stream(block.Bytes());
    loadFromStream(&stream);
}

void cVemoQuery::AppendToMemoryBlock(MemoryBlock& block) const
{
    BinaryStream stream(block);
    stream.SetPosition(block.Size());
    SaveToStream(&stream);
    stream.Close();
}
