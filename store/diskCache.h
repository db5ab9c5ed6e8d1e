#pragma once
// The process-wide cache of kBlockSize blocks of unit data files, shared by
// every reader on every thread. Readers (cCacheStream) read records out of
// the blocks' memory; the appender keeps the block that holds the end of a
// file in step with the file; index rebuilds and deletions drop a unit's
// blocks.
//
// Locking: cacheAccessSemaphore (one permit) guards every change of the
// list. A worker waits for it; the main thread tries it and hands the baton
// on between tries, unless gDebugBlockMainThread is set, when it waits too.
// A hit takes no permit. A miss takes it, searches once more (so two threads
// that miss the same range never both add a block for it), evicts and loads.

#include "store/cDiskCacheChunk.h"

#include <QList>
#include <cstddef>
#include <memory>

class cDatabase;
class cSemaphore;

namespace diskCache {

using ChunkRef = std::shared_ptr<cDiskCacheChunk>;

// The cached blocks, oldest addition first. Eviction drops the least
// recently used block that no stream holds (smallest lastUsed), found through
// a recency list kept beside this one. Read it freely, but change it only through the functions below: they keep
// an index by file and block number beside it, and a block added from
// outside is never found by getDiskBlock.
extern QList<ChunkRef> ActiveDiskChunks;
// Created at start-up; created on first use when missing.
extern std::unique_ptr<cSemaphore> cacheAccessSemaphore;
// Preference "enableCache".
extern bool diskCacheEnabled;
// Preference "cacheNodeSize": the list holds at most kChunkLimit + 1 blocks
// unless every block is in use.
extern qint64 kChunkLimit;
// Preference "DrawBuildTimes"; read by the graph builder, not by the cache.
extern bool drawRenderTimes;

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
inline void ClearDiskCache(std::nullptr_t)
{
    ClearDiskCache(static_cast<const cDatabase*>(nullptr));
}

// Takes the permit as the calling thread must (see above) and gives it back
// when it goes out of scope.
class PermitGuard {
public:
    PermitGuard();
    ~PermitGuard();
    PermitGuard(const PermitGuard&) = delete;
    PermitGuard& operator=(const PermitGuard&) = delete;
};

namespace detail {
// Kept by cDiskCacheChunk: a listed block was used (moves to the recent end
// of the recency list) or is being destroyed.
void touched(cDiskCacheChunk* chunk);
void forget(cDiskCacheChunk* chunk);
}  // namespace detail

}  // namespace diskCache
