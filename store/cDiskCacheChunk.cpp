/*
 * Holds one block of a unit's data file in memory and lends out streams for reading it. Loading,
 * alone or as a run of neighbouring blocks, sets the block's file range, its bytes and endOfFile,
 * which says whether the file stops within this block. The append and replace methods rely on that
 * state to keep the held bytes in step with new values; they change memory and leave the file
 * alone. Loading and lending a stream also stamp the block as used and tell the cache that lists
 * it, if there is one.
 */
#include "store/cDiskCacheChunk.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "platform/Clocks.h"
#include "store/FilePermissionsExceptions.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitFileFormat.h"
#include "store/diskCache.h"

#include <QtEndian>

#include <vector>

cDiskCacheChunk::~cDiskCacheChunk()
{
    if (cache)
        cache->forget(this);
}

void cDiskCacheChunk::stampUse(diskCache* lister)
{
    // A block being loaded may not be listed yet, so the stamp comes from the lister passed in;
    // with no lister the clock supplies it.
    lastUsed = lister ? lister->nextStamp() : Clocks::Microseconds();
    if (cache)
        cache->touched(this);
}

// A length of 0 means a full block. The old bytes are dropped before the file is checked or read,
// so a load that throws leaves the block without data but with its new range.
void cDiskCacheChunk::loadFromFile(const std::shared_ptr<FolderItem>& file, quint32 start, quint32 length)
{
    const quint32 span = length == 0 ? quint32(UnitFileFormat::kBlockSize) : length;
    stampUse(cache);
    RawFolderitem = file;
    offsetStart = start;
    offsetEnd = start + span;
    data.reset();
    if (!file || file->IsNull())
        throw NilObjectException("cDiskCacheChunk.loadFromFile: no data file");
    // One read of one byte more than the block: whether it came back short
    // tells whether the file ends within (or exactly at the end of) the block.
    QByteArray bytes;
    bool missing = false;
    if (!OpenUnitFiles::readAt(file, start, qint64(span) + 1, bytes, missing))
        throw FilePermissionsExceptions(QStringLiteral("cDiskCacheChunk"), QStringLiteral("loadFromFile"),
                                        QStringLiteral("error opening file \"") + file->Name() +
                                            QStringLiteral("\" for reading"));
    // A missing file counts as an empty last block, not an error; data stays null and
    // appendTwoDoubles can still start it.
    if (missing) {
        endOfFile = true;
        return;
    }
    // With a span of 100, 101 bytes back mean more follows and the extra byte is cut off; 100 or
    // fewer mean the file ends here.
    endOfFile = bytes.size() <= qint64(span);
    if (!endOfFile)
        bytes.truncate(span);
    if (!bytes.isEmpty())
        data = std::make_unique<MemoryBlock>(bytes);
}

// Fills neighbouring blocks with one read and returns how many, counted from the front, are
// usable. The caller must pass at least one chunk; those beyond the returned count hold no data
// and their endOfFile is not set here.
qsizetype cDiskCacheChunk::loadRunFromFile(const std::shared_ptr<FolderItem>& file, quint32 start,
                                           std::span<cDiskCacheChunk* const> chunks, diskCache* lister)
{
    constexpr qint64 span = UnitFileFormat::kBlockSize;
    for (size_t i = 0; i < chunks.size(); ++i) {
        cDiskCacheChunk& chunk = *chunks[i];
        chunk.stampUse(lister);
        chunk.RawFolderitem = file;
        chunk.offsetStart = start + quint32(i * span);
        chunk.offsetEnd = chunk.offsetStart + quint32(span);
        chunk.data.reset();
    }
    if (!file || file->IsNull())
        throw NilObjectException("cDiskCacheChunk.loadRunFromFile: no data file");
    // Each block's bytes go straight to its own buffer, and one byte past
    // the run tells whether the file ends within (or exactly at the end of)
    // the last block, as loadFromFile's one extra byte does.
    std::vector<QByteArray> buffers(chunks.size());
    std::vector<std::span<char>> parts;
    parts.reserve(chunks.size() + 1);
    for (QByteArray& buffer : buffers) {
        buffer = QByteArray(span, Qt::Uninitialized);
        parts.emplace_back(buffer.data(), size_t(span));
    }
    char pastTheRun = 0;
    parts.emplace_back(&pastTheRun, 1);
    bool missing = false;
    const qint64 got = OpenUnitFiles::readScattered(file, start, parts, missing);
    if (got < 0)
        throw FilePermissionsExceptions(QStringLiteral("cDiskCacheChunk"), QStringLiteral("loadRunFromFile"),
                                        QStringLiteral("error opening file \"") + file->Name() +
                                            QStringLiteral("\" for reading"));
    if (missing) {
        chunks.front()->endOfFile = true;
        return 1;
    }
    // For three blocks of 100 bytes, got = 250 leaves 250, 150 and 50, so all three are kept and
    // the last is the end. With got = 200 the second has exactly 100 left and is the end, and the
    // third is not kept. The first is kept even when the file is empty.
    qsizetype keep = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const qint64 left = got - qint64(i) * span;  // the file's bytes from this block's start
        if (i > 0 && left <= 0)
            break;
        cDiskCacheChunk& chunk = *chunks[i];
        chunk.endOfFile = left <= span;
        if (left > 0) {
            // The buffers were allocated uninitialized, so the part the read did not fill must be
            // cut off.
            buffers[i].truncate(qMin(left, span));
            chunk.data = std::make_unique<MemoryBlock>(buffers[i]);
        }
        keep = qsizetype(i) + 1;
    }
    return keep;
}

// Returns null when the block holds no data. The chunk owns the stream, so the caller hands it
// back through releaseStream and must not delete it.
BinaryStream* cDiskCacheChunk::getStream()
{
    stampUse(cache);
    if (!data)
        return nullptr;
    auto stream = std::make_shared<BinaryStream>(*data);
    stream->SetLittleEndian(false);
    stream->SetPosition(0);
    m_ownedStreams.append(stream);
    InUseStreams.append(stream.get());
    return stream.get();
}

// Null, or a stream this chunk did not lend or has already taken back, is ignored.
void cDiskCacheChunk::releaseStream(BinaryStream* stream)
{
    if (!stream)
        return;
    for (qsizetype i = 0; i < InUseStreams.size(); ++i) {
        if (InUseStreams.at(i) != stream)
            continue;
        InUseStreams.removeAt(i);
        for (qsizetype j = 0; j < m_ownedStreams.size(); ++j) {
            if (m_ownedStreams.at(j).get() == stream) {
                m_ownedStreams.removeAt(j);  // closes it
                break;
            }
        }
        return;
    }
}

bool cDiskCacheChunk::cacheEnabled() const
{
    // A block no cache lists any more (dropped, or never listed) takes
    // appends from whoever still holds it.
    return !cache || cache->diskCacheEnabled;
}

void cDiskCacheChunk::appendTwoDoubles(double date, double value)
{
    if (!endOfFile) {
        Globals::WriteLog(QStringLiteral("append data attempted for disk cache block that is not the end of the file."),
                          Globals::kOrdinary);
        return;
    }
    if (!cacheEnabled())
        return;
    if (!data)
        data = std::make_unique<MemoryBlock>(0);
    QByteArray& bytes = data->Bytes();
    char record[UnitFileFormat::kRecordSize];
    qToBigEndian(date, record);
    qToBigEndian(value, record + UnitFileFormat::kValueOffset);
    bytes.append(record, UnitFileFormat::kRecordSize);
    if (bytes.size() >= qint64(offsetEnd - offsetStart))
        endOfFile = false;  // the next record starts the next block
}

void cDiskCacheChunk::replaceLastValue(double value)
{
    // Only the block at the file's end holds the newest record. An append that fills the block
    // clears endOfFile, so that record can then be changed only through
    // replaceValueOfLastHeldRecord.
    if (!endOfFile || !cacheEnabled() || !data || data->Size() < UnitFileFormat::kValueOffset)
        return;
    qToBigEndian(value, data->Bytes().data() + data->Size() - UnitFileFormat::kValueOffset);
}

void cDiskCacheChunk::replaceValueOfLastHeldRecord(double value)
{
    if (!cacheEnabled() || !data || data->Size() < UnitFileFormat::kRecordSize)
        return;
    qToBigEndian(value, data->Bytes().data() + data->Size() - UnitFileFormat::kValueOffset);
}
