#include "store/diskCache.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/cSemaphore.h"
#include "platform/cThread.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <vector>

using ChunkRef = diskCache::ChunkRef;

diskCache::diskCache() : mOwnState(std::make_unique<ProgramState>()), mState(mOwnState.get()) {}

diskCache::diskCache(ProgramState& state) : mState(&state) {}

diskCache::~diskCache()
{
    // Blocks that streams still hold outlive the cache: they stop reaching it.
    for (cDiskCacheChunk* chunk : recency) {
        chunk->inRecency = false;
        chunk->cache = nullptr;
    }
    recency.clear();
}

namespace {

quint32 blockStart(quint32 offset)
{
    return quint32(UnitFileFormat::BlockStart(offset));
}

quint32 blockNumber(qint64 offset)
{
    return quint32(offset / UnitFileFormat::kBlockSize);
}

}  // namespace

cSemaphore& diskCache::semaphore()
{
    if (!cacheAccessSemaphore)
        cacheAccessSemaphore = std::make_unique<cSemaphore>(1);
    return *cacheAccessSemaphore;
}

bool diskCache::everyListedBlockIndexed() const
{
    return indexedCount == ActiveDiskChunks.size();
}

void diskCache::unlinkRecency(cDiskCacheChunk* chunk)
{
    if (!chunk->inRecency)
        return;
    recency.erase(chunk->recencyPos);
    chunk->inRecency = false;
    chunk->cache = nullptr;
}

void diskCache::indexBlock(const ChunkRef& chunk)
{
    FileBlocks& blocks = blockIndex[chunk->RawFolderitem.get()];
    const quint32 number = blockNumber(chunk->offsetStart);
    const qsizetype before = blocks.byNumber.size();
    blocks.byNumber.insert(number, chunk);
    indexedCount += blocks.byNumber.size() - before;
    if (chunk->endOfFile && !blocks.endClaimants.contains(number))
        blocks.endClaimants.append(number);
    unlinkRecency(chunk.get());
    chunk->recencyPos = recency.insert(recency.end(), chunk.get());
    chunk->inRecency = true;
    chunk->cache = this;
}

// Forgets `chunk` if the index names it (a block put on the list from
// outside is not indexed).
void diskCache::unindexBlock(const ChunkRef& chunk)
{
    unlinkRecency(chunk.get());
    const auto file = blockIndex.find(chunk->RawFolderitem.get());
    if (file == blockIndex.end())
        return;
    const auto entry = file->byNumber.find(blockNumber(chunk->offsetStart));
    if (entry != file->byNumber.end() && *entry == chunk) {
        file->byNumber.erase(entry);
        --indexedCount;
    }
    if (file->byNumber.isEmpty())
        blockIndex.erase(file);
}

void diskCache::removeBlockAt(qsizetype i)
{
    unindexBlock(ActiveDiskChunks.at(i));
    ActiveDiskChunks.removeAt(i);
}

ChunkRef diskCache::findBlock(const std::shared_ptr<FolderItem>& file, quint32 offset) const
{
    const auto blocks = blockIndex.constFind(file.get());
    if (blocks == blockIndex.cend())
        return nullptr;
    const auto entry = blocks->byNumber.constFind(blockNumber(offset));
    if (entry == blocks->byNumber.cend() || !(*entry)->holds(offset))
        return nullptr;
    return *entry;
}

// Evicts until the list has room for `count` more blocks (it holds at most
// kChunkLimit + 1): each time the least recently used block that no stream
// holds. Returns how many fit, fewer than `count` (0 at worst) when every
// remaining block is in use.
qint64 diskCache::makeRoom(qint64 count)
{
    while (kChunkLimit + 1 - ActiveDiskChunks.size() < count) {
        cDiskCacheChunk* victim = nullptr;
        for (cDiskCacheChunk* chunk : recency) {
            if (chunk->InUseStreams.isEmpty()) {
                victim = chunk;
                break;
            }
        }
        if (!victim)
            break;
        // The victim is found without sorting; taking it off the list is
        // one pointer scan (the list keeps its addition order for readers),
        // from the oldest end, where the least recently used block mostly
        // lies.
        qsizetype at = -1;
        for (qsizetype j = 0; j < ActiveDiskChunks.size(); ++j) {
            if (ActiveDiskChunks.at(j).get() == victim) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            unlinkRecency(victim);
            continue;
        }
        removeBlockAt(at);
    }
    return std::clamp<qint64>(kChunkLimit + 1 - ActiveDiskChunks.size(), 0, count);
}

// How many blocks after the one holding `offset` a load may read with it:
// up to `ahead`, stopping at the first that is cached already (it stays as
// it is: the appender may have changed it since it was read) and never a
// quarter of the cache, so that reading ahead never pushes out what it has
// just read.
qint64 diskCache::uncachedAfter(const std::shared_ptr<FolderItem>& file, quint32 offset, qint64 ahead) const
{
    ahead = std::min<qint64>(ahead, kChunkLimit / 4);
    qint64 n = 0;
    const qint64 first = blockStart(offset);
    while (n < ahead) {
        const qint64 next = first + (n + 1) * UnitFileFormat::kBlockSize;
        if (next > std::numeric_limits<quint32>::max() || findBlock(file, quint32(next)))
            break;
        ++n;
    }
    return n;
}

diskCache::PermitGuard::PermitGuard(diskCache& cache) : mSemaphore(cache.semaphore())
{
    if (cThread::Current() != nullptr || cache.state().gDebugBlockMainThread) {
        mSemaphore.Signal();
        return;
    }
    // The main thread never blocks on the cache: it lets the holder run.
    while (!mSemaphore.TrySignal())
        Baton::HandOn();
}

diskCache::PermitGuard::~PermitGuard()
{
    mSemaphore.Release();
}

ChunkRef diskCache::getDiskBlock(const std::shared_ptr<FolderItem>& file, quint32 offset, qint64 ahead)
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
        permit.emplace(*this);
        // Searched again under the permit: a thread that missed the same
        // range while we waited has added it by now.
        if (ChunkRef hit = findBlock(file, offset))
            return hit;
        const qint64 wanted = 1 + uncachedAfter(file, offset, ahead);
        const qint64 room = makeRoom(wanted);
        if (room == 0) {
            const QString n = QString::number(ActiveDiskChunks.size());
            Globals::WriteLog(QStringLiteral("ALL DISK CACHE CHUNKS ARE IN USE (") + n +
                                  QStringLiteral(" creating a new one anyway to let things continue, but "
                                                 "memory is leaking."),
                              Globals::kOrdinary);
            Globals::WriteLog(QStringLiteral("there are ") + n + QStringLiteral(" in use"), Globals::kOrdinary);
        }
        // Blocks read ahead only where room was made for them.
        const qint64 count = std::max<qint64>(room, 1);
        QVarLengthArray<ChunkRef, 16> chunks;
        QVarLengthArray<cDiskCacheChunk*, 16> raw;
        for (qint64 i = 0; i < count; ++i) {
            chunks.append(std::make_shared<cDiskCacheChunk>());
            raw.append(chunks.back().get());
        }
        // One block or a run: the same load (loadFromFile's, one read for
        // the run, into the memory of evicted blocks where there is some).
        chunks.resize(cDiskCacheChunk::loadRunFromFile(file, blockStart(offset), raw, this));
        for (const ChunkRef& chunk : chunks) {
            ActiveDiskChunks.append(chunk);
            indexBlock(chunk);
        }
        return chunks.front();
    } catch (const std::exception&) {
        Globals::WriteLog(QStringLiteral("exception in getDiskBlock"), Globals::kOrdinary);
        return nullptr;
    }
}

// The position of `chunk` in ActiveDiskChunks, searched from the recent end.
qsizetype diskCache::listPosition(const cDiskCacheChunk* chunk) const
{
    for (qsizetype j = ActiveDiskChunks.size() - 1; j >= 0; --j) {
        if (ActiveDiskChunks.at(j).get() == chunk)
            return j;
    }
    return -1;
}

void diskCache::removeBlock(const ChunkRef& chunk)
{
    const qsizetype at = listPosition(chunk.get());
    if (at >= 0)
        removeBlockAt(at);
    else
        unindexBlock(chunk);
}

namespace {

// The rule for the end block, applied to one block of the file: the first
// block that holds the end with bytes ending exactly there is the one; a
// full block ending exactly there stops claiming the end; any other block
// that claims the end, or holds it with other bytes, leaves the list so
// that readers reload it.
enum class EndVerdict { TheEndBlock, Kept, Dropped };
EndVerdict judgeEndBlock(cDiskCacheChunk& chunk, qint64 endOffset, bool found)
{
    const bool holdsEnd = chunk.holds(endOffset);
    const bool endsThere = chunk.byteCount() == endOffset - qint64(chunk.offsetStart);
    if (holdsEnd && chunk.endOfFile && endsThere && !found)
        return EndVerdict::TheEndBlock;
    if (!holdsEnd && endsThere) {
        // Its bytes are right, but the next record starts the next block.
        chunk.endOfFile = false;
        return EndVerdict::Kept;
    }
    if (chunk.endOfFile || holdsEnd) {
        chunk.endOfFile = false;
        return EndVerdict::Dropped;
    }
    return EndVerdict::Kept;
}

}  // namespace

ChunkRef diskCache::currentBlockByWalkingTheList(const std::shared_ptr<FolderItem>& file, qint64 endOffset)
{
    ChunkRef found;
    for (qsizetype i = 0; i < ActiveDiskChunks.size();) {
        const ChunkRef& chunk = ActiveDiskChunks.at(i);
        if (chunk->RawFolderitem != file) {
            ++i;
            continue;
        }
        switch (judgeEndBlock(*chunk, endOffset, bool(found))) {
        case EndVerdict::TheEndBlock:
            found = chunk;
            ++i;
            break;
        case EndVerdict::Kept:
            ++i;
            break;
        case EndVerdict::Dropped:
            removeBlockAt(i);
            break;
        }
    }
    return found;
}

bool diskCache::endListed(const FolderItem* file, qint64 endOffset) const
{
    const auto blocks = blockIndex.constFind(file);
    if (blocks == blockIndex.cend())
        return false;
    if (!blocks->endClaimants.isEmpty())
        return true;
    const auto holder = blocks->byNumber.constFind(blockNumber(endOffset));
    return holder != blocks->byNumber.cend() && (*holder)->holds(endOffset);
}

// The same rule applied to the blocks it can change: the one holding the
// end and those that claimed the end when loaded. Every other block of the
// file neither holds the end nor claims it, and the rule leaves it as it is.
ChunkRef diskCache::currentBlockByIndex(const FolderItem* file, qint64 endOffset)
{
    QVarLengthArray<ChunkRef, 4> candidates;
    {
        const auto blocks = blockIndex.constFind(file);
        if (blocks == blockIndex.cend())
            return nullptr;
        const auto holderAt = blocks->byNumber.constFind(blockNumber(endOffset));
        const bool holderHoldsEnd = holderAt != blocks->byNumber.cend() && (*holderAt)->holds(endOffset);
        // Looked at again under the permit: nothing holds or claims the end
        // now, so there is nothing to judge and nothing to change.
        if (!holderHoldsEnd && blocks->endClaimants.isEmpty())
            return nullptr;
        if (holderHoldsEnd)
            candidates.append(*holderAt);
        for (const quint32 number : blocks->endClaimants) {
            const ChunkRef claimant = blocks->byNumber.value(number);
            if (claimant && claimant->endOfFile && !candidates.contains(claimant))
                candidates.append(claimant);
        }
    }
    ChunkRef found;
    QVarLengthArray<quint32, 2> stillClaiming;
    for (const ChunkRef& chunk : candidates) {
        const EndVerdict verdict = judgeEndBlock(*chunk, endOffset, bool(found));
        if (verdict == EndVerdict::Dropped) {
            removeBlock(chunk);
            continue;
        }
        if (verdict == EndVerdict::TheEndBlock)
            found = chunk;
        if (chunk->endOfFile)
            stillClaiming.append(blockNumber(chunk->offsetStart));
    }
    // Looked up again: dropping the file's last block removed its entry.
    // Left alone when it stays as it was (the end block claiming the end,
    // append after append): no copy into the index.
    if (const auto blocks = blockIndex.constFind(file); blocks != blockIndex.cend() && blocks->endClaimants != stillClaiming)
        blockIndex.find(file)->endClaimants = stillClaiming;
    return found;
}

ChunkRef diskCache::getCurrentDiskBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset)
{
    if (!diskCacheEnabled)
        return nullptr;
    try {
        // No block of the file that holds or claims its end listed (none at
        // all, or only earlier ones, as a graph of older days keeps):
        // nothing to keep in step, and no permit to wait for. The index is
        // only looked at, as a hit looks: a change of the list never hands
        // the baton on between listing a block and indexing it, so what the
        // index says here is what the list holds.
        if (everyListedBlockIndexed() && !endListed(file.get(), endOffset))
            return nullptr;
        PermitGuard permit(*this);
        if (!everyListedBlockIndexed())
            return currentBlockByWalkingTheList(file, endOffset);
        return currentBlockByIndex(file.get(), endOffset);
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("diskCache.getCurrentDiskBlock"));
        return nullptr;
    }
}

ChunkRef diskCache::getLastRecordBlock(const std::shared_ptr<FolderItem>& file, qint64 endOffset)
{
    if (!diskCacheEnabled || endOffset < UnitFileFormat::kRecordSize)
        return nullptr;
    try {
        if (everyListedBlockIndexed() && !blockIndex.contains(file.get()))
            return nullptr;
        PermitGuard permit(*this);
        const qint64 lastRecord = endOffset - UnitFileFormat::kRecordSize;
        // The first block that holds the last record with bytes ending at
        // the end is the one; any other block holding that record is stale.
        auto judge = [&](const ChunkRef& chunk, const ChunkRef& found) {
            if (!found && chunk->byteCount() == endOffset - qint64(chunk->offsetStart))
                return true;
            chunk->endOfFile = false;
            return false;
        };
        ChunkRef found;
        if (everyListedBlockIndexed()) {
            // Blocks are aligned: one block at most holds the record.
            const auto blocks = blockIndex.constFind(file.get());
            const ChunkRef holder =
                blocks == blockIndex.cend() ? nullptr : blocks->byNumber.value(blockNumber(lastRecord));
            if (holder && holder->holds(lastRecord)) {
                if (judge(holder, found))
                    found = holder;
                else
                    removeBlock(holder);
            }
            return found;
        }
        for (qsizetype i = 0; i < ActiveDiskChunks.size();) {
            const ChunkRef& chunk = ActiveDiskChunks.at(i);
            if (chunk->RawFolderitem != file || !chunk->holds(lastRecord)) {
                ++i;
                continue;
            }
            if (judge(chunk, found)) {
                found = chunk;
                ++i;
            } else {
                removeBlockAt(i);
            }
        }
        return found;
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("diskCache.getCurrentDiskBlock"));
        return nullptr;
    }
}

void diskCache::ClearDiskCache(const std::shared_ptr<FolderItem>& file)
{
    try {
        PermitGuard permit(*this);
        // The descriptor goes with the blocks: whoever drops them may be
        // about to replace the file.
        OpenUnitFiles::dropRead(file.get());
        if (!file) {
            for (cDiskCacheChunk* chunk : recency) {
                chunk->inRecency = false;
                chunk->cache = nullptr;
            }
            recency.clear();
            ActiveDiskChunks.clear();
            blockIndex.clear();
            indexedCount = 0;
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

void diskCache::ClearDiskCache(const cDatabase* unit)
{
    if (!unit) {
        ClearDiskCache(std::shared_ptr<FolderItem>());
        return;
    }
    // A unit without a data file has no blocks; do not empty the whole cache.
    if (unit->MyDataFolderitem)
        ClearDiskCache(unit->MyDataFolderitem);
}

void diskCache::touched(cDiskCacheChunk* chunk)
{
    if (chunk->inRecency)
        recency.splice(recency.end(), recency, chunk->recencyPos);
}

void diskCache::forget(cDiskCacheChunk* chunk)
{
    unlinkRecency(chunk);
}

double diskCache::nextStamp()
{
    const double now = Clocks::Microseconds();
    lastStamp = now > lastStamp ? now : std::nextafter(lastStamp, std::numeric_limits<double>::infinity());
    return lastStamp;
}
