// Query results: runQuery and mostRecent over fixed record tables, and the
// byte form of a result (golden bytes, round trips, damaged forms).

#include "StoreTestSupport.h"

#include "core/CXMLErrors.h"
#include "core/RuntimeException.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "store/QueryResultData.h"
#include "store/RequestLimitException.h"
#include "store/UnitQueries.h"
#include "store/cVemoQuery.h"

#include <limits>

using namespace storetest;
using UnitQueries::mostRecent;
using UnitQueries::runQuery;

namespace {

constexpr double B = 3.0e9;  // first record of ascending(): B + 60 * i, value i % 7

// Pairs the two parallel vectors by index, so that a result can be compared with a table of
// records in one step.
std::vector<Record> pointsOf(const cVemoQuery& q)
{
    // A date without a value, or a value without a date, would break the pairing below, so the
    // lengths are compared first.
    EXPECT_EQ(q.dateCache.size(), q.valueCache.size());
    std::vector<Record> out;
    for (size_t i = 0; i < q.dateCache.size(); ++i)
        out.emplace_back(q.dateCache[i], q.valueCache[i]);
    return out;
}

// The range is half open: from == to gives an empty vector, and to may equal the size. Both must
// lie within the table, as iterators past its end are undefined.
std::vector<Record> slice(const std::vector<Record>& records, size_t from, size_t to)
{
    return std::vector<Record>(records.begin() + from, records.begin() + to);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

class Queries : public StoreTest {};

}  // namespace

TEST_F(Queries, RunQueryKeepsTheRecordsOfTheWindowBothEndsIncluded)
{
    const auto records = ascending(10);
    writeUnitFiles(7, records);
    auto unit = loadUnit(7, QStringLiteral("Porch"));
    // The expected records are given as a range of positions in `records`, so position i stands
    // for the date B + 60 * i.
    struct Case {
        const char* name;
        double start, end;
        size_t from, to;  // expected records [from, to)
    };
    // In the first case B + 120 is record 2 and B + 300 is record 5, hence [2, 6). Moving the
    // start to B + 130 leaves record 2 outside, so the result begins with record 3 at B + 180. The
    // window from B + 61 to B + 119 falls between records 1 and 2 and holds nothing.
    const Case cases[] = {
        {"exact start and end", B + 120, B + 300, 2, 6},
        {"record in force before start is dropped", B + 130, B + 300, 3, 6},
        {"past the newest record", B + 500, B + 10000, 9, 10},
        {"before the first record", B - 1000, B + 60, 0, 2},
        {"between two records", B + 61, B + 119, 0, 0},
        {"after every record", B + 10000, B + 20000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cVemoQuery q = runQuery(*unit, DateValue(c.start), DateValue(c.end));
        EXPECT_EQ(pointsOf(q), slice(records, c.from, c.to));
        // The dates are optionals and are dereferenced next, so a missing one must end the test
        // here.
        ASSERT_TRUE(q.queryStartDate && q.queryEndDate);
        // A result of runQuery carries the window asked for, not the dates of the records found;
        // mostRecent does the opposite.
        EXPECT_EQ(q.queryStartDate->TotalSeconds(), c.start);
        EXPECT_EQ(q.queryEndDate->TotalSeconds(), c.end);
        EXPECT_EQ(q.startOffset, 0);
        EXPECT_EQ(q.unitUniqueID, 7);
        EXPECT_EQ(q.unitName, QStringLiteral("Porch"));
    }
    // No stream may stay marked as in use once the queries have returned, whether they found
    // records or not.
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

TEST_F(Queries, RunQueryOnOneRecordAndOnNone)
{
    writeUnitFiles(1, {{B, 4}});
    writeUnitFiles(2, {});
    auto one = loadUnit(1);
    auto none = loadUnit(2, QStringLiteral("Empty"));
    EXPECT_EQ(pointsOf(runQuery(*one, DateValue(B - 10), DateValue(B + 10))), (std::vector<Record>{{B, 4}}));
    const cVemoQuery empty = runQuery(*none, DateValue(B - 10), DateValue(B + 10));
    EXPECT_TRUE(empty.dateCache.empty());
    // The window is kept even when no record was found, so an empty result still tells which span
    // was asked for.
    ASSERT_TRUE(empty.queryStartDate && empty.queryEndDate);
    EXPECT_EQ(empty.queryStartDate->TotalSeconds(), B - 10);
    EXPECT_EQ(empty.queryEndDate->TotalSeconds(), B + 10);
}

TEST_F(Queries, RunQueryWithoutADateFails)
{
    writeUnitFiles(1, ascending(3));
    auto unit = loadUnit(1);
    // Each end is left out in turn, since a check of one of them alone would let the other
    // through.
    EXPECT_THROW(runQuery(*unit, std::nullopt, DateValue(B)), NilObjectException);
    EXPECT_THROW(runQuery(*unit, DateValue(B), std::nullopt), NilObjectException);
}

// Offsets are bytes in the data file at 16 bytes a record, and an end offset of 0 stands for the
// end of the data. The start offset of one result serves as the end offset of the page before it.
TEST_F(Queries, MostRecentReadsTheRecordsThatEndAtAnOffset)
{
    const auto four = ascending(4);
    const auto thousand = ascending(1000);
    writeUnitFiles(4, four);
    writeUnitFiles(1000, thousand);
    auto small = loadUnit(4);
    auto large = loadUnit(1000, QStringLiteral("Big"));
    // `unit` and `records` are borrowed from the locals above, which outlive the table.
    struct Case {
        const char* name;
        cDatabase* unit;
        const std::vector<Record>* records;
        qint64 count, endOffset;
        size_t from, to;
        qint64 startOffset;
    };
    // The last three of 1,000 records start at 16000 - 48 = 15952, and the page before at 15952 -
    // 48 = 15904, which is record 994. An end of 96 lies past the 64 bytes of four records: five
    // records back from it is 96 - 80 = 16, so records 1 to 3 are found. With an end of 160 and a
    // count of 2 the start, 128, is itself past the data, and is reported unclamped.
    const Case cases[] = {
        {"more than there are", small.get(), &four, 10, 0, 0, 4, 0},
        {"the last three", large.get(), &thousand, 3, 0, 997, 1000, 15952},
        {"paging back", large.get(), &thousand, 3, 15952, 994, 997, 15904},
        {"end beyond the data", small.get(), &four, 5, 96, 1, 4, 16},
        {"start beyond the data", small.get(), &four, 2, 160, 0, 0, 128},
        {"count 0", small.get(), &four, 0, 32, 0, 0, 32},
        {"count 0 at the end", small.get(), &four, 0, 0, 0, 0, 64},
        // A negative count asks for nothing, like 0.
        {"negative count", small.get(), &four, -1, 32, 0, 0, 32},
        {"most negative count at the end", small.get(), &four, std::numeric_limits<qint64>::min(), 0, 0, 0, 64},
        // The start is clamped to the first record; reading still ends at
        // the offset asked for, so a page never repeats the next one.
        {"paging back past the first record", small.get(), &four, 3, 32, 0, 2, 0},
        {"largest count", small.get(), &four, std::numeric_limits<qint64>::max(), 0, 0, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cVemoQuery q = mostRecent(*c.unit, c.count, c.endOffset);
        const auto expected = slice(*c.records, c.from, c.to);
        EXPECT_EQ(pointsOf(q), expected);
        EXPECT_EQ(q.startOffset, c.startOffset);
        // Here the dates come from the first and last record found, so a result without records
        // has none to give.
        if (expected.empty()) {
            EXPECT_FALSE(q.queryStartDate);
            EXPECT_FALSE(q.queryEndDate);
        } else {
            ASSERT_TRUE(q.queryStartDate && q.queryEndDate);
            EXPECT_EQ(q.queryStartDate->TotalSeconds(), expected.front().first);
            EXPECT_EQ(q.queryEndDate->TotalSeconds(), expected.back().first);
        }
        EXPECT_EQ(q.unitUniqueID, c.unit->UniqueID);
        EXPECT_EQ(q.unitName, c.unit->name);
    }
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

// The most recent records come through the unit's block cache, as every
// other read does: the first query lists the block that holds them, and a
// later one is served from that block, not from the file.
TEST_F(Queries, MostRecentReadsThroughTheBlockCache)
{
    const auto records = ascending(1000);
    writeUnitFiles(1000, records);
    auto unit = loadUnit(1000);
    // With the cache emptied, the one block listed after the query can have come from that query
    // alone.
    cache().ClearDiskCache(nullptr);

    EXPECT_EQ(pointsOf(mostRecent(*unit, 3, 0)), slice(records, 997, 1000));
    ASSERT_EQ(cache().ActiveDiskChunks.size(), 1);
    const diskCache::ChunkRef block = cache().ActiveDiskChunks.front();
    EXPECT_EQ(*block->RawFolderitem, *unit->MyDataFolderitem);
    // The last record starts at byte 999 * 16 = 15984, and the block must cover that offset.
    EXPECT_TRUE(block->holds(999 * UnitFileFormat::kRecordSize));

    // The last value changed in the file behind the cache's back: a reader
    // of the file would see it, a reader of the cached block does not.
    {
        QFile file(dataPath(1000));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A record is an 8-byte date followed by an 8-byte value, both big-endian doubles, so + 8
        // skips the date and leaves it unchanged.
        ASSERT_TRUE(file.seek(999 * UnitFileFormat::kRecordSize + 8));
        char value[8];
        qToBigEndian(123.0, value);
        ASSERT_EQ(file.write(value, 8), 8);
    }
    // The last value is still 999 % 7 = 5. A result with 123 would mean that the query had gone
    // back to the file.
    EXPECT_EQ(pointsOf(mostRecent(*unit, 3, 0)), slice(records, 997, 1000));
    EXPECT_EQ(cache().ActiveDiskChunks.size(), 1);
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

TEST_F(Queries, MostRecentOfAUnitWithoutRecordsIsEmpty)
{
    writeUnitFiles(1, {});
    auto unit = loadUnit(1);
    const cVemoQuery q = mostRecent(*unit, 3, 0);
    EXPECT_TRUE(q.dateCache.empty());
    EXPECT_EQ(q.startOffset, 0);
}

TEST_F(Queries, SizesFromOutsideAreBounded)
{
    writeUnitFiles(1, ascending(4));
    auto unit = loadUnit(1);
    // A negative end offset is refused, unlike a negative count, which asks for nothing.
    EXPECT_THROW(mostRecent(*unit, 3, -16), RequestLimitException);

    // A data file of more records than one result may hold (sparse: no
    // bytes on disk). Asking for all of them is refused before reading;
    // asking for a few at an offset is answered.
    const QString bigPath = path(QStringLiteral("big.Vemod"));
    {
        QFile f(bigPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One record more than the limit, so that the request for all of them exceeds it by the
        // smallest possible amount.
        ASSERT_TRUE(f.resize((UnitQueries::kMaxQueryPoints + 1) * UnitFileFormat::kRecordSize));
    }
    // This unit is put together by hand and not loaded from the test folder: a name and a data
    // file are enough for mostRecent.
    cDatabase big;
    big.name = QStringLiteral("Big");
    big.MyDataFolderitem = std::make_shared<FolderItem>(bigPath);
    EXPECT_THROW(mostRecent(big, UnitQueries::kMaxQueryPoints + 1, 0), RequestLimitException);
    // The limit applies to the records that would be read, not to the count asked for: the end at
    // byte 160 leaves 160 / 16 = 10 of them.
    EXPECT_EQ(mostRecent(big, UnitQueries::kMaxQueryPoints + 1, 160).dateCache.size(), 10u);
}

// The count is the size less one as an unsigned 32-bit number, so an empty result wraps round to
// 4294967295. A caller that takes it for the number of points is off by one.
TEST(QueryResult, CountIsTheLastIndex)
{
    cVemoQuery q;
    EXPECT_EQ(q.count(), 4294967295u);
    q.dateCache = {1, 2, 3, 4, 5};
    q.valueCache = {0, 0, 0, 0, 0};
    EXPECT_EQ(q.count(), 4u);
}

TEST(QueryResult, ResultsTakeDistinctIDs)
{
    cVemoQuery a;
    cVemoQuery b;
    EXPECT_GT(a.uniqueID, 0);
    EXPECT_NE(a.uniqueID, b.uniqueID);
}

namespace {

// Start 3.0e9, no end, start offset 0x1'0000'0010 (keeps its low 32 bits),
// unit 42, result 7, name "Hé" (3 UTF-8 bytes), points (3.0e9, 1.5) and
// (3.6e9, -2.0).
cVemoQuery goldenResult()
{
    cVemoQuery q;
    q.queryStartDate = DateValue(3.0e9);
    q.startOffset = 0x100000010LL;
    q.unitUniqueID = 42;
    q.uniqueID = 7;
    q.unitName = QString::fromUtf8("H\xC3\xA9");
    q.dateCache = {3.0e9, 3.6e9};
    q.valueCache = {1.5, -2.0};
    return q;
}

// Numbers are big-endian and both ids are stored as doubles. A missing date is written as 0. The
// name's length, counted in bytes and not characters, sits at byte 36 and the name at byte 38;
// after the last index each point follows as its date, then its value.
const QByteArray kGolden = hex("41e65a0bc0000000"  // start
                               "0000000000000000"  // end: none
                               "00000010"          // start offset, low 32 bits
                               "4045000000000000"  // unit id 42
                               "401c000000000000"  // result id 7
                               "0003"
                               "48c3a9"    // name
                               "00000001"  // last index
                               "41e65a0bc0000000"
                               "3ff8000000000000"
                               "41ead27480000000"
                               "c000000000000000");

}  // namespace

TEST(QueryResult, GoldenBytes)
{
    EXPECT_EQ(goldenResult().saveToMemoryBlock().Bytes().toHex(), kGolden.toHex());
    // 38 bytes before the name, 3 of name, 4 of last index and 2 * 16 of points make 77.
    EXPECT_EQ(kGolden.size(), QueryResultData::SizeFor(3, 2));

    cVemoQuery back;
    back.LoadFromMemoryBlock(MemoryBlock(kGolden));
    ASSERT_TRUE(back.queryStartDate);
    EXPECT_EQ(back.queryStartDate->TotalSeconds(), 3.0e9);
    EXPECT_FALSE(back.queryEndDate);
    // 0x100000010 loses its upper half when written, which leaves 0x10 = 16.
    EXPECT_EQ(back.startOffset, 16);
    EXPECT_EQ(back.unitUniqueID, 42);
    // Loading replaces the id that `back` took when it was made with the stored one.
    EXPECT_EQ(back.uniqueID, 7);
    EXPECT_EQ(back.unitName, QString::fromUtf8("H\xC3\xA9"));
    EXPECT_EQ(back.dateCache, (std::vector<double>{3.0e9, 3.6e9}));
    EXPECT_EQ(back.valueCache, (std::vector<double>{1.5, -2.0}));
}

TEST(QueryResult, EmptyResultEndsAfterItsLastIndex)
{
    cVemoQuery q;
    q.unitName = QStringLiteral("ab");
    q.uniqueID = 7;
    const QByteArray bytes = q.saveToMemoryBlock().Bytes();
    ASSERT_EQ(bytes.size(), QueryResultData::kFixedSize + 2);
    // The last index of no points is -1, written as ffffffff. Comparing the rest of the bytes also
    // shows that nothing follows it.
    EXPECT_EQ(bytes.mid(QueryResultData::kNameOffset + 2).toHex(), QByteArray("ffffffff"));

    cVemoQuery back;
    // Points held before the load must go, or an empty result would come back with stale ones.
    back.dateCache = {1};
    back.valueCache = {1};
    back.LoadFromMemoryBlock(MemoryBlock(bytes));
    EXPECT_TRUE(back.dateCache.empty());
    EXPECT_TRUE(back.valueCache.empty());
    EXPECT_FALSE(back.queryStartDate);
    EXPECT_EQ(back.unitName, QStringLiteral("ab"));
}

TEST(QueryResult, RoundTripKeepsAllEightProperties)
{
    cVemoQuery q;
    q.queryStartDate = DateValue(1.0);
    q.queryEndDate = DateValue(3.7e9);
    // The largest offset that fits the 32-bit field; read back as a signed number it would become
    // -1.
    q.startOffset = 4294967295LL;
    // Too large for 32 bits but below 2^53, so a double holds it exactly.
    q.unitUniqueID = 1.7e15;
    q.unitName = QStringLiteral("Küche Licht");
    for (int i = 0; i < 600; ++i) {
        q.dateCache.push_back(3.0e9 + i);
        q.valueCache.push_back(i * 0.25);
    }
    cVemoQuery back;
    back.LoadFromMemoryBlock(q.saveToMemoryBlock());
    EXPECT_EQ(back.queryStartDate->TotalSeconds(), 1.0);
    EXPECT_EQ(back.queryEndDate->TotalSeconds(), 3.7e9);
    EXPECT_EQ(back.startOffset, q.startOffset);
    EXPECT_EQ(back.unitUniqueID, q.unitUniqueID);
    EXPECT_EQ(back.uniqueID, q.uniqueID);
    EXPECT_EQ(back.unitName, q.unitName);
    EXPECT_EQ(back.dateCache, q.dateCache);
    EXPECT_EQ(back.valueCache, q.valueCache);
}

TEST(QueryResult, AppendKeepsWhatTheBlockHeld)
{
    MemoryBlock block(hex("00112233445566778899"));
    goldenResult().AppendToMemoryBlock(block);
    EXPECT_EQ(block.Bytes().left(10).toHex(), QByteArray("00112233445566778899"));
    EXPECT_EQ(block.Bytes().mid(10).toHex(), kGolden.toHex());
}

TEST(QueryResult, StreamFormIsBigEndianAtTheStreamsPosition)
{
    MemoryBlock block(0);
    BinaryStream stream(block);
    // One byte written first moves the stream to position 1, so a form written at the start of the
    // block would be noticed.
    stream.WriteUInt8(0xAB);
    // The stream is set to the other byte order on purpose: the form must come out big-endian all
    // the same, and the caller's setting must be back in place afterwards.
    stream.SetLittleEndian(true);
    goldenResult().SaveToStream(&stream);
    EXPECT_TRUE(stream.LittleEndian());
    stream.Close();
    EXPECT_EQ(block.Bytes().mid(1).toHex(), kGolden.toHex());

    // A null stream is accepted in both directions: nothing is raised, and the result to be loaded
    // keeps its state.
    goldenResult().SaveToStream(nullptr);
    cVemoQuery untouched;
    untouched.loadFromStream(nullptr);
    EXPECT_TRUE(untouched.unitName.isEmpty());
}

TEST(QueryResult, DamagedFormsAreRefusedAndChangeNothing)
{
    // Every cut of the golden form ends before something it promises.
    for (qsizetype cut = 0; cut < kGolden.size(); ++cut) {
        SCOPED_TRACE(cut);
        cVemoQuery q;
        q.unitName = QStringLiteral("before");
        EXPECT_THROW(q.LoadFromMemoryBlock(MemoryBlock(kGolden.left(cut))), RuntimeException);
        // A load that fails must leave the old contents whole, even when the cut lies behind the
        // name and the name itself could be read.
        EXPECT_EQ(q.unitName, QStringLiteral("before"));
        EXPECT_TRUE(q.dateCache.empty());
    }
    // A last index that promises four billion points over no bytes is not
    // taken at its word: nothing is allocated for them.
    QByteArray hostile = kGolden.left(QueryResultData::kNameOffset + 3);
    // fffffffe is the largest last index that promises points, as ffffffff means none. The size
    // must therefore be checked against the bytes left before any room is made.
    hostile += hex("fffffffe");
    cVemoQuery q;
    EXPECT_THROW(q.LoadFromMemoryBlock(MemoryBlock(hostile)), RuntimeException);
}

TEST(QueryResult, OverlongNameIsCutAtACharacterBoundary)
{
    cVemoQuery q;
    q.unitName = QString(40000, QChar(0x00E9));  // 80,000 UTF-8 bytes
    q.dateCache = {5};
    q.valueCache = {6};
    const MemoryBlock block = q.saveToMemoryBlock();
    // The length field has 16 bits and holds at most 65535. That is odd and would split a two-byte
    // character, so the name ends at 65534 bytes, or 32767 characters.
    EXPECT_EQ(block.UInt16Value(QueryResultData::kNameLengthOffset), 65534);
    cVemoQuery back;
    back.LoadFromMemoryBlock(block);
    EXPECT_EQ(back.unitName, QString(32767, QChar(0x00E9)));
    // The point is found behind the shortened name only if the stored length matches the bytes
    // really written.
    EXPECT_EQ(back.dateCache, std::vector<double>{5});
}
