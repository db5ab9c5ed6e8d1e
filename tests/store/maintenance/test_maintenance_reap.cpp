// Reaping: the records older than a unit's retention go, every other record
// stays, through a temporary file that never outlives the reap.

#include "MaintenanceTestSupport.h"

#include "tests/store/FakeStoreLinks.h"

#include <cerrno>

using namespace maintenancetest;

namespace {

// The tests write records around a cut-off, reap the unit and compare what is on disk with the
// records from the cut-off on. ReapDataThreaded takes the cut-off from a given date or, when
// passed null, from the unit's ReapDays setting; it writes the remaining records to a temporary
// file and swaps that in. File writes are off meanwhile, and new values wait in a queue. Tests
// that check for resumed writes or a drained queue let the event loop run first. ReapData is the
// in-place variant.
constexpr double kId = 7;
constexpr double kDay = 86400;

class ReapTest : public MaintenanceTest {
protected:
    // One record per hour from `days` days before today's midnight up to
    // today, 06:00.
    std::vector<Record> hourly(int days)
    {
        std::vector<Record> out;
        const double start = todayMidnight() - days * kDay;
        // The end is included: three days give 72 records before today's midnight and 7 from 00:00
        // to 06:00, 79 in all.
        for (double t = start; t <= todayMidnight() + 6 * 3600; t += 3600)
            out.emplace_back(t, t / 1000);
        return out;
    }
    std::unique_ptr<cDatabase> unitWithDays(const std::vector<Record>& records, std::optional<qint64> days)
    {
        writeUnitFiles(kId, records);
        auto unit = loadUnit(kId);
        // Set in the loaded settings only. Without a value the entry stays absent, which is a
        // different case from 0.
        if (days)
            unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), *days);
        return unit;
    }
};

TEST_F(ReapTest, RetentionDecidesTheCutOff)
{
    struct Row {
        std::optional<qint64> days;
        bool rewrites;
        double cutoff;  // records at or after it stay
    };
    const double midnight = todayMidnight();
    // Negative retentions other than -1 keep everything too: they would put
    // the cut-off in the future and remove the whole history.
    const Row rows[] = {{std::nullopt, false, 0},
                        {-1, false, 0},
                        {-2, false, 0},
                        {-365, false, 0},
                        {0, true, midnight},
                        {1, true, midnight - kDay},
                        {30, true, midnight - 30 * kDay}};
    for (const Row& row : rows) {
        // 9999 only labels the row without a setting in a failure message.
        SCOPED_TRACE(row.days ? int(*row.days) : 9999);
        const std::vector<Record> records = hourly(40);
        auto unit = unitWithDays(records, row.days);
        log->clear();
        // Fresh for each row, so a reap that does nothing can be recognised by the initial message
        // still standing.
        BackgroundProgress progress;
        EXPECT_EQ(unit->ReapDataThreaded(nullptr, progress), row.rewrites);
        std::vector<Record> expected;
        for (const Record& r : records)
            if (!row.rewrites || r.first >= row.cutoff)
                expected.push_back(r);
        EXPECT_EQ(recordsOnDisk(kId), expected);
        if (!row.rewrites) {
            EXPECT_TRUE(log->messages().isEmpty());
            EXPECT_EQ(progress.displayMessage, BackgroundProgress::kInitialMessage);
            // A reap that declines leaves the writes on, with no turn of the event loop needed.
            EXPECT_FALSE(unit->disableFileWrites());
            continue;
        }
        expectIndexAgrees(kId, *unit);
        EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), expected.front().first);
        EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), records.back().first);
        EXPECT_EQ(log->messages().last(), QString::number(records.size() - expected.size()) +
                                              QStringLiteral(" were reaped from the Vemo data for unit \"Lamp\""));
        EXPECT_EQ(progress.displayMessage, QStringLiteral("Reaping old data from: \"Lamp\" rebuilding index..."));
        EXPECT_TRUE(workingFiles().isEmpty());
        // The writes are switched back on from the event loop, so it has to run before they are
        // checked.
        spinEventLoop(30);
        EXPECT_FALSE(unit->disableFileWrites()) << "writes resume after the reap";
    }
}

TEST_F(ReapTest, CutOffIsExactAtTheEdgesOfBlocksAndBuffers)
{
    // The cut-off falls on record k; k at buffer and block edges.
    for (const qint64 removed : {0, 1, 499, 500, 501, 1023, 1024, 1025, 2000}) {
        SCOPED_TRACE(removed);
        const double cutoff = DateValue(2020, 6, 1).TotalSeconds();
        std::vector<Record> records;
        // Records lie one second apart and record `removed` falls exactly on the cut-off. With
        // 500, records 0 to 499 are older and go, while record 500 stays.
        for (qint64 i = 0; i < 3049; ++i)
            records.emplace_back(cutoff + double(i - removed), double(i));
        auto unit = unitWithDays(records, std::nullopt);
        // Left at one second past midnight, the cut-off would also take the record that lies on
        // it. The reap changes the caller's date itself, as the check after the call shows.
        DateValue given(cutoff + 1);  // set back to midnight of its day
        // A given date needs no ReapDays setting, and the reap reports true even when `removed` is
        // 0.
        EXPECT_TRUE(unit->ReapDataThreaded(&given, window));
        EXPECT_EQ(given.TotalSeconds(), cutoff);
        EXPECT_EQ(recordsOnDisk(kId), std::vector<Record>(records.begin() + removed, records.end()));
        expectIndexAgrees(kId, *unit);
        // Lets what the reap left on the event loop run while this round's unit still exists.
        spinEventLoop(20);
    }
}

TEST_F(ReapTest, ReapingEverythingLeavesAnEmptyUnitWithItsLatestValue)
{
    const std::vector<Record> records = ascending(1500, 3.0e9);
    auto unit = unitWithDays(records, 0);
    EXPECT_TRUE(unit->ReapDataThreaded(nullptr, window));
    EXPECT_TRUE(recordsOnDisk(kId).empty());
    EXPECT_TRUE(indexOnDisk(kId).empty());
    EXPECT_EQ(unit->RecordCount, 0u);
    EXPECT_FALSE(unit->FirstRecordDate);
    // The last date and the current value outlive the records they came from, while the first date
    // is cleared.
    EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), records.back().first);
    EXPECT_EQ(unit->CurrentValue(), records.back().second);
    EXPECT_TRUE(log->contains(QStringLiteral("1500 were reaped from the Vemo data for unit \"Lamp\"")));
}

TEST_F(ReapTest, ValuesArrivingDuringTheReapAreAppendedAfterIt)
{
    const std::vector<Record> records = hourly(3);
    auto unit = unitWithDays(records, 1);
    // An hour after the last record written, so appending it keeps the file in date order.
    const double late = todayMidnight() + 7 * 3600;
    // A value arrives in the middle of the reap: from the graphs' refresh,
    // which the index rebuild calls while the writes are still off.
    FakeGraphRegistry graphs(catalogue);
    unit->catalogue = catalogue.handle();  // the graphs hear of the catalogue's units
    // One graph is reported, so that the refresh has something to invalidate.
    graphs.count = [] { return 1; };
    bool appended = false;
    graphs.invalidate = [&](int, cDatabase* u) {
        // The refresh may come more than once and for other units; the flag lets a single value
        // arrive, for this unit.
        if (!appended && u == unit.get()) {
            appended = true;
            unit->AppendDatapoint(late, 99, false);
            EXPECT_EQ(unit->queuedDatapoints.size(), 1) << "queued, not written into the file being replaced";
        }
    };
    EXPECT_TRUE(unit->ReapDataThreaded(nullptr, window));
    // If the refresh never came, no value arrived and the checks below would prove nothing.
    ASSERT_TRUE(appended);
    // The queued value is written from the event loop, after the swap, and so lands in the new
    // file.
    spinEventLoop(50);
    EXPECT_TRUE(unit->queuedDatapoints.isEmpty());
    EXPECT_EQ(recordsOnDisk(kId).back(), Record(late, 99));
    expectIndexAgrees(kId, *unit);
}

TEST_F(ReapTest, AFailedSwapIsAFailureAndKeepsEveryRecord)
{
    const std::vector<Record> records = hourly(5);
    auto unit = unitWithDays(records, 1);
    const quint32 count = unit->RecordCount;
    // The swap is the step that fails, when the temporary file is already written. The old data
    // file must therefore still be in place, and the temporary one must go.
    fileLayer.exchange = [](const QString&, const QString&) { return EIO; };
    EXPECT_THROW(unit->ReapDataThreaded(nullptr, window), std::exception);
    fileLayer.exchange = nullptr;
    EXPECT_EQ(recordsOnDisk(kId), records);
    EXPECT_EQ(indexOnDisk(kId), indexFor(records));
    // The count in memory has to stay as well, since it must go on describing the old file.
    EXPECT_EQ(unit->RecordCount, count);
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_TRUE(log->containsPart(QStringLiteral("error while swapping temporary files for Lamp")));
    spinEventLoop(30);
    EXPECT_FALSE(unit->disableFileWrites()) << "writes resume after a failure too";
}

TEST_F(ReapTest, InPlaceReapSortsAndKeepsTheRecordsFromTheCutOff)
{
    std::vector<Record> records = {{3.0e9 + 500, 5}, {3.0e9 - 100, 1}, {3.0e9 + 10, 2}, {3.0e9, 3}};
    DateValue cutoff(3.0e9);
    cutoff.setHour(0), cutoff.setMinute(0), cutoff.setSecond(0);
    // One second before the cut-off, this is the only record to go. The one at 3.0e9 - 100 stays
    // because it falls on the same day, after its midnight.
    records.emplace_back(cutoff.TotalSeconds() - 1, 9);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // The cut-off was already moved to midnight above, so this test does not show whether ReapData
    // would do that itself.
    EXPECT_TRUE(unit->ReapData(&cutoff));
    EXPECT_EQ(recordsOnDisk(kId),
              (std::vector<Record>{{3.0e9 - 100, 1}, {3.0e9, 3}, {3.0e9 + 10, 2}, {3.0e9 + 500, 5}}));
    EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), 3.0e9 + 500);
    EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), 3.0e9 - 100);
    // Unlike the threaded reap, this one logs no count of the records removed.
    EXPECT_EQ(log->messages(),
              (QStringList{QStringLiteral("data file written, rebuilding index."), QStringLiteral("finished")}));
    EXPECT_TRUE(workingFiles().isEmpty());
}

}  // namespace
