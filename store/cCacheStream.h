#pragma once
// A forward reader of one unit's data file, one big-endian double at a
// time, served from the disk block cache instead of the file. A record is
// two reads: date, then value.
//
// The reader is one user of its current block (it holds a stream counted in
// the block's InUseStreams), so the cache never evicts the block under it.
// The destructor gives the block back, so a reader dropped on any path,
// exceptions included, pins nothing.
//
// Eof() measures the offset against the whole records of the data file's
// length on disk, so records appended while the reader stands at the end
// make it false again, and a partial record at the end is never read.
// The length is asked of the file system only when the offset reaches the
// length last seen or the reader moves to another block, which keeps a read
// loop free of system calls.

#include "platform/Baton.h"
#include "store/cDiskCacheChunk.h"

#include <QString>
#include <QtEndian>
#include <limits>
#include <memory>

class diskCache;

class cCacheStream {
public:
    cCacheStream() = default;
    ~cCacheStream();
    cCacheStream(const cCacheStream&) = delete;
    cCacheStream& operator=(const cCacheStream&) = delete;

    // Binds the data file and sets the offset to 0; takes no block.
    void open(const std::shared_ptr<FolderItem>& file);

    qint64 offset() const { return moffset; }
    // Moves to byte `value` (negative counts as 0). Raises
    // NilObjectException when the cache gives no block.
    void setOffset(qint64 value);

    // The next double; 0 past the bytes of the block. Raises
    // NilObjectException when the cache gives no block.
    double ReadDouble()
    {
        // Within the bytes the current block had when the reader last looked:
        // they never shrink, so no check of the block is needed.
        if (Q_LIKELY(moffset + 8 <= m_fastLimit)) {
            const char* p = m_fastBytes->Bytes().constData() + (moffset - m_fastBase);
            moffset += 8;
            return qFromBigEndian<double>(p);
        }
        return readDoubleSlow();
    }

    // Reads whole records (date, value) from the offset while one ends at or
    // before byte `limit`, calling visit(date, value) for each and yielding
    // after each; stops after the record for which visit returns false. The
    // same records and yields as pairs of ReadDouble, but a run of records
    // inside one block is read straight from the block's memory, so visit
    // must not append to the unit being read (other threads may, at the
    // yields).
    template <typename Visit>
    void forEachRecord(qint64 limit, Visit&& visit);

    // True at the end of the data (also for a reader never opened).
    bool Eof()
    {
        if (Q_LIKELY(moffset < m_knownLength))
            return false;
        return eofSlow();
    }
    bool EndOfFile() { return Eof(); }

    // Date of a record of the current block by 1-based index (0 names the
    // first record too); the largest double past the block's bytes or
    // without a block. Leaves the offset on the following record.
    double getDateAtIndex(qint64 index);
    // Moves to record `record` (0-based) of the current block.
    void setToRecordOffset(qint64 record);
    // Gives the current block back; the offset is kept.
    void close();

    // The framework's readable-stream members: nothing is read as text.
    QString Read(qint64 count) { return QString(); }
    bool ReadError() const { return false; }

    // Informational: handed to every block the reader moves to.
    QString unitName;
    // The cache its blocks come from, handed over by the unit that opens it;
    // without one every block is read afresh and kept by no cache.
    diskCache* cache = nullptr;

    static constexpr double kLargestDouble = std::numeric_limits<double>::max();

private:
    void moveToBlock(qint64 offset);
    void releaseBlock();
    [[gnu::cold]] double readDoubleSlow();
    [[gnu::cold]] bool eofSlow();
    bool blockIsStale() const;

    std::shared_ptr<FolderItem> rawFolderitem;
    std::shared_ptr<cDiskCacheChunk> currentChunk;
    BinaryStream* chunkBinaryStream = nullptr;
    qint64 moffset = 0;
    qint64 m_knownLength = -1;  // file length last asked of the file system
    // The fast read path: the current block's memory, the file offset of its
    // first byte, and the end of the bytes it held at the last look.
    void refreshFastPath();
    const MemoryBlock* m_fastBytes = nullptr;
    qint64 m_fastBase = 0;
    qint64 m_fastLimit = 0;
    // While forEachRecord runs: the byte it reads up to, so that a block
    // missed on the way is loaded together with the uncached blocks after
    // it that the run will read (at most kReadAheadBlocks).
    qint64 m_runLimit = 0;
    static constexpr qint64 kReadAheadBlocks = 8;
    struct RunLimit {
        cCacheStream& stream;
        RunLimit(cCacheStream& s, qint64 limit) : stream(s) { stream.m_runLimit = limit; }
        ~RunLimit() { stream.m_runLimit = 0; }
    };
};

template <typename Visit>
void cCacheStream::forEachRecord(qint64 limit, Visit&& visit)
{
    constexpr qint64 kRecord = 16;
    const RunLimit run(*this, limit);
    while (moffset + kRecord <= limit) {
        if (moffset + kRecord > m_fastLimit) {
            // The record is not (or not wholly) in the bytes already seen:
            // the reads move blocks and look again.
            const double date = ReadDouble();
            const double value = ReadDouble();
            const bool more = visit(date, value);
            YieldToNextThread();
            if (!more)
                return;
            continue;
        }
        // A run inside the current block. A yield that hands on may let the
        // appender grow the block, which can move its memory, so the run
        // ends there and the next one takes the address again.
        const char* bytes = m_fastBytes->Bytes().constData() - m_fastBase;
        const qint64 end = qMin(limit, m_fastLimit);
        qint64 at = moffset;
        while (at + kRecord <= end) {
            const double date = qFromBigEndian<double>(bytes + at);
            const double value = qFromBigEndian<double>(bytes + at + 8);
            at += kRecord;
            const bool more = visit(date, value);
            if (Q_UNLIKELY(Baton::SliceOver())) {
                moffset = at;
                Baton::detail::YieldSlow();
                if (!more)
                    return;
                break;
            }
            if (!more) {
                moffset = at;
                return;
            }
        }
        moffset = at;
    }
}
