#pragma once
// The cache of kBlockSize blocks of unit data files, shared by every reader
// on every thread. Readers (cCacheStream) read records out of
// the blocks' memory; the appender keeps the block that holds the end of a
// file in step with the file; index rebuilds and deletions drop a unit's
// blocks.
//
// Locking: cacheAccessSemaphore (one permit) guards every change of the
// list. A worker waits for it; the main thread tries it and hands the baton
// on between tries, unless the program state's gDebugBlockMainThread is set,
// when it waits too.
// A hit takes no permit, nor does an append to a file none of whose listed
// blocks holds or claims its end. A miss takes it, searches once more (so
// two threads that miss the same range never both add a block for it),
// evicts and loads.

#include "store/cDiskCacheChunk.h"

#include <QHash>
#include <QList>
#include <QVarLengthArray>
#include <cstddef>
#include <list>
#include <memory>

class ProgramState;
class cDatabase;
class cSemaphore;

// One per program (each test catalogue its own), handed to the catalogue and
// from it to every unit. It carries the program's state to them: the
// catalogue and its units read the database folder and the store's switches
// through the cache they were given.
class diskCache {
public:
    using ChunkRef = std::shared_ptr<cDiskCacheChunk>;

    // Made without the program's state, the cache keeps a fresh one of its
    // own (a test's): no database folder, binary search on, the main thread
    // not blocked.
    diskCache();
    // `state` outlives the cache.
    explicit diskCache(ProgramState& state);
    ~diskCache();
    diskCache(const diskCache&) = delete;
    diskCache& operator=(const diskCache&) = delete;

    // What a unit made outside a catalogue holds of the cache it reads
    // through: empty once the cache is gone.
    using Handle = std::weak_ptr<diskCache*>;
    Handle handle() const { return mSelf; }

    // The program's state that the cache, the catalogue made with it and
    // their units read.
    ProgramState& state() const { return *mState; }

    // The cached blocks, oldest addition first. Eviction drops the least
    // recently used block that no stream holds (smallest lastUsed), found through
    // a recency list kept beside this one. Read it freely, but change it only through the functions below: they keep
    // an index by file and block number beside it, and a block added from
    // outside is never found by getDiskBlock.
    QList<ChunkRef> ActiveDiskChunks;
    // Created at start-up; created on first use when missing.
    std::unique_ptr<cSemaphore> cacheAccessSemaphore;
    // Preference "enableCache".
    bool diskCacheEnabled = true;
    // Preference "cacheNodeSize": the list holds at most kChunkLimit + 1 blocks
    // unless every block is in use.
    qint64 kChunkLimit = 400;
    // Preference "DrawBuildTimes"; read by the graph builder, not by the cache.
    bool drawRenderTimes = false;

    // The block of `file` whose range holds `offset`, loaded on a miss. With the
    // cache off, a new block that is not kept. Null after a failure (logged
    // "exception in getDiskBlock").
    // A reader that will go on through the following blocks passes how many
    // (`ahead`): a miss then loads those that are not cached with the same
    // read, one system call for the run instead of one per block, and lists
    // them as if each had been missed in turn.
    ChunkRef getDiskBlock(const std::shared_ptr<FolderItem>& file, quint32 offset, qint64 ahead = 0);

    // The block that appends to `file` must go to: the one whose range holds
    // byte `endOffset` (16 x the unit's record count) and whose bytes end exactly
    // there. Any other block of the file that claims the end, or that holds the
    // end offset with bytes that disagree, is dropped from the list so that
    // readers reload it from the file. Null when no block qualifies, when the
    // cache is off, or after a failure.
    ChunkRef getCurrentDiskBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset);

    // The block that holds the last record of `file`, whose file length is
    // `endOffset` (16 x the record count): the block whose bytes end exactly
    // there, full or not. A block of the file that holds that record with other
    // bytes is dropped. Null when none is cached, the cache is off, or after a
    // failure.
    ChunkRef getLastRecordBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset);

    // Drops every block of the unit's data file, or every block when unit is
    // null. Holders of dropped blocks keep using them; they are no longer found.
    void ClearDiskCache(const cDatabase* unit);
    void ClearDiskCache(const std::shared_ptr<FolderItem>& file);
    // Every block (the preferences window, when the cache is turned off or made
    // smaller).
    void ClearDiskCache(std::nullptr_t) { ClearDiskCache(static_cast<const cDatabase*>(nullptr)); }

    // Takes the permit as the calling thread must (see above) and gives it back
    // when it goes out of scope.
    class PermitGuard {
    public:
        explicit PermitGuard(diskCache& cache);
        ~PermitGuard();
        PermitGuard(const PermitGuard&) = delete;
        PermitGuard& operator=(const PermitGuard&) = delete;

    private:
        // The cache's semaphore, asked for once: it is made on first use and
        // kept for the cache's life.
        cSemaphore& mSemaphore;
    };

private:
    friend class cDiskCacheChunk;

    // One file's listed blocks by block number, and the numbers of those that
    // were loaded holding the end of the file. Only a load sets a block's
    // endOfFile, so every listed block that has it set is among `endClaimants`
    // (which may also name blocks that have lost it since, or are gone): the
    // appender looks at these and at the block holding the end, not at every
    // block.
    struct FileBlocks {
        QHash<quint32, ChunkRef> byNumber;
        QVarLengthArray<quint32, 2> endClaimants;
    };

    // Kept by cDiskCacheChunk: a listed block was used (moves to the recent end
    // of the recency list) or is being destroyed.
    void touched(cDiskCacheChunk* chunk);
    void forget(cDiskCacheChunk* chunk);
    // The stamp of a use of a block this cache lists or is loading: the
    // monotonic clock, or just above the last stamp when the clock has not
    // moved since, so that two uses within one tick still get distinct,
    // ordered stamps.
    double nextStamp();

    cSemaphore& semaphore();
    bool everyListedBlockIndexed() const;
    void unlinkRecency(cDiskCacheChunk* chunk);
    void indexBlock(const ChunkRef& chunk);
    void unindexBlock(const ChunkRef& chunk);
    void removeBlockAt(qsizetype i);
    void removeBlock(const ChunkRef& chunk);
    ChunkRef findBlock(const std::shared_ptr<FolderItem>& file, quint32 offset) const;
    qint64 makeRoom(qint64 count);
    qint64 uncachedAfter(const std::shared_ptr<FolderItem>& file, quint32 offset, qint64 ahead) const;
    qsizetype listPosition(const cDiskCacheChunk* chunk) const;
    ChunkRef currentBlockByWalkingTheList(const std::shared_ptr<FolderItem>& file, qint64 endOffset);
    ChunkRef currentBlockByIndex(const FolderItem* file, qint64 endOffset);
    // Whether a block of `file` holds byte `endOffset` or claims the end:
    // without one, the appender has no block to keep in step.
    bool endListed(const FolderItem* file, qint64 endOffset) const;

    // The listed blocks by file identity: a lookup costs the same however full
    // the cache is. Kept in step with ActiveDiskChunks by every change the
    // cache makes to the list.
    QHash<const FolderItem*, FileBlocks> blockIndex;
    // Blocks in blockIndex. When it differs from the list's length, blocks were
    // put on (or taken off) the list from outside, and the appender's look-ups
    // fall back to walking the whole list.
    qsizetype indexedCount = 0;
    // Listed blocks, least recently used first. Every use stamps lastUsed with
    // a strictly increasing value and moves the block to the back, so the front
    // is always the block with the smallest lastUsed: eviction needs no sort.
    std::list<cDiskCacheChunk*> recency;
    // The last stamp nextStamp handed out.
    double lastStamp = 0;
    std::shared_ptr<diskCache*> mSelf = std::make_shared<diskCache*>(this);
    std::unique_ptr<ProgramState> mOwnState;
    ProgramState* mState;
};
