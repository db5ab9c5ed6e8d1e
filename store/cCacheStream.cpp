#include "store/cCacheStream.h"

#include "core/CXMLErrors.h"
#include "core/RuntimeException.h"
#include "platform/FileOps.h"
#include "store/UnitFileFormat.h"
#include "store/UnitUnreadableException.h"
#include "store/diskCache.h"

cCacheStream::~cCacheStream()
{
    close();
}

void cCacheStream::open(const std::shared_ptr<FolderItem>& file)
{
    rawFolderitem = file;
    moffset = 0;
}

void cCacheStream::refreshFastPath()
{
    if (chunkBinaryStream && currentChunk && currentChunk->data) {
        m_fastBytes = currentChunk->data.get();
        m_fastBase = currentChunk->offsetStart;
        m_fastLimit =
            m_fastBase + qMin<qint64>(currentChunk->data->Size(), qint64(currentChunk->offsetEnd) - m_fastBase);
    } else {
        m_fastBytes = nullptr;
        m_fastLimit = 0;
    }
}

void cCacheStream::releaseBlock()
{
    m_fastBytes = nullptr;
    m_fastLimit = 0;
    if (currentChunk)
        currentChunk->releaseStream(chunkBinaryStream);
    chunkBinaryStream = nullptr;
    currentChunk.reset();
}

void cCacheStream::moveToBlock(qint64 offset)
{
    releaseBlock();
    // Blocks after this one that the running forEachRecord will read.
    const qint64 ahead = m_runLimit > offset
                             ? qMin((m_runLimit - 1) / UnitFileFormat::kBlockSize - offset / UnitFileFormat::kBlockSize,
                                    kReadAheadBlocks)
                             : 0;
    diskCache::ChunkRef chunk;
    if (cache) {
        chunk = cache->getDiskBlock(rawFolderitem, quint32(offset), ahead);
    } else {
        chunk = std::make_shared<cDiskCacheChunk>();
        chunk->loadFromFile(rawFolderitem, quint32(UnitFileFormat::BlockStart(offset)), 0);
    }
    if (!chunk)
        throw UnitUnreadableException("cCacheStream: the disk cache gave no block", unitName);
    currentChunk = chunk;
    chunkBinaryStream = chunk->getStream();
    chunk->unitName = unitName;
    if (chunkBinaryStream)
        chunkBinaryStream->SetPosition(offset - qint64(chunk->offsetStart));
    // A block without bytes lies at or past the end as the cache saw it: a
    // good moment to ask the file system again.
    if (!chunk->data)
        m_knownLength = -1;
    refreshFastPath();
}

void cCacheStream::setOffset(qint64 value)
{
    if (value < 0)
        value = 0;
    moffset = value;
    if (currentChunk && currentChunk->holds(value)) {
        if (chunkBinaryStream)
            chunkBinaryStream->SetPosition(value - qint64(currentChunk->offsetStart));
        return;
    }
    moveToBlock(value);
}

bool cCacheStream::blockIsStale() const
{
    // A block the cache no longer lists (dropped, or made with the cache
    // off) is not kept in step with the file by the appender.
    return !cache || !cache->diskCacheEnabled || !cache->ActiveDiskChunks.contains(currentChunk);
}

double cCacheStream::readDoubleSlow()
{
    for (int attempt = 0;; ++attempt) {
        if (!currentChunk || moffset >= qint64(currentChunk->offsetEnd) || moffset < qint64(currentChunk->offsetStart))
            moveToBlock(moffset);
        // A block that had no bytes when the reader arrived may have been
        // given some by the appender since.
        if (!chunkBinaryStream && currentChunk->data)
            chunkBinaryStream = currentChunk->getStream();
        const qint64 rel = moffset - qint64(currentChunk->offsetStart);
        if (chunkBinaryStream && rel + 8 <= currentChunk->data->Size()) {
            refreshFastPath();
            moffset += 8;
            return qFromBigEndian<double>(currentChunk->data->Bytes().constData() + rel);
        }
        // The block lacks these bytes. When it is no longer the one the
        // cache keeps in step, the file may hold them: take a fresh block
        // once. Otherwise never read outside the block's memory.
        if (attempt == 0 && blockIsStale() &&
            moffset < UnitFileFormat::WholeRecordBytes(FileOps::LogicalLength(*rawFolderitem))) {
            moveToBlock(moffset);
            continue;
        }
        moffset += 8;
        return 0;
    }
}

bool cCacheStream::eofSlow()
{
    // A reader never positioned (an empty file's reader) is at its end.
    if (!rawFolderitem || !currentChunk)
        return true;
    // Whole records only: bytes another program added past the last record,
    // or the rest of a record it cut short, are no data to read.
    m_knownLength = UnitFileFormat::WholeRecordBytes(FileOps::LogicalLength(*rawFolderitem));
    if (!chunkBinaryStream && currentChunk->data)
        chunkBinaryStream = currentChunk->getStream();
    refreshFastPath();
    return moffset >= m_knownLength;
}

double cCacheStream::getDateAtIndex(qint64 index)
{
    if (!chunkBinaryStream)
        return kLargestDouble;
    const qint64 position = index <= 0 ? 0 : (index - 1) * UnitFileFormat::kRecordSize;
    const QByteArray& bytes = currentChunk->data->Bytes();
    if (position + 8 > bytes.size())
        return kLargestDouble;
    moffset = qint64(currentChunk->offsetStart) + position + UnitFileFormat::kRecordSize;
    return qFromBigEndian<double>(bytes.constData() + position);
}

void cCacheStream::setToRecordOffset(qint64 record)
{
    if (!currentChunk)
        throw NilObjectException("cCacheStream.setToRecordOffset: no current block");
    moffset = qint64(currentChunk->offsetStart) + record * UnitFileFormat::kRecordSize;
    if (chunkBinaryStream)
        chunkBinaryStream->SetPosition(record * UnitFileFormat::kRecordSize);
}

void cCacheStream::close()
{
    releaseBlock();
    m_knownLength = -1;
}
