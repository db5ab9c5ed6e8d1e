#include "store/diskCache.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/cSemaphore.h"
#include "platform/cThread.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"

#include <QHash>

#include <list>

namespace diskCache {

QList<ChunkRef> ActiveDiskChunks;
std::unique_ptr<cSemaphore> cacheAccessSemaphore;
bool diskCacheEnabled = true;
qint64 kChunkLimit = 400;
bool drawRenderTimes = false;

namespace {

cSemaphore& semaphore()
{
    if (!cacheAccessSemaphore)
        cacheAccessSemaphore = std::make_unique<cSemaphore>(1);
    return *cacheAccessSemaphore;
}

quint32 blockStart(quint32 offset)
{
    return quint32(UnitFileFormat::BlockStart(offset));
}

// The listed blocks by file identity, then by block number within the
// file: a lookup costs the same however full the cache is. Kept in step with
// ActiveDiskChunks by every change this file makes to the list.
QHash<const FolderItem*, QHash<quint32, ChunkRef>> blockIndex;

quint32 blockNumber(qint64 offset)
{
    return quint32(offset / UnitFileFormat::kBlockSize);
}

// Listed blocks, least recently used first. Every use stamps lastUsed with
// a strictly increasing value and moves the block to the back, so the front
// is always the block with the smallest lastUsed: eviction needs no sort.
// Never destroyed: blocks still listed at exit leave it as they die.
std::list<cDiskCacheChunk*>& recency = *new std::list<cDiskCacheChunk*>;

void unlinkRecency(cDiskCacheChunk* chunk)
{
    if (!chunk->inRecency)
        return;
    recency.erase(chunk->recencyPos);
    chunk->inRecency = false;
}

void indexBlock(const ChunkRef& chunk)
{
    blockIndex[chunk->RawFolderitem.get()].insert(blockNumber(chunk->offsetStart), chunk);
    unlinkRecency(chunk.get());
    chunk->recencyPos = recency.insert(recency.end(), chunk.get());
    chunk->inRecency = true;
}

// Forgets `chunk` if the index names it (a block put on the list from
// outside is not indexed).
void unindexBlock(const ChunkRef& chunk)
{
    unlinkRecency(chunk.get());
    const auto file = blockIndex.find(chunk->RawFolderitem.get());
    if (file == blockIndex.end())
        return;
    const auto entry = file->find(blockNumber(chunk->offsetStart));
    if (entry != file->end() && *entry == chunk)
        file->erase(entry);
    if (file->isEmpty())
        blockIndex.erase(file);
}

void removeBlockAt(qsizetype i)
{
    unindexBlock(ActiveDiskChunks.at(i));
    ActiveDiskChunks.removeAt(i);
}

ChunkRef findBlock(const std::shared_ptr<FolderItem>& file, quint32 offset)
{
    const auto blocks = blockIndex.constFind(file.get());
    if (blocks == blockIndex.cend())
        return nullptr;
    const auto entry = blocks->constFind(blockNumber(offset));
    if (entry == blocks->cend() || !(*entry)->holds(offset))
        return nullptr;
    return *entry;
}

// Evicts until the list has room for one more block: each time the least
// recently used block that no stream holds. Returns false when every block
// is in use and nothing could be evicted.
bool makeRoom()
{
    while (ActiveDiskChunks.size() > kChunkLimit) {
        cDiskCacheChunk* victim = nullptr;
        for (cDiskCacheChunk* chunk : recency) {
            if (chunk->InUseStreams.isEmpty()) {
                victim = chunk;
                break;
            }
        }
        if (!victim)
            return false;
        // The victim is found without sorting; taking it off the list is
        // one pointer scan (the list keeps its addition order for readers).
        qsizetype at = -1;
        for (qsizetype j = ActiveDiskChunks.size() - 1; j >= 0; --j) {
            if (ActiveDiskChunks.at(j).get() == victim) {
                at = j;
                break;
            }
        }
        if (at >= 0)
            removeBlockAt(at);
        else
            unlinkRecency(victim);
    }
    return true;
}

}  // namespace

PermitGuard::PermitGuard()
{
    cSemaphore& sem = semaphore();
    if (cThread::Current() != nullptr || Globals::gDebugBlockMainThread) {
        sem.Signal();
        return;
    }
    // The main thread never blocks on the cache: it lets the holder run.
    while (!sem.TrySignal())
        Baton::HandOn();
}

PermitGuard::~PermitGuard()
{
    semaphore().Release();
}

ChunkRef getDiskBlock(const std::shared_ptr<FolderItem>& file, quint32 offset)
{
    std::optional<PermitGuard> permit;
    try {
        if (!diskCacheEnabled) {
            auto chunk = std::make_shared<cDiskCacheChunk>();
            chunk->loadFromFile(file, blockStart(offset), 0);
            return chunk;
        }
        if (ChunkRef hit = findBlock(file, offset))
            return hit;
        permit.emplace();
        // Searched again under the permit: a thread that missed the same
        // range while we waited has added it by now.
        if (ChunkRef hit = findBlock(file, offset))
            return hit;
        if (!makeRoom()) {
            const QString n = QString::number(ActiveDiskChunks.size());
            Globals::WriteLog(QStringLiteral("ALL DISK CACHE CHUNKS ARE IN USE (") + n +
                                  QStringLiteral(" creating a new one anyway to let things continue, but "
                                                 "memory is leaking."),
                              Globals::kOrdinary);
            Globals::WriteLog(QStringLiteral("there are ") + n + QStringLiteral(" in use"), Globals::kOrdinary);
        }
        auto chunk = std::make_shared<cDiskCacheChunk>();
        chunk->loadFromFile(file, blockStart(offset), 0);
        ActiveDiskChunks.append(chunk);
        indexBlock(chunk);
        return chunk;
    } catch (const std::exception&) {
        Globals::WriteLog(QStringLiteral("exception in getDiskBlock"), Globals::kOrdinary);
        return nullptr;
    }
}

ChunkRef getCurrentDiskBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset)
{
    if (!diskCacheEnabled)
        return nullptr;
    try {
        PermitGuard permit;
        ChunkRef found;
        for (qsizetype i = 0; i < ActiveDiskChunks.size();) {
            ChunkRef chunk = ActiveDiskChunks.at(i);
            if (chunk->RawFolderitem != file) {
                ++i;
                continue;
            }
            const bool holdsEnd = chunk->holds(endOffset);
            const bool agrees = holdsEnd && chunk->endOfFile &&
                                chunk->byteCount() == endOffset - qint64(chunk->offsetStart);
            if (agrees && !found) {
                found = chunk;
                ++i;
            } else if (!holdsEnd && chunk->byteCount() == endOffset - qint64(chunk->offsetStart)) {
                // A full block that ends exactly where the file ends: its
                // bytes are right, but the next record starts the next block.
                chunk->endOfFile = false;
                ++i;
            } else if (chunk->endOfFile || holdsEnd) {
                // A second claimant of the end, or a block whose bytes no
                // longer match the file there: appends must not go to it, and
                // readers must reload it from the file.
                chunk->endOfFile = false;
                removeBlockAt(i);
            } else {
                ++i;
            }
        }
        return found;
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("diskCache.getCurrentDiskBlock"));
        return nullptr;
    }
}

ChunkRef getLastRecordBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset)
{
    if (!diskCacheEnabled || endOffset < UnitFileFormat::kRecordSize)
        return nullptr;
    try {
        PermitGuard permit;
        const qint64 lastRecord = endOffset - UnitFileFormat::kRecordSize;
        ChunkRef found;
        for (qsizetype i = 0; i < ActiveDiskChunks.size();) {
            ChunkRef chunk = ActiveDiskChunks.at(i);
            if (chunk->RawFolderitem != file || !chunk->holds(lastRecord)) {
                ++i;
                continue;
            }
            if (!found && chunk->byteCount() == endOffset - qint64(chunk->offsetStart)) {
                found = chunk;
                ++i;
            } else {
                chunk->endOfFile = false;
                removeBlockAt(i);
            }
        }
        return found;
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("diskCache.getCurrentDiskBlock"));
        return nullptr;
    }
}

void ClearDiskCache(const std::shared_ptr<FolderItem>& file)
{
    try {
        PermitGuard permit;
        // The descriptor goes with the blocks: whoever drops them may be
        // about to replace the file.
        OpenUnitFiles::dropRead(file.get());
        if (!file) {
            for (cDiskCacheChunk* chunk : recency)
                chunk->inRecency = false;
            recency.clear();
            ActiveDiskChunks.clear();
            blockIndex.clear();
            return;
        }
        for (qsizetype i = ActiveDiskChunks.size() - 1; i >= 0; --i) {
            if (i < ActiveDiskChunks.size() && ActiveDiskChunks.at(i)->RawFolderitem == file)
                removeBlockAt(i);
            YieldToNextThread();
        }
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("diskCache.ClearDiskCache"));
    }
}

void ClearDiskCache(const cDatabase* unit)
{
    if (!unit) {
        ClearDiskCache(std::shared_ptr<FolderItem>());
        return;
    }
    // A unit without a data file has no blocks; do not empty the whole cache.
    if (unit->MyDataFolderitem)
        ClearDiskCache(unit->MyDataFolderitem);
}

namespace detail {

void touched(cDiskCacheChunk* chunk)
{
    if (chunk->inRecency)
        recency.splice(recency.end(), recency, chunk->recencyPos);
}

void forget(cDiskCacheChunk* chunk)
{
    unlinkRecency(chunk);
}

}  // namespace detail

}  // namespace diskCache
