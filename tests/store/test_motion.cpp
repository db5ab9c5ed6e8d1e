// Motion reports: the slot arithmetic of the Apple-event and host entries
// (which differ on purpose), the reply's golden bytes, and requests that are
// cut short or ask for too much.

#include "StoreTestSupport.h"

#include "core/CXMLErrors.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "store/IndexSupport.h"
#include "store/MotionReportData.h"
#include "store/MotionReports.h"
#include "store/RequestLimitException.h"

#include <limits>
#include <optional>

using namespace storetest;

namespace {

// The start date of the reports. It is a whole number that a double holds exactly, so whole
// offsets such as S + 60 fall precisely on a slot's edge.
constexpr double S = 3.0e9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two doubles and three 32-bit integers, 28 bytes in this order. The reply begins with the same
// five fields, so kHeaderSize serves as the length of a request as well.
MemoryBlock requestPayload(double id, double start, qint32 bucketSeconds, qint32 bucketCount, qint32 echo)
{
    MemoryBlock block(0);
    BinaryStream out(block);
    out.WriteDouble(id);
    out.WriteDouble(start);
    out.WriteInt32(bucketSeconds);
    out.WriteInt32(bucketCount);
    out.WriteInt32(echo);
    out.Close();
    return block;
}

// Puts the same stored records to both entries: DoMotionReport, which returns a list of counts,
// and DoTargetMotionReport, which reads a binary request and hands its reply to a callback.
class MotionReports : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        catalogue.ResetCatalogue();
    }

    // The host entry's reply, or nothing when it sent none.
    std::optional<QByteArray> hostReport(const MemoryBlock& payload)
    {
        std::optional<QByteArray> sent;
        int sends = 0;
        catalogue.DoTargetMotionReport(&payload, [&](const MemoryBlock& reply) {
            sent = reply.Bytes();
            ++sends;
        });
        // A second reply would overwrite the first in `sent` unnoticed; the counter is what
        // reveals it.
        EXPECT_LE(sends, 1);
        return sent;
    }

    // The host entry's counts (the reply's slot bytes as signed bytes).
    std::vector<int> hostCounts(double id, double start, qint32 L, qint32 N)
    {
        const auto reply = hostReport(requestPayload(id, start, L, N, 0));
        EXPECT_TRUE(reply);
        std::vector<int> counts;
        // The signed reading matters above 127: a slot holding 200 would come out as -56. Tests
        // that compare counts through here keep the low byte below 128.
        if (reply)
            for (qsizetype i = MotionReportData::kHeaderSize; i < reply->size(); ++i)
                counts.push_back(qint8(reply->at(i)));
        return counts;
    }

    std::vector<int> scriptCounts(const QString& name, double start, qint64 L, qint64 N)
    {
        const auto counts = catalogue.DoMotionReport(name, DateValue(start), L, N);
        // A missing result and a list of no slots both end as an empty vector, so this check is
        // what tells them apart.
        EXPECT_TRUE(counts);
        std::vector<int> out;
        if (counts)
            for (const qint64 c : *counts)
                out.push_back(int(c));
        return out;
    }
};

// Counts of `slotCount` slots with one record in `slot` (none for -1).
std::vector<int> oneAt(int slot, int slotCount)
{
    std::vector<int> v(size_t(slotCount), 0);
    if (slot >= 0)
        v[size_t(slot)] = 1;
    return v;
}

}  // namespace

TEST_F(MotionReports, SlotOfOneOnRecordInEachEntry)
{
    // L = 60, N = 3, so E = S + 180 and there are four slots.
    struct Case {
        double t;    // date - S
        int script;  // slot in the Apple-event list, -1: none
        int host;    // slot in the host reply, -1: none
    };
    // The script slots fit t / 60 cut toward zero: -30 gives 0, 60 gives 1, and 240 gives 4, which
    // is past the last slot. The host slots fit (t - 60) / 60 cut the same way: 1 and 119 both
    // give 0, 120 gives 1, and 0 gives -1. The host's first slot thus takes in almost two buckets.
    const Case cases[] = {
        {-60, -1, -1}, {-30, 0, -1}, {0, 0, -1},  {1, 0, 0},   {59, 0, 0},
        {60, 1, 0},    {119, 1, 0},  {120, 2, 1}, {180, 3, 2}, {240, -1, 3},
    };
    double id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // A new unit for each case, so that the report meets a single record and reading can't
        // stop early because of another one.
        const auto unit = addUnit(id, QStringLiteral("Motion %1").arg(id), {{S + c.t, 1}});
        EXPECT_EQ(scriptCounts(unit->name, S, 60, 3), oneAt(c.script, 4));
        EXPECT_EQ(hostCounts(id, S, 60, 3), oneAt(c.host, 4));
        // The unit's files are open only while a report reads them.
        EXPECT_FALSE(unit->DataStream);
        id += 1;
    }
}

TEST_F(MotionReports, OnlyValuesAboveZeroCount)
{
    // NaN compares false with everything, zero included, so it does not count. The 0.5 at +64 s is
    // the one hit: slot 1 for the script, slot 0 for the host.
    addUnit(1, QStringLiteral("Hall"), {{S + 61, 0}, {S + 62, -1}, {S + 63, kNaN}, {S + 64, 0.5}});
    EXPECT_EQ(scriptCounts(QStringLiteral("Hall"), S, 60, 2), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(hostCounts(1, S, 60, 2), (std::vector<int>{1, 0, 0}));
}

TEST_F(MotionReports, ReadingStopsAfterTheFirstRecordLaterThanTheEnd)
{
    // A record exactly at E counts and the loop goes on; the first record
    // after E still counts; the one after it is never read.
    addUnit(1, QStringLiteral("Hall"), {{S + 180, 1}, {S + 200, 1}, {S + 210, 1}});
    // The record at +210 s would fall into the same slot as the two before it, in either entry, so
    // reading it would show as a 3.
    EXPECT_EQ(scriptCounts(QStringLiteral("Hall"), S, 60, 3), (std::vector<int>{0, 0, 0, 2}));
    EXPECT_EQ(hostCounts(1, S, 60, 3), (std::vector<int>{0, 0, 2, 0}));
}

TEST_F(MotionReports, WindowAfterTheLastRecordCountsNothing)
{
    addUnit(1, QStringLiteral("Hall"), {{S - 300, 1}, {S - 200, 1}});
    EXPECT_EQ(scriptCounts(QStringLiteral("Hall"), S, 60, 2), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(hostCounts(1, S, 60, 2), (std::vector<int>{0, 0, 0}));
}

TEST_F(MotionReports, ZeroAndEmptyBucketCounts)
{
    addUnit(1, QStringLiteral("Hall"), {{S + 10, 1}, {S + 70, 1}});
    // N = 0 still has one slot, as there are N + 1. The end is then S itself, so the record at +10
    // s is the first one past it and counts, and the one at +70 s is not read. In the host entry
    // that one would have made the count 2.
    EXPECT_EQ(scriptCounts(QStringLiteral("Hall"), S, 60, 0), (std::vector<int>{1}));
    EXPECT_EQ(hostCounts(1, S, 60, 0), (std::vector<int>{1}));
    EXPECT_TRUE(scriptCounts(QStringLiteral("Hall"), S, 60, -1).empty());
    // N = -1 makes zero slots, which is a valid request: the reply is the bare header.
    const auto reply = hostReport(requestPayload(1, S, 60, -1, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), MotionReportData::kHeaderSize);
}

TEST_F(MotionReports, HostReplyCarriesTheLowEightBitsOfEachCount)
{
    std::vector<Record> records;
    // Spread from S + 1 to S + 30.9, all within the first slot of both entries.
    for (int i = 0; i < 300; ++i)
        records.emplace_back(S + 1 + 0.1 * i, 1);
    addUnit(1, QStringLiteral("Busy"), records);
    EXPECT_EQ(scriptCounts(QStringLiteral("Busy"), S, 60, 1), (std::vector<int>{300, 0}));
    // 300 - 256 = 44. The script entry returns full integers and keeps the 300.
    EXPECT_EQ(hostCounts(1, S, 60, 1), (std::vector<int>{44, 0}));
}

TEST_F(MotionReports, ZeroBucketLengthCountsNothing)
{
    LogCapture log;
    addUnit(1, QStringLiteral("Hall"), {{S, 1}, {S + 10, 1}, {S + 20, 1}});
    EXPECT_EQ(scriptCounts(QStringLiteral("Hall"), S, 0, 2), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(
        log.countPart(QStringLiteral("Multiple pre-date errors from index for \"Hall\" consider rebuilding data.")), 1);
    // Called after the log was counted, so the single line above belongs to the script entry.
    EXPECT_EQ(hostCounts(1, S, 0, 2), (std::vector<int>{0, 0, 0}));
}

TEST_F(MotionReports, ScriptLooksUpByIdBeforeName)
{
    // The three records lie in different slots, so the position of the 1 tells which unit
    // answered. "77" is both the id of "Den" and the name of unit 5, and the id wins.
    addUnit(77, QStringLiteral("Den"), {{S + 1, 1}});
    addUnit(5, QStringLiteral("77"), {{S + 61, 1}});
    addUnit(6, QStringLiteral("12"), {{S + 121, 1}});
    EXPECT_EQ(scriptCounts(QStringLiteral("77"), S, 60, 2), (std::vector<int>{1, 0, 0}));
    // No unit has id 12: the digits are a name.
    EXPECT_EQ(scriptCounts(QStringLiteral("12"), S, 60, 2), (std::vector<int>{0, 0, 1}));
    // Names are matched without regard to case.
    EXPECT_EQ(scriptCounts(QStringLiteral("den"), S, 60, 2), (std::vector<int>{1, 0, 0}));
}

TEST_F(MotionReports, UnknownUnitsAreLoggedAndAnsweredWithNothing)
{
    LogCapture log;
    addUnit(1, QStringLiteral("Hall"), {{S, 1}});
    EXPECT_FALSE(catalogue.DoMotionReport(QStringLiteral("Nope"), DateValue(S), 60, 2));
    EXPECT_FALSE(hostReport(requestPayload(12345, S, 60, 2, 0)));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].message, QStringLiteral("unable to find a unit named \"Nope\""));
    EXPECT_EQ(log.lines[1].message, QStringLiteral("unable to find a unit with ID \"12345\""));
    EXPECT_EQ(log.lines[1].colour, QStringLiteral("kwBl"));
}

TEST_F(MotionReports, UnitWithoutRecordsIsAnsweredWithNothing)
{
    const auto unit = addUnit(1, QStringLiteral("Empty"), {});
    EXPECT_FALSE(catalogue.DoMotionReport(QStringLiteral("Empty"), DateValue(S), 60, 2));
    EXPECT_FALSE(hostReport(requestPayload(1, S, 60, 2, 0)));
    // The files must be closed on this path too, although no report came of it.
    EXPECT_FALSE(unit->DataStream);
}

TEST_F(MotionReports, ReplyGoldenBytes)
{
    // With the end at S + 120, the records at +1 and +50 s go to slot 0 and the one at +200 s, the
    // first past the end, to slot 2. The one at +230 s is not read; it would have made the last
    // byte 2.
    addUnit(5, QStringLiteral("Hall"), {{S + 1, 1}, {S + 50, 1}, {S + 200, 1}, {S + 230, 1}});
    MemoryBlock payload = requestPayload(5, S, 60, 2, -123456);
    payload.SetSize(payload.Size() + 3);  // bytes after the request are ignored
    const auto reply = hostReport(payload);
    ASSERT_TRUE(reply);
    // Numbers are written with the high byte first, and the echo comes back as it was sent.
    EXPECT_EQ(reply->toHex(), QByteArray("4014000000000000"  // unit id 5
                                         "41e65a0bc0000000"  // S
                                         "0000003c"          // L = 60
                                         "00000002"          // N = 2
                                         "fffe1dc0"          // echo -123456
                                         "020001"));         // slots 0..2
}

TEST_F(MotionReports, CutRequestsAreRefusedWithoutAReply)
{
    addUnit(5, QStringLiteral("Hall"), {{S + 1, 1}});
    const MemoryBlock full = requestPayload(5, S, 60, 2, 0);
    // Tries each length from 0 to one byte short of a whole request, so the cut falls between
    // fields as well as inside them.
    for (qint64 size = 0; size < MotionReportData::kHeaderSize; ++size) {
        SCOPED_TRACE(size);
        const MemoryBlock cut(full.Bytes().left(size));
        bool sent = false;
        EXPECT_THROW(catalogue.DoTargetMotionReport(&cut, [&](const MemoryBlock&) { sent = true; }), RuntimeException);
        EXPECT_FALSE(sent);
    }
    EXPECT_THROW(catalogue.DoTargetMotionReport(nullptr, [](const MemoryBlock&) {}), NilObjectException);
}

TEST_F(MotionReports, BucketCountsFromOutsideAreBounded)
{
    const auto unit = addUnit(5, QStringLiteral("Hall"), {{S + 1, 1}});
    const qint32 tooMany = qint32(MotionReportData::kMaxSlots);
    // The slot count is N + 1. For -2 that is negative, for kMaxSlots it is one too many, and for
    // the largest qint32 the sum no longer fits in 32 bits.
    for (const qint32 N : {-2, std::numeric_limits<qint32>::min(), tooMany, std::numeric_limits<qint32>::max()}) {
        SCOPED_TRACE(N);
        const MemoryBlock payload = requestPayload(5, S, 60, N, 0);
        bool sent = false;
        EXPECT_THROW(catalogue.DoTargetMotionReport(&payload, [&](const MemoryBlock&) { sent = true; }),
                     RequestLimitException);
        EXPECT_FALSE(sent);
        EXPECT_THROW(catalogue.DoMotionReport(QStringLiteral("Hall"), DateValue(S), 60, N), RequestLimitException);
        // A refused request must not leave the unit's files open.
        EXPECT_FALSE(unit->DataStream);
    }
    // L * N beyond 64 bits.
    EXPECT_THROW(
        catalogue.DoMotionReport(QStringLiteral("Hall"), DateValue(S), std::numeric_limits<qint64>::max() / 2, 3),
        RequestLimitException);
    // The largest report is answered.
    const MemoryBlock largest = requestPayload(5, S, 1, tooMany - 1, 0);
    // N = kMaxSlots - 1 gives exactly kMaxSlots slots, the most that is accepted. ReplySize takes
    // N, not the number of slots.
    const auto reply = hostReport(largest);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), MotionReportData::ReplySize(tooMany - 1));
}

TEST_F(MotionReports, ScriptWithoutAStartDateFails)
{
    addUnit(5, QStringLiteral("Hall"), {{S + 1, 1}});
    // The unit exists and has a record, so the missing date alone causes the failure.
    EXPECT_THROW(catalogue.DoMotionReport(QStringLiteral("Hall"), std::nullopt, 60, 2), NilObjectException);
}
