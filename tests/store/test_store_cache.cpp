// The disk block cache and the cache reader: block ranges, the end block,
// eviction, the cache switched off, and cached reads against the file after
// random appends, reads and evictions.

#include "StoreTestSupport.h"

#include "store/OpenUnitFiles.h"
#include "store/cCacheStream.h"

#include <QDir>
#include <QRandomGenerator>

#include <QSet>

#include <algorithm>
#include <functional>

using namespace storetest;

namespace {

constexpr double kId = 55;

class CacheTest : public StoreTest {
protected:
    // Every record of the unit as a reader gets them through the cache.
    static std::vector<Record> readThroughCache(cDatabase& unit)
    {
        auto r = unit.getCacheForReading(0);
        std::vector<Record> read;
        while (r && !r->Eof()) {
            const double d = r->ReadDouble();
            read.emplace_back(d, r->ReadDouble());
        }
        return read;
    }
    std::shared_ptr<FolderItem> fileWith(const QString& name, qint64 bytes)
    {
        QByteArray content(bytes, '\0');
        for (qint64 i = 0; i < bytes; ++i)
            content[i] = char(i % 251);
        writeAll(path(name), content);
        return std::make_shared<FolderItem>(path(name));
    }
};

TEST_F(CacheTest, OffsetsMapToAlignedBlocks)
{
    auto f = fileWith(QStringLiteral("a"), 20000);
    auto b0 = cache().getDiskBlock(f, 0);
    ASSERT_TRUE(b0);
    EXPECT_EQ(cache().getDiskBlock(f, 7999), b0);
    auto b1 = cache().getDiskBlock(f, 8000);
    EXPECT_NE(b1, b0);
    EXPECT_EQ(b1->offsetStart, 8000u);
    EXPECT_EQ(b1->offsetEnd, 16000u);
    EXPECT_EQ(b0->byteCount(), 8000);
    EXPECT_FALSE(b0->endOfFile);
    auto b2 = cache().getDiskBlock(f, 16000);
    EXPECT_EQ(b2->byteCount(), 4000);
    EXPECT_TRUE(b2->endOfFile);
    // Another reference object to the same file never shares a block.
    auto other = std::make_shared<FolderItem>(*f);
    EXPECT_NE(cache().getDiskBlock(other, 0), b0);
}

TEST_F(CacheTest, EndBlockFollowsAppends)
{
    // A short file: the block at 0 holds it whole and takes appends.
    auto f = fileWith(QStringLiteral("short"), 96);
    auto b = cache().getDiskBlock(f, 0);
    ASSERT_TRUE(b && b->endOfFile);
    EXPECT_EQ(cache().getCurrentDiskBlock(f, 96), b);
    b->appendTwoDoubles(1, 2);
    EXPECT_EQ(b->byteCount(), 112);
    EXPECT_TRUE(b->endOfFile);

    // A file of exactly two blocks: the full end block keeps its bytes but
    // no longer takes appends; the next block is read from the file.
    auto g = fileWith(QStringLiteral("two"), 16000);
    auto full = cache().getDiskBlock(g, 8000);
    ASSERT_TRUE(full->endOfFile);
    EXPECT_FALSE(cache().getCurrentDiskBlock(g, 16000));
    EXPECT_FALSE(full->endOfFile);
    EXPECT_EQ(full->byteCount(), 8000);
    EXPECT_TRUE(cache().ActiveDiskChunks.contains(full));

    // An end block filled by appends leaves the end.
    auto h = fileWith(QStringLiteral("almost"), 7984);
    auto last = cache().getDiskBlock(h, 0);
    cache().getCurrentDiskBlock(h, 7984)->appendTwoDoubles(3, 4);
    EXPECT_FALSE(last->endOfFile);
}

TEST_F(CacheTest, BlocksOfAMissingFileHoldNoBytes)
{
    auto f = std::make_shared<FolderItem>(path(QStringLiteral("none")));
    auto b = cache().getDiskBlock(f, 0);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->endOfFile);
    EXPECT_EQ(b->getStream(), nullptr);
    b->replaceLastValue(5);
    EXPECT_EQ(b->byteCount(), 0);
    b->appendTwoDoubles(1, 2);
    EXPECT_EQ(b->byteCount(), 16);
}

TEST_F(CacheTest, EvictionSparesBlocksInUseAndLogsWhenAllAre)
{
    cache().kChunkLimit = 3;
    auto f = fileWith(QStringLiteral("big"), 8000 * 10);
    std::vector<BinaryStream*> streams;
    std::vector<diskCache::ChunkRef> held;
    for (quint32 k = 0; k < 4; ++k) {
        held.push_back(cache().getDiskBlock(f, k * 8000));
        streams.push_back(held.back()->getStream());
    }
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 4);
    // Every block in use: the miss logs and grows the list anyway.
    LogCapture log;
    cache().getDiskBlock(f, 4 * 8000);
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 5);
    EXPECT_TRUE(log.containsPart(QStringLiteral("ALL DISK CACHE CHUNKS ARE IN USE (4 creating a new one anyway")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("there are 4 in use")));
    // Release one old block: the next miss evicts exactly the unused ones.
    held[1]->releaseStream(streams[1]);
    EXPECT_TRUE(held[1]->InUseStreams.isEmpty());
    held[1]->releaseStream(streams[0]);  // not its stream: nothing changes
    EXPECT_EQ(held[0]->InUseStreams.size(), 1);
    cache().getDiskBlock(f, 5 * 8000);
    EXPECT_FALSE(cache().ActiveDiskChunks.contains(held[1]));
    EXPECT_TRUE(cache().ActiveDiskChunks.contains(held[0]));
    for (size_t i = 0; i < held.size(); ++i)
        held[i]->releaseStream(streams[i]);
}

// The kept set under a random workload of misses, hits, holds and releases
// matches what sorting the whole list by lastUsed and dropping the first
// block without a user keeps.
TEST_F(CacheTest, EvictionKeepsWhatSortingByLastUseKeeps)
{
    cache().kChunkLimit = 6;
    auto f = fileWith(QStringLiteral("wide"), 8000 * 24);
    QList<diskCache::ChunkRef> shadow;
    std::vector<std::pair<diskCache::ChunkRef, BinaryStream*>> holds;
    QRandomGenerator rng(1404);
    for (int step = 0; step < 3000; ++step) {
        const quint32 block = rng.bounded(24);
        const bool listed = std::any_of(shadow.begin(), shadow.end(),
                                        [&](const diskCache::ChunkRef& c) { return c->offsetStart == block * 8000; });
        if (!listed) {
            while (shadow.size() > cache().kChunkLimit) {
                std::stable_sort(shadow.begin(), shadow.end(),
                                 [](const diskCache::ChunkRef& a, const diskCache::ChunkRef& b) {
                                     return a->lastUsed < b->lastUsed;
                                 });
                const auto free = std::find_if(shadow.begin(), shadow.end(),
                                               [](const diskCache::ChunkRef& c) { return c->InUseStreams.isEmpty(); });
                if (free == shadow.end())
                    break;
                shadow.erase(free);
            }
        }
        diskCache::ChunkRef chunk = cache().getDiskBlock(f, block * 8000);
        ASSERT_TRUE(chunk);
        if (!listed)
            shadow.append(chunk);
        const quint32 action = rng.bounded(10);
        if (action < 4) {
            chunk->releaseStream(chunk->getStream());  // a read: a use
        } else if (action < 5 && holds.size() < 4) {
            holds.emplace_back(chunk, chunk->getStream());
        } else if (action < 7 && !holds.empty()) {
            const size_t k = rng.bounded(quint32(holds.size()));
            holds[k].first->releaseStream(holds[k].second);
            holds.erase(holds.begin() + qsizetype(k));
        }
        QSet<cDiskCacheChunk*> kept, expected;
        for (const auto& c : cache().ActiveDiskChunks)
            kept.insert(c.get());
        for (const auto& c : shadow)
            expected.insert(c.get());
        ASSERT_EQ(kept, expected) << "step " << step;
    }
    for (auto& [chunk, stream] : holds)
        chunk->releaseStream(stream);
}

// Cold blocks are read through descriptors kept open, at most the bound at
// once; dropping a file's blocks drops its descriptor, so a file made anew
// in its place is read afresh, not through the old one.
TEST_F(CacheTest, ColdReadsUseBoundedDescriptorsDroppedWithTheBlocks)
{
    const OpenUnitFiles::ScopedBound bound(2);
    auto a = fileWith(QStringLiteral("ra"), 100);
    auto b = fileWith(QStringLiteral("rb"), 100);
    auto c = fileWith(QStringLiteral("rc"), 100);
    for (const auto& f : {a, b, c})
        ASSERT_TRUE(cache().getDiskBlock(f, 0));
    EXPECT_EQ(OpenUnitFiles::openReadCount(), 2);

    cache().ClearDiskCache(a);
    QFile::remove(a->NativePath());
    writeAll(a->NativePath(), QByteArray(40, '\x7f'));
    auto fresh = cache().getDiskBlock(a, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->byteCount(), 40);
    EXPECT_TRUE(fresh->endOfFile);
    EXPECT_EQ(fresh->data->Bytes().at(0), '\x7f');
}

TEST_F(CacheTest, CacheSwitchedOffKeepsNothing)
{
    cache().diskCacheEnabled = false;
    auto f = fileWith(QStringLiteral("x"), 100);
    auto a = cache().getDiskBlock(f, 0);
    auto b = cache().getDiskBlock(f, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(cache().ActiveDiskChunks.isEmpty());
    EXPECT_FALSE(cache().getCurrentDiskBlock(f, 100));
}

// A stream may hold a block after the cache that listed it is gone (a test's
// catalogue, the program at exit): the block no longer reaches the cache as
// it is used or destroyed.
TEST_F(CacheTest, BlocksHeldPastTheirCacheNoLongerReachIt)
{
    auto f = fileWith(QStringLiteral("held"), 100);
    diskCache::ChunkRef held;
    {
        diskCache own;
        held = own.getDiskBlock(f, 0);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->cache, &own);
        EXPECT_TRUE(held->inRecency);
    }
    EXPECT_EQ(held->cache, nullptr);
    EXPECT_FALSE(held->inRecency);
    held->appendTwoDoubles(1, 2);
    EXPECT_EQ(held->byteCount(), 116);
    held->loadFromFile(f, 0, 0);
    EXPECT_EQ(held->byteCount(), 100);
    held.reset();
}

// The batch read of the statistics scans against the same records read as
// pairs of doubles: across blocks, from the middle of a block, bounded by a
// limit that cuts a record, stopped by the visitor, and on records appended
// to the end block after the reader last looked at it.
TEST_F(CacheTest, RecordRunsReadWhatPairsOfDoublesRead)
{
    const std::vector<Record> records = ascending(1300);  // three blocks
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    auto runFrom = [&](qint64 firstRecord, qint64 limit, std::function<bool(const Record&)> more) {
        auto r = unit->getCacheForReading(0);
        r->setOffset(firstRecord * 16);
        std::vector<Record> read;
        r->forEachRecord(limit, [&](double d, double v) {
            read.emplace_back(d, v);
            return more(read.back());
        });
        return std::make_pair(read, r->offset());
    };
    const auto always = [](const Record&) { return true; };

    auto [all, end] = runFrom(7, 1300 * 16, always);
    EXPECT_EQ(all, std::vector<Record>(records.begin() + 7, records.end()));
    EXPECT_EQ(end, 1300 * 16);

    // A limit inside record 1001 reads up to record 1000 only.
    auto [bounded, boundedEnd] = runFrom(0, 1001 * 16 + 8, always);
    EXPECT_EQ(bounded, std::vector<Record>(records.begin(), records.begin() + 1001));
    EXPECT_EQ(boundedEnd, 1001 * 16);

    // Stops after the record the visitor refuses, past the block boundary.
    const double stopAt = records[520].first;
    auto [stopped, stoppedEnd] = runFrom(490, 1300 * 16, [&](const Record& r) { return r.first < stopAt; });
    EXPECT_EQ(stopped, std::vector<Record>(records.begin() + 490, records.begin() + 521));
    EXPECT_EQ(stoppedEnd, 521 * 16);

    // The reader saw the end block without these records.
    auto r = unit->getCacheForReading(0);
    r->setOffset(1290 * 16);
    int before = 0;
    r->forEachRecord(1300 * 16, [&](double, double) { return ++before, true; });
    EXPECT_EQ(before, 10);
    for (int i = 0; i < 30; ++i)
        unit->AppendDatapoint(records.back().first + 60 * (i + 1), 100 + i, false);
    std::vector<Record> appended;
    r->forEachRecord(1330 * 16, [&](double d, double v) { return appended.emplace_back(d, v), true; });
    const std::vector<Record> onDisk = recordsOnDisk(kId);
    ASSERT_EQ(onDisk.size(), 1330u);
    EXPECT_EQ(appended, std::vector<Record>(onDisk.begin() + 1300, onDisk.end()));
}

// A miss that reads ahead lists each block of the run as a miss of its own
// would have loaded it: the same bytes, the same end-of-file mark, and no
// block past the end of the file.
TEST_F(CacheTest, ReadingAheadLoadsEachBlockAsItsOwnMissWould)
{
    struct Case {
        const char* what;
        qint64 bytes;  // -1: no file
        quint32 from;
        qint64 ahead;
    };
    const Case cases[] = {
        {"ends inside the run", 20000, 0, 5},
        {"ends exactly at a block end", 16000, 0, 5},
        {"ends exactly at the run's end", 24000, 0, 2},
        {"goes on past the run", 40000, 8000, 2},
        {"shorter than one block", 96, 0, 5},
        {"missed block at the end", 16000, 16000, 3},
        {"no file", -1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache().ClearDiskCache(nullptr);
        const QString name = QStringLiteral("run") + QString::number(&c - cases);
        auto f = c.bytes >= 0 ? fileWith(name, c.bytes) : std::make_shared<FolderItem>(path(name));
        auto first = cache().getDiskBlock(f, c.from, c.ahead);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->offsetStart, c.from);
        const qint64 fileBytes = std::max<qint64>(c.bytes, 0);
        const qint64 blocksWithBytes = std::max<qint64>(0, (fileBytes - c.from + 7999) / 8000);
        const qint64 expected = std::clamp<qint64>(blocksWithBytes, 1, 1 + c.ahead);
        EXPECT_EQ(cache().ActiveDiskChunks.size(), expected);
        // Another reference object to the file: blocks loaded one at a time.
        auto single = std::make_shared<FolderItem>(*f);
        const QList<diskCache::ChunkRef> listed = cache().ActiveDiskChunks;
        for (const auto& block : listed) {
            if (block->RawFolderitem != f)
                continue;
            SCOPED_TRACE(block->offsetStart);
            auto alone = cache().getDiskBlock(single, block->offsetStart);
            ASSERT_TRUE(alone);
            EXPECT_EQ(block->offsetEnd, alone->offsetEnd);
            EXPECT_EQ(block->endOfFile, alone->endOfFile);
            EXPECT_EQ(block->byteCount(), alone->byteCount());
            if (block->data && alone->data) {
                EXPECT_EQ(block->data->Bytes(), alone->data->Bytes());
            }
        }
    }
}

// Reading ahead leaves a cached block as it is (the appender may have
// changed it since it was read), never takes more than a quarter of the
// cache, and only the room it could make when streams hold every block.
TEST_F(CacheTest, ReadingAheadStopsAtCachedBlocksAndWithinTheCache)
{
    cache().kChunkLimit = 12;
    auto f = fileWith(QStringLiteral("long"), 8000 * 20);
    auto third = cache().getDiskBlock(f, 2 * 8000);
    // Bytes the file does not have: a reload would lose them.
    third->data->SetUInt8Value(0, 0xEE);
    auto first = cache().getDiskBlock(f, 0, 10);
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 3);
    EXPECT_EQ(cache().getDiskBlock(f, 2 * 8000), third);
    EXPECT_EQ(third->data->UInt8Value(0), 0xEE);

    // Three blocks at most (a quarter of twelve) after the missed one.
    cache().getDiskBlock(f, 3 * 8000, 10);
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 7);
    for (quint32 k = 3; k < 7; ++k)
        EXPECT_TRUE(cache().getDiskBlock(f, k * 8000)->holds(k * 8000));
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 7);

    // Streams hold all but one of twelve listed blocks: the miss makes
    // room for two and reads one block ahead only.
    cache().ClearDiskCache(nullptr);
    std::vector<diskCache::ChunkRef> held;
    std::vector<BinaryStream*> streams;
    for (quint32 k = 0; k < 12; ++k) {
        held.push_back(cache().getDiskBlock(f, k * 8000));
        if (k != 5)
            streams.push_back(held.back()->getStream());
    }
    auto run = cache().getDiskBlock(f, 14 * 8000, 3);
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 13);
    EXPECT_FALSE(cache().ActiveDiskChunks.contains(held[5]));
    EXPECT_TRUE(cache().ActiveDiskChunks.contains(run));
    for (size_t i = 0, s = 0; i < held.size(); ++i)
        if (i != 5)
            held[i]->releaseStream(streams[s++]);
}

// A cold batch read reads ahead; the end block it listed on the way takes
// the appends that follow, so a later reader gets every record on disk.
TEST_F(CacheTest, BlocksReadAheadStayInStepWithAppends)
{
    const std::vector<Record> records = ascending(2250);  // four and a half blocks
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    std::vector<Record> read;
    {
        auto r = unit->getCacheForReading(0);
        r->forEachRecord(qint64(records.size()) * 16,
                         [&](double d, double v) { return read.emplace_back(d, v), true; });
    }
    EXPECT_EQ(read, records);
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 5);
    for (int i = 0; i < 300; ++i)
        unit->AppendDatapoint(records.back().first + 60 * (i + 1), 100 + i, false);
    const std::vector<Record> onDisk = recordsOnDisk(kId);
    ASSERT_EQ(onDisk.size(), 2550u);
    EXPECT_EQ(readThroughCache(*unit), onDisk);
}

struct DropCase {
    const char* label;
    // Drops the block at 0 of `f` (a 96-byte file) in one of the ways the
    // cache lets a block go.
    std::function<void(diskCache& cache, const std::shared_ptr<FolderItem>& f)> drop;
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.label;
}

class CacheDropTest : public CacheTest, public ::testing::WithParamInterface<DropCase> {};

// Blocks are found through an index kept beside the list: a block that left
// the list must leave the index too, or readers would get bytes the
// appender no longer keeps in step.
TEST_P(CacheDropTest, ADroppedBlockIsNeverFoundAgain)
{
    auto f = fileWith(QStringLiteral("f"), 96);
    auto other = fileWith(QStringLiteral("g"), 8000 * 3);
    const diskCache::ChunkRef dropped = cache().getDiskBlock(f, 0);
    const diskCache::ChunkRef kept = cache().getDiskBlock(other, 0);
    ASSERT_EQ(cache().getDiskBlock(f, 40), dropped);
    GetParam().drop(cache(), f);
    ASSERT_FALSE(cache().ActiveDiskChunks.contains(dropped));

    const diskCache::ChunkRef fresh = cache().getDiskBlock(f, 40);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, dropped);
    EXPECT_TRUE(cache().ActiveDiskChunks.contains(fresh));
    EXPECT_EQ(cache().getDiskBlock(f, 0), fresh);
    if (cache().ActiveDiskChunks.contains(kept)) {
        EXPECT_EQ(cache().getDiskBlock(other, 7999), kept);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CacheDropTest,
    ::testing::Values(
        DropCase{"evicted",
                 [](diskCache& cache, const std::shared_ptr<FolderItem>&) {
                     cache.kChunkLimit = 1;
                     auto filler = std::make_shared<FolderItem>(*cache.ActiveDiskChunks.at(1)->RawFolderitem);
                     cache.getDiskBlock(filler, 8000);
                     cache.getDiskBlock(filler, 16000);
                 }},
        DropCase{"clearedWithItsFile",
                 [](diskCache& cache, const std::shared_ptr<FolderItem>& f) { cache.ClearDiskCache(f); }},
        DropCase{"clearedWithEveryBlock",
                 [](diskCache& cache, const std::shared_ptr<FolderItem>&) { cache.ClearDiskCache(nullptr); }},
        // The file is longer than the end block says: appends must not go to it.
        DropCase{"endDisagrees",
                 [](diskCache& cache, const std::shared_ptr<FolderItem>& f) { cache.getCurrentDiskBlock(f, 112); }},
        // The file is shorter than the block: its last record is elsewhere.
        DropCase{"lastRecordDisagrees",
                 [](diskCache& cache, const std::shared_ptr<FolderItem>& f) { cache.getLastRecordBlock(f, 80); }}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.label); });

TEST_F(CacheTest, ClearingOneUnitLeavesTheOthersInOrder)
{
    auto unit = std::make_unique<cDatabase>();
    unit->MyDataFolderitem = fileWith(QStringLiteral("u"), 16000);
    auto other = fileWith(QStringLiteral("o"), 16000);
    auto o0 = cache().getDiskBlock(other, 0);
    cache().getDiskBlock(unit->MyDataFolderitem, 0);
    auto o1 = cache().getDiskBlock(other, 8000);
    auto held = cache().getDiskBlock(unit->MyDataFolderitem, 8000);
    BinaryStream* s = held->getStream();
    cache().ClearDiskCache(unit.get());
    EXPECT_EQ(cache().ActiveDiskChunks, (QList<diskCache::ChunkRef>{o0, o1}));
    EXPECT_EQ(s->ReadUInt8(), quint8(8000 % 251)) << "a holder keeps using a dropped block";
    held->releaseStream(s);
}

TEST_F(CacheTest, ReaderMovesAcrossBlocksAndSeesAppendsAtTheEnd)
{
    const std::vector<Record> records = ascending(510);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    cCacheStream r;
    r.open(unit->MyDataFolderitem);
    r.setOffset(0);
    for (int i = 0; i < 1000; ++i)
        r.ReadDouble();
    EXPECT_EQ(r.offset(), 8000);
    EXPECT_EQ(r.ReadDouble(), records[500].first);
    for (int i = 0; i < 19; ++i)
        r.ReadDouble();
    EXPECT_TRUE(r.Eof());

    r.setOffset(-5);
    EXPECT_EQ(r.offset(), 0);
    EXPECT_EQ(r.getDateAtIndex(0), r.getDateAtIndex(1));
    EXPECT_EQ(r.getDateAtIndex(500), records[499].first);
    EXPECT_EQ(r.getDateAtIndex(501), cCacheStream::kLargestDouble);
    r.setToRecordOffset(3);
    EXPECT_EQ(r.ReadDouble(), records[3].first);
    EXPECT_EQ(r.Read(4), QString());
    EXPECT_FALSE(r.ReadError());

    // Standing at the end, a record appended to the unit becomes readable.
    r.setOffset(510 * 16);
    EXPECT_TRUE(r.Eof());
    unit->AppendDatapoint(records.back().first + 60, 99, false);
    EXPECT_FALSE(r.Eof());
    EXPECT_EQ(r.ReadDouble(), records.back().first + 60);
    EXPECT_EQ(r.ReadDouble(), 99);
    EXPECT_TRUE(r.Eof());
}

TEST_F(CacheTest, OverwritingTheLastValueReachesACachedFullBlock)
{
    for (size_t count : {20u, 500u, 1000u}) {
        SCOPED_TRACE(count);
        const std::vector<Record> records = ascending(count);
        writeUnitFiles(kId, records);
        cache().ClearDiskCache(static_cast<const cDatabase*>(nullptr));
        auto unit = loadUnit(kId);
        auto warm = unit->getCacheForReading(records.back().first);  // caches the last block
        unit->AppendDatapoint(records.back().first, 42, false);
        auto r = unit->getCacheForReading(records.back().first);
        ASSERT_EQ(r->ReadDouble(), records.back().first);
        EXPECT_EQ(r->ReadDouble(), 42);
        EXPECT_EQ(recordsOnDisk(kId).back(), Record(records.back().first, 42));
    }
}

TEST_F(CacheTest, AStaleSecondClaimantOfTheEndIsDroppedNotAppendedTo)
{
    const std::vector<Record> records = ascending(20);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // A block loaded when the file was shorter, still claiming the end.
    writeAll(dataPath(kId), encodeRecords(std::vector<Record>(records.begin(), records.begin() + 10)));
    auto stale = std::make_shared<cDiskCacheChunk>();
    stale->loadFromFile(unit->MyDataFolderitem, 0, 0);
    writeAll(dataPath(kId), encodeRecords(records));
    auto good = cache().getDiskBlock(unit->MyDataFolderitem, 0);
    cache().ActiveDiskChunks.prepend(stale);
    ASSERT_TRUE(stale->endOfFile && good->endOfFile);

    unit->AppendDatapoint(records.back().first + 1, 5, false);
    EXPECT_FALSE(cache().ActiveDiskChunks.contains(stale));
    EXPECT_EQ(stale->byteCount(), 160) << "the stale block took no append";
    EXPECT_EQ(good->byteCount(), 21 * 16);
    const std::vector<Record> read = readThroughCache(*unit);
    EXPECT_EQ(read, recordsOnDisk(kId));
}

// A listed block loaded while the file ended inside it still claims the
// end after the file grew past it: the next append drops it, whether it
// holds the new end or lies blocks before it, and readers then see the file.
TEST_F(CacheTest, ABlockThatClaimedAnEarlierEndIsDroppedByTheNextAppend)
{
    struct Case {
        const char* what;
        size_t whenLoaded;
        size_t onDisk;
    };
    const std::vector<Case> cases = {
        {"the end moved within the block", 10, 20},
        {"the end moved to a later block", 300, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache().ClearDiskCache(static_cast<const cDatabase*>(nullptr));
        const std::vector<Record> records = ascending(c.onDisk);
        writeUnitFiles(kId, records);
        auto unit = loadUnit(kId);
        writeAll(dataPath(kId), encodeRecords(std::vector<Record>(records.begin(), records.begin() + c.whenLoaded)));
        const diskCache::ChunkRef stale = cache().getDiskBlock(unit->MyDataFolderitem, 0);
        ASSERT_TRUE(stale && stale->endOfFile);
        writeAll(dataPath(kId), encodeRecords(records));

        unit->AppendDatapoint(records.back().first + 1, 5, false);
        EXPECT_FALSE(cache().ActiveDiskChunks.contains(stale));
        EXPECT_EQ(stale->byteCount(), qint64(c.whenLoaded) * 16) << "the stale block took no append";
        const std::vector<Record> read = readThroughCache(*unit);
        EXPECT_EQ(read, recordsOnDisk(kId));
        EXPECT_EQ(read.size(), c.onDisk + 1);
        unit.reset();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(CacheTest, CachedReadsEqualTheFileAfterRandomAppendsReadsAndEvictions)
{
    QRandomGenerator rng(99);
    cache().kChunkLimit = 2;
    writeUnitFiles(kId, ascending(700));
    auto unit = loadUnit(kId);
    double next = unit->LastRecordDate->TotalSeconds();
    std::vector<std::unique_ptr<cCacheStream>> open;
    for (int step = 0; step < 400; ++step) {
        switch (rng.bounded(6)) {
        case 0:
        case 1: {  // a run of appends, sometimes overwriting the last value
            const int n = 1 + rng.bounded(300);
            for (int i = 0; i < n; ++i) {
                if (rng.bounded(10) != 0)
                    next += 1 + rng.bounded(5);
                unit->AppendDatapoint(next, rng.bounded(100), rng.bounded(2) == 0);
            }
            unit->CloseFiles();
            break;
        }
        case 2:  // a reader that stays open and pins its block
            open.push_back(unit->getCacheForReading(next - rng.bounded(2000)));
            if (open.size() > 3)
                open.erase(open.begin());
            break;
        case 3:
            cache().ClearDiskCache(rng.bounded(2) ? unit.get() : nullptr);
            break;
        default: {  // read a window and compare with the file
            const std::vector<Record> disk = recordsOnDisk(kId);
            const double start = disk[rng.bounded(quint32(disk.size()))].first;
            auto r = unit->getCacheForReading(start);
            ASSERT_TRUE(r);
            std::vector<Record> read;
            while (!r->Eof()) {
                const double d = r->ReadDouble();
                read.emplace_back(d, r->ReadDouble());
            }
            const auto from = std::find_if(disk.begin(), disk.end(), [&](const Record& x) { return x.first == start; });
            ASSERT_EQ(read, std::vector<Record>(from, disk.end())) << "step " << step;
            // Readers that stood at the end see the records added since.
            for (auto& o : open) {
                if (!o)
                    continue;
                std::vector<Record> rest;
                const qint64 at = o->offset() / 16;
                while (!o->Eof()) {
                    const double d = o->ReadDouble();
                    rest.emplace_back(d, o->ReadDouble());
                }
                ASSERT_EQ(rest, std::vector<Record>(disk.begin() + at, disk.end())) << "open reader, step " << step;
            }
        }
        }
    }
}

}  // namespace

#include "platform/FileOps.h"
#include "platform/cThread.h"

#include <atomic>

namespace {

// Reads the whole unit again and again on a worker thread and checks that
// every record it sees is the one the appender wrote at that position.
// Batched, it reads through the statistics scans' record runs, up to the
// length the file had when the pass began.
class ReaderThread : public cThread {
public:
    ReaderThread(cDatabase& unit, bool batched) : m_unit(unit), m_batched(batched) {}
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    int bad = 0;
    qint64 longest = 0;

protected:
    void Run() override
    {
        while (!stop) {
            std::unique_ptr<cCacheStream> r = m_unit.getCacheForReading(0);
            qint64 i = 0;
            if (r && m_batched) {
                r->forEachRecord(FileOps::LogicalLength(*m_unit.MyDataFolderitem), [&](double d, double v) {
                    bad += (d != 3.0e9 + double(i) || v != double(i % 5)) ? 1 : 0;
                    ++i;
                    return true;
                });
            }
            while (r && !m_batched && !r->Eof()) {
                const double d = r->ReadDouble();
                const double v = r->ReadDouble();
                bad += (d != 3.0e9 + double(i) || v != double(i % 5)) ? 1 : 0;
                ++i;
                YieldToNextThread();
            }
            longest = std::max(longest, i);
            ++passes;
            Sleep(1);
        }
    }

private:
    cDatabase& m_unit;
    bool m_batched;
};

TEST_F(CacheTest, AWorkerReadsConsistentRecordsWhileTheMainThreadAppends)
{
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "record runs" : "pairs of doubles");
        cache().ClearDiskCache(nullptr);
        QFile::remove(dataPath(kId));
        QFile::remove(indexPath(kId));
        cache().kChunkLimit = 3;  // evictions under the reader too
        auto unit = loadUnit(kId);
        ReaderThread reader(*unit, batched);
        reader.Start();
        qint64 next = 0;
        // Forty batches at least, and more while a loaded machine has given
        // the reader too few passes to show anything.
        for (int batch = 0; batch < 40 || (reader.passes <= 5 && batch < 2000); ++batch) {
            for (int i = 0; i < 150; ++i, ++next)
                unit->AppendDatapoint(3.0e9 + double(next), double(next % 5), false);
            spinEventLoop(2);
        }
        reader.stop = true;
        while (reader.State() != cThread::ThreadState::NotRunning)
            spinEventLoop(5);
        EXPECT_GT(reader.passes, 5);
        EXPECT_GT(reader.longest, 1000);
        EXPECT_EQ(reader.bad, 0);
        EXPECT_EQ(recordsOnDisk(kId).size(), size_t(next));
    }
}

}  // namespace
