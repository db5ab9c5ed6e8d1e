// Finding a date: getCacheForReading and MoveToNearestDate against a
// brute-force oracle, over consistent, empty and stale indexes.

#include "StoreTestSupport.h"

#include "store/IndexNodeSearch.h"

#include <QRandomGenerator>

#include <cctype>
#include <limits>
#include <string>

using namespace storetest;

namespace {

// Compares the two ways a unit finds a date, the cached reader and the unit's own stream, with a
// plain scan over the same records. Each round writes random records to disk, loads the unit, may
// replace its in-memory index with a wrong one, and probes dates on, between and beyond the
// records. The index may only affect where a search starts, so every kind of index must lead to
// the same byte position. A separate table tests the node lookup itself, by bisection and by walk,
// without any files.
constexpr double kId = 77;

// The record in force at `start`: the last at or before it, else the first.
qint64 oracle(const std::vector<Record>& records, double start)
{
    // Starts at 0, so a date before the first record yields the first record. With dates 10, 20,
    // 30, a start of 25 gives 1 and a start of 5 gives 0.
    qint64 found = 0;
    // The scan runs to the end instead of stopping at the first later record, so it stays simple,
    // and among equal dates the last one wins.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].first <= start)
            found = qint64(i);
    return found;
}

std::vector<Record> randomAscending(QRandomGenerator& rng, size_t count)
{
    std::vector<Record> out;
    double d = 3.0e9;
    for (size_t i = 0; i < count; ++i) {
        // Steps are whole numbers from 1 to 120, so dates strictly increase and lie at least 1
        // apart. The probes in probesFor rely on this: half a unit either side of a record never
        // reaches its neighbour.
        d += 1 + rng.bounded(120);
        out.emplace_back(d, double(rng.bounded(1000)) / 10);
    }
    return out;
}

// Start dates on and around every record (a sample for long files), and
// beyond both ends.
std::vector<double> probesFor(const std::vector<Record>& records, QRandomGenerator& rng)
{
    std::vector<double> probes;
    // About a hundred records per file, chosen at random, keep the run short.
    const size_t step = std::max<size_t>(1, records.size() / 100);
    // The start is random within the first step, so different records are sampled from file to
    // file. With 3000 records the step is 30 and the first index is 0 to 29; below 200 records the
    // step is 1 and every record is probed.
    for (size_t i = step > 1 ? rng.bounded(quint32(step)) : 0; i < records.size(); i += step) {
        probes.push_back(records[i].first);
        probes.push_back(records[i].first - 0.5);
        probes.push_back(records[i].first + 0.5);
    }
    // The sample above can miss the edges, so they are added explicitly. The date just after
    // record i - 1 must still resolve to that record, the last one of the previous block.
    for (size_t i = 0; i < records.size(); i += 500) {  // block edges
        probes.push_back(records[i].first);
        if (i > 0)
            probes.push_back(records[i - 1].first + 0.25);
    }
    // An empty file gives no probes at all, and front() and back() must not be called on it.
    if (!records.empty()) {
        probes.push_back(records.front().first - 1e6);
        probes.push_back(records.back().first);
        probes.push_back(records.back().first + 1e6);
    }
    return probes;
}

// The ways an index can disagree with its data file. Only Consistent leaves the nodes as indexFor
// made them.
enum class IndexKind { Consistent, Empty, Short, BeyondEnd, Shuffled };

std::vector<double> makeIndex(IndexKind kind, const std::vector<Record>& records, QRandomGenerator& rng)
{
    std::vector<double> nodes = indexFor(records);
    switch (kind) {
    case IndexKind::Consistent:
        break;
    case IndexKind::Empty:
        nodes.clear();
        break;
    case IndexKind::Short:
        // Keeps the first half, rounded down: three nodes become one, and a single node leaves an
        // empty index.
        if (!nodes.empty())
            nodes.resize(nodes.size() / 2);
        break;
    case IndexKind::BeyondEnd:
        // Adds three nodes, each 1e5 after the one before, so the index promises more blocks than
        // the file holds.
        for (int i = 0; i < 3; ++i)
            nodes.push_back((nodes.empty() ? 3.0e9 : nodes.back()) + 1e5);
        break;
    case IndexKind::Shuffled:
        // Shifts each node by -100000 to 99999. A stretch of 500 records spans at most 60000, so
        // neighbouring nodes can change places and the index need not be ascending any more.
        for (double& n : nodes)
            n += double(rng.bounded(200000)) - 100000;
        break;
    }
    return nodes;
}

// The node a search starts from, for each bound and by both methods: the
// answers must agree with each other and with the definition on every
// ascending index, duplicates included.
struct NodeCase {
    // Also becomes the test's name, so it must stay unique once punctuation and spaces have turned
    // into underscores.
    const char* what;
    std::vector<double> nodes;
    double date;
    qint64 atOrBefore;  // last node <= date, or -1
    // Differs from atOrBefore only when a node equals the date. For 10, 20, 20, 20, 30 and date
    // 20, atOrBefore is 3, the end of the run, and before is 0, the node ahead of it.
    qint64 before;      // last node < date, or -1
};

// Node i holds 10 * i, so expected answers can be read off the date: 101 nodes run from 0 to 1000,
// and date 505 belongs to node 50.
std::vector<double> everyTenFromZero(int count)
{
    std::vector<double> nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(10.0 * i);
    return nodes;
}

const NodeCase kNodeCases[] = {
    {"empty index", {}, 5, -1, -1},
    {"single node, before it", {10}, 9, -1, -1},
    {"single node, on it", {10}, 10, 0, -1},
    {"single node, after it", {10}, 11, 0, 0},
    {"before the first node", {10, 20, 30}, 5, -1, -1},
    {"on the first node", {10, 20, 30}, 10, 0, -1},
    {"on a middle node", {10, 20, 30}, 20, 1, 0},
    {"between nodes", {10, 20, 30}, 25, 1, 1},
    {"on the last node", {10, 20, 30}, 30, 2, 1},
    {"after the last node", {10, 20, 30}, 35, 2, 2},
    {"on a run of equal nodes", {10, 20, 20, 20, 30}, 20, 3, 0},
    {"just before a run of equal nodes", {10, 20, 20, 20, 30}, 19, 0, 0},
    {"just after a run of equal nodes", {10, 20, 20, 20, 30}, 21, 3, 3},
    {"every node equal to the date", {20, 20, 20}, 20, 2, -1},
    {"far before", {10, 20, 30}, -std::numeric_limits<double>::infinity(), -1, -1},
    {"far after", {10, 20, 30}, std::numeric_limits<double>::infinity(), 2, 2},
    // Long enough that a bisection takes several halvings on either side.
    {"long index, before all", everyTenFromZero(101), -1, -1, -1},
    {"long index, on a node", everyTenFromZero(101), 500, 50, 49},
    {"long index, between nodes", everyTenFromZero(101), 505, 50, 50},
    {"long index, on the last node", everyTenFromZero(101), 1000, 100, 99},
    {"long index, after all", everyTenFromZero(101), 1e9, 100, 100},
    {"long index, on the second node", everyTenFromZero(101), 10, 1, 0},
};

class NodeSearchTable : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeSearchTable, BisectionAndWalkFindTheSameNode)
{
    using namespace IndexNodeSearch;
    const NodeCase& c = GetParam();
    const QVector<double> nodes(c.nodes.begin(), c.nodes.end());
    // Both methods are held to the same expected numbers, so a disagreement shows up as a failure
    // of the one named in the trace.
    for (Method method : {Method::Binary, Method::Linear}) {
        SCOPED_TRACE(method == Method::Binary ? "binary" : "linear");
        EXPECT_EQ(lastNode(nodes, c.date, Bound::AtOrBefore, method), c.atOrBefore);
        EXPECT_EQ(lastNode(nodes, c.date, Bound::Before, method), c.before);
    }
}

INSTANTIATE_TEST_SUITE_P(Indexes, NodeSearchTable, ::testing::ValuesIn(kNodeCases),
                         [](const testing::TestParamInfo<NodeCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names. The cast is needed because isalnum is undefined for negative
                             // char values.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

class SearchTest : public StoreTest {
protected:
    // Checks every probe through both searches.
    void checkAll(cDatabase& unit, const std::vector<Record>& records, QRandomGenerator& rng)
    {
        // A failed ASSERT returns from checkAll only, so the calling test goes on with its next
        // round.
        for (double start : probesFor(records, rng)) {
            std::unique_ptr<cCacheStream> s = unit.getCacheForReading(start);
            ASSERT_TRUE(s);
            const qint64 want = oracle(records, start);
            ASSERT_FALSE(s->Eof()) << "start " << start;
            // Offsets are in bytes and a record is two doubles, 16 bytes, so record 500 starts at
            // 8000. The position is compared before the reads below move the reader on.
            ASSERT_EQ(s->offset(), want * 16) << "start " << start;
            ASSERT_EQ(s->ReadDouble(), records[want].first);
            ASSERT_EQ(s->ReadDouble(), records[want].second);

            // MoveToNearestDate positions the unit's own DataStream, so the files are opened for
            // it first.
            unit.ReOpenFiles();
            ASSERT_TRUE(unit.MoveToNearestDate(start));
            ASSERT_EQ(unit.DataStream->Position(), want * 16) << "MoveToNearestDate " << start;
        }
        unit.CloseFiles();
    }
};

TEST_F(SearchTest, RandomFilesAgreeWithTheOracleForEveryKindOfIndex)
{
    // A fixed seed makes a failing run repeatable. Adding or removing a draw changes all the data
    // drawn after it.
    QRandomGenerator rng(20240601);
    // Sizes just below, on and just above one and two full blocks of 500 records.
    std::vector<size_t> sizes = {1, 2, 499, 500, 501, 999, 1000, 1001};
    for (int i = 0; i < 6; ++i)
        sizes.push_back(rng.bounded(3001));
    for (size_t count : sizes) {
        const std::vector<Record> records = randomAscending(rng, count);
        for (IndexKind kind :
             {IndexKind::Consistent, IndexKind::Empty, IndexKind::Short, IndexKind::BeyondEnd, IndexKind::Shuffled}) {
            SCOPED_TRACE(testing::Message() << count << " records, index kind " << int(kind));
            writeUnitFiles(kId, records);
            auto unit = loadUnit(kId);
            const std::vector<double> nodes = makeIndex(kind, records, rng);
            // Replaces the index in memory only, after loading.
            unit->IndexDate = QVector<double>(nodes.begin(), nodes.end());
            checkAll(*unit, records, rng);
            // The same id serves every file in these loops, so each round starts with an empty
            // block cache.
            cache().ClearDiskCache(nullptr);
        }
    }
}

TEST_F(SearchTest, ElevenAndTwelveNodesGiveTheSamePositionByWalkAndBySearch)
{
    QRandomGenerator rng(7);
    for (size_t count : {5500u, 5501u, 6000u}) {
        const std::vector<Record> records = randomAscending(rng, count);
        writeUnitFiles(kId, records);
        auto unit = loadUnit(kId);
        // There is one node for each 500 records begun: 5500 records give 11 nodes, and one record
        // more gives 12.
        ASSERT_EQ(unit->IndexDate.size(), count > 5500 ? 12 : 11);
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << count << (binary ? " binary" : " linear"));
            // Walk and search are not compared directly; both must match the oracle on the same
            // unit.
            catalogue.state().useBinaryIndexSearch = binary;
            checkAll(*unit, records, rng);
        }
    }
}

TEST_F(SearchTest, EmptyFileGivesAReaderAtItsEnd)
{
    writeUnitFiles(kId, {});
    auto unit = loadUnit(kId);
    std::unique_ptr<cCacheStream> s = unit->getCacheForReading(3.0e9);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->Eof());
    // Capture starts here, so the log check covers opening the files and the failed move: an empty
    // file is no error worth a log line.
    LogCapture log;
    unit->ReOpenFiles();
    EXPECT_FALSE(unit->MoveToNearestDate(3.0e9));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SearchTest, ReaderReadsForwardAcrossBlocksToTheEnd)
{
    const std::vector<Record> records = ascending(1234);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // Starting at record 450 of 1234, the reader has to pass records 500 and 1000, where new
    // blocks begin.
    std::unique_ptr<cCacheStream> s = unit->getCacheForReading(records[450].first);
    ASSERT_TRUE(s);
    std::vector<Record> read;
    while (!s->Eof()) {
        // The date is read into a variable first because the order in which function arguments are
        // evaluated is unspecified; two reads in one call could swap date and value.
        const double d = s->ReadDouble();
        read.emplace_back(d, s->ReadDouble());
    }
    EXPECT_EQ(read, std::vector<Record>(records.begin() + 450, records.end()));
}

TEST_F(SearchTest, AFailedSearchReleasesItsBlock)
{
    const std::vector<Record> records = ascending(1200);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // A reader left on a block would pin it; after a failure nothing may be.
    // (The fixture leaves the cache enabled and no hooks installed.)
    {
        std::unique_ptr<cCacheStream> s = unit->getCacheForReading(records[700].first);
        ASSERT_TRUE(s);
    }
    // The inner scope has destroyed the reader, which must have taken itself off its block.
    for (const diskCache::ChunkRef& c : cache().ActiveDiskChunks)
        EXPECT_TRUE(c->InUseStreams.isEmpty());
    // Without a data file item the search has to return null and log the failure.
    unit->MyDataFolderitem.reset();
    LogCapture log;
    EXPECT_FALSE(unit->getCacheForReading(records[700].first));
    EXPECT_TRUE(log.containsPart(QStringLiteral("cDatabase.getCacheForReading: 1")));
}

}  // namespace
