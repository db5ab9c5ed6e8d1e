#pragma once
// One cached block of a unit data file: the bytes of one aligned
// kBlockSize range, plus whatever the appender added behind them while the
// block held the end of the file.

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <list>
#include <memory>
#include <span>
#include <vector>

class diskCache;

class cDiskCacheChunk {
public:
    cDiskCacheChunk() = default;
    ~cDiskCacheChunk();
    cDiskCacheChunk(const cDiskCacheChunk&) = delete;
    cDiskCacheChunk& operator=(const cDiskCacheChunk&) = delete;

    // The block's bytes: the file's bytes from offsetStart as loaded, then
    // every record appended since. Null when the block holds no bytes.
    std::unique_ptr<MemoryBlock> data;
    // The block holds the end of its file, so appends go to it. (The
    // framework called this EOF, which is a macro here.)
    bool endOfFile = false;
    // Streams opened on this block and not yet given back: its users. The
    // cache never evicts a block that has one.
    QList<BinaryStream*> InUseStreams;
    // Monotonic microseconds of the load or the last getStream, strictly
    // increasing across the blocks of one cache: no two of its blocks share
    // a stamp, so the cache's recency order is the order of these stamps.
    double lastUsed = 0;
    quint32 offsetStart = 0;
    quint32 offsetEnd = 0;
    // The unit's data-file reference; blocks are matched by the identity of
    // this object, not by path. Holding it also keeps its address from being
    // reused by another reference while the block lives.
    std::shared_ptr<FolderItem> RawFolderitem;
    // Informational: the unit whose reader last moved onto the block.
    QString unitName;

    // Fills the block from its file: up to `length` bytes (0 means
    // kBlockSize) from `start`. A missing file gives a block with no bytes
    // and endOfFile set. Raises FilePermissionsExceptions when the file
    // exists but cannot be opened.
    void loadFromFile(const std::shared_ptr<FolderItem>& file, quint32 start, quint32 length);
    // Fills `chunks` (new blocks) with the consecutive blocks of `file` from
    // block start `start`, with one read: each as loadFromFile(file, its
    // start, 0) would fill it. Returns how many of them to keep: the first
    // always, then those up to the last that holds bytes (the rest lie past
    // the end of the file). Raises as loadFromFile. The loads are stamped
    // as uses by `lister`, the cache that will list the blocks (none: by
    // the clock).
    static qsizetype loadRunFromFile(const std::shared_ptr<FolderItem>& file, quint32 start,
                                     std::span<cDiskCacheChunk* const> chunks, diskCache* lister = nullptr);
    // A new big-endian stream over the block's own memory (not a copy),
    // counted as a user; null when the block holds no bytes. The block owns
    // the stream until releaseStream.
    BinaryStream* getStream();
    // Gives back and closes a stream from getStream; any other pointer
    // changes nothing.
    void releaseStream(BinaryStream* stream);
    // Appends one record (big-endian date then value) to the end block and
    // clears endOfFile once the block's range is full.
    void appendTwoDoubles(double date, double value);
    // Overwrites the value of the last record the end block holds.
    void replaceLastValue(double value);

    // Overwrites the value of the record that ends the block's bytes,
    // whether or not the block still takes appends (a full block holds the
    // last record of a file whose length is a multiple of the block size).
    void replaceValueOfLastHeldRecord(double value);

    qint64 byteCount() const { return data ? data->Size() : 0; }
    bool holds(qint64 offset) const { return offset >= offsetStart && offset < offsetEnd; }

    // The block's place in the cache's recency list while the cache lists
    // it (kept by diskCache only).
    std::list<cDiskCacheChunk*>::iterator recencyPos;
    bool inRecency = false;
    // The cache whose recency list holds the block: set only while
    // inRecency, so a block that outlives its cache never reaches it.
    diskCache* cache = nullptr;

private:
    // Stamps a use with the stamps of `lister`, the cache that lists the
    // block or is loading it; a block no cache lists is in no recency order
    // and takes the clock's reading.
    void stampUse(diskCache* lister);
    bool cacheEnabled() const;

    QList<std::shared_ptr<BinaryStream>> m_ownedStreams;
};
