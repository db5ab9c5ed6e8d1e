// Deleting records by value range or by date: exactly the chosen records
// go, the rest come back in date order, and nothing is removed while
// another job owns the unit or without a yes where one is asked.

#include "MaintenanceTestSupport.h"

#include "core/LogPrompts.h"
#include "store/maintenance/RangeDeleteFields.h"
#include "store/maintenance/UnitRewriteLock.h"

#include <limits>

using namespace maintenancetest;

namespace {

// The tests write ten records in shuffled date order, run one delete and read the folder back.
// DeleteDataOutOfRange chooses by value, DeletePointsByDate by a set of dates, and
// RangeDeleteFields turns two text fields into bounds for a range delete. What should remain is
// worked out in memory by sortedWhere and compared with the files, the index and the unit's own
// counters. Questions and refusals go through the prompts passed to each call, so a test can
// choose the answer and count what was asked.
constexpr double kId = 13;
const QString kBusy = QStringLiteral(
    "this database is being rebuilt in the background and cannot be edited until that process is complete.");

// `unitWith` writes the files again on each call, so each row of a table starts from the full
// records. `prompts` lasts for the whole test, so its questions have to be cleared between rows.
class DeleteTest : public MaintenanceTest {
protected:
    // Values 0..9 in a shuffled date order.
    std::vector<Record> fixture()
    {
        // Each value equals its date's offset from 3e9, so value order and date order are the
        // same. The shuffle reveals a rewrite: an untouched file keeps this order, a rewritten one
        // comes back sorted.
        return {{3e9 + 5, 5}, {3e9 + 1, 1}, {3e9 + 9, 9}, {3e9, 0},     {3e9 + 3, 3},
                {3e9 + 7, 7}, {3e9 + 2, 2}, {3e9 + 8, 8}, {3e9 + 4, 4}, {3e9 + 6, 6}};
    }
    std::unique_ptr<cDatabase> unitWith(const std::vector<Record>& records)
    {
        writeUnitFiles(kId, records);
        return loadUnit(kId);
    }
    // Builds the expected file: `keep` names the records that stay. Records compare by date first,
    // which gives date order.
    static std::vector<Record> sortedWhere(std::vector<Record> records, const std::function<bool(const Record&)>& keep)
    {
        std::erase_if(records, [&](const Record& r) { return !keep(r); });
        std::sort(records.begin(), records.end());
        return records;
    }
    FakePrompts prompts;
};

TEST_F(DeleteTest, RangeKeepsValuesBetweenTheBoundsIncluded)
{
    struct Row {
        double maximum, minimum;
        int removed;
    };
    // The maximum comes first, as in the call. 3..7 keeps five values, both bounds among them, and
    // 5..5 keeps just the 5. In the last row the minimum 8 lies above the maximum 2, so no value
    // fits and all ten go.
    for (const Row row : {Row{7, 3, 5}, Row{5, 5, 9}, Row{9, 0, 0}, Row{100, -100, 0}, Row{2, 8, 10}}) {
        SCOPED_TRACE(QStringLiteral("%1..%2").arg(row.minimum).arg(row.maximum).toStdString());
        auto unit = unitWith(fixture());
        // Loading may log too; from here on the log holds the delete's messages only.
        log->clear();
        unit->DeleteDataOutOfRange(row.maximum, row.minimum, prompts);
        if (row.removed == 0) {
            // With nothing to remove the file keeps its shuffled order, unlike a delete by date,
            // which sorts it even when no date matches.
            EXPECT_EQ(recordsOnDisk(kId), fixture()) << "nothing rewritten";
            EXPECT_EQ(log->messages().last(), QStringLiteral("no out of range data found"));
            continue;
        }
        const std::vector<Record> kept =
            sortedWhere(fixture(), [&](const Record& r) { return row.minimum <= r.second && r.second <= row.maximum; });
        EXPECT_EQ(recordsOnDisk(kId), kept);
        expectIndexAgrees(kId, *unit);
        // The last date is the last record kept's, or none as in a unit
        // without records.
        if (kept.empty())
            EXPECT_FALSE(unit->LastRecordDate.has_value());
        else
            EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), kept.back().first);
        EXPECT_EQ(
            log->messages(),
            (QStringList{QStringLiteral("begin data ranging for: Lamp  reading data..."),
                         QString::number(row.removed) + QStringLiteral(" out of range records were found... removing"),
                         QStringLiteral("data file written, rebuilding index."), QStringLiteral("finished")}));
        EXPECT_TRUE(workingFiles().isEmpty());
        // Asking is enough to show that the writes are on again when the call returns; the event
        // loop need not run first, as it does in the reap tests.
        EXPECT_FALSE(unit->disableFileWrites());
    }
}

// Comparisons with NaN are false, so a test for "below the minimum or above the maximum" would
// keep such a record. It has to be removed for not lying between the bounds.
TEST_F(DeleteTest, ValuesThatAreNotNumbersAreOutOfRange)
{
    auto unit = unitWith({{3e9, 1}, {3e9 + 1, std::numeric_limits<double>::quiet_NaN()}, {3e9 + 2, 2}});
    unit->DeleteDataOutOfRange(10, 0, prompts);
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{3e9, 1}, {3e9 + 2, 2}}));
}

TEST_F(DeleteTest, DatesRemoveExactlyTheirRecords)
{
    struct Row {
        const char* name;
        QSet<double> dates;
    };
    // Dates must match exactly: 3e9 + 0.5 lies between two records and removes neither. The call
    // still succeeds and rewrites the file in date order, even for an empty set.
    const Row rows[] = {
        {"some", {3e9 + 1, 3e9 + 7}}, {"none match, still sorted", {3e9 + 0.5}}, {"empty set, still sorted", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = unitWith(fixture());
        EXPECT_TRUE(unit->DeletePointsByDate(&row.dates, prompts));
        EXPECT_EQ(recordsOnDisk(kId),
                  sortedWhere(fixture(), [&](const Record& r) { return !row.dates.contains(r.first); }));
        expectIndexAgrees(kId, *unit);
        // No row names the date 3e9 + 9, so the last date has to come through each rewrite
        // unchanged.
        EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), 3e9 + 9);
    }
    // Each row leaves at least eight records, so not one of them may lead to a question.
    EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(DeleteTest, DatesThatSelectEveryRecordAskFirst)
{
    QSet<double> every;
    for (const Record& r : fixture())
        every.insert(r.first);
    for (const bool yes : {false, true}) {
        auto unit = unitWith(fixture());
        prompts.answer = yes;
        prompts.questions.clear();
        // Taken before the call, to show that a refused delete leaves the unit's last date alone.
        const std::optional<DateValue> last = unit->LastRecordDate;
        // The caller learns whether the records went.
        EXPECT_EQ(unit->DeletePointsByDate(&every, prompts), yes);
        EXPECT_EQ(prompts.questions.size(), 1);
        EXPECT_EQ(recordsOnDisk(kId).size(), yes ? 0u : fixture().size());
        if (yes) {
            EXPECT_EQ(unit->RecordCount, 0u);
            EXPECT_TRUE(indexOnDisk(kId).empty());
            // A delete that empties the unit also clears its last date, whereas a reap that
            // empties it keeps the date.
            EXPECT_FALSE(unit->LastRecordDate.has_value());
        } else {
            EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), last->TotalSeconds());
        }
    }
}

// With no windows to ask in, the question is logged and answered no.
TEST_F(DeleteTest, WithNoOneToAskEveryRecordStays)
{
    QSet<double> every;
    for (const Record& r : fixture())
        every.insert(r.first);
    auto unit = unitWith(fixture());
    log->clear();
    LogPrompts noWindows;
    EXPECT_FALSE(unit->DeletePointsByDate(&every, noWindows));
    EXPECT_EQ(recordsOnDisk(kId).size(), fixture().size());
    EXPECT_EQ(log->countPart(QStringLiteral("(no one to answer: nothing was changed)")), 1);
    // "5" with an empty minimum means 0..5 and would remove the four values 6 to 9. The empty
    // field calls for a question, and with nobody to answer it the records stay.
    EXPECT_FALSE(RangeDeleteFields::DeleteOutOfRange(*unit, QStringLiteral("5"), QString(), noWindows));
    EXPECT_EQ(recordsOnDisk(kId).size(), fixture().size());
    // The log was not cleared in between, so the count of 2 is one question from each call.
    EXPECT_EQ(log->countPart(QStringLiteral("(no one to answer: nothing was changed)")), 2);
}

// A field that gives no number (empty, or a typo such as "1OO") reads as 0,
// which would remove nearly every record: it is asked about first.
TEST_F(DeleteTest, RangeFieldsWithoutANumberRemoveNothingWithoutAYes)
{
    struct Row {
        QString maximum, minimum;
        // `asked` is whether a question must appear. `answer` is the reply held ready; in rows
        // without a question it serves only the expected result below.
        bool asked;
        bool answer;
        size_t left;
        QString says;  // part of the question
    };
    // What is left follows from the bounds as read: 0..5 keeps six values, 3..7 keeps five, and
    // "1OO" with "0" becomes 0..0, which keeps only the value 0.
    const Row rows[] = {
        {QString(), QString(), false, true, 10, {}},  // empty fields alone remove nothing
        {QStringLiteral("5"), QString(), true, false, 10, QStringLiteral("The minimum field is empty")},
        {QStringLiteral("5"), QString(), true, true, 6, QStringLiteral("not between 0 and 5?")},  // yes: 0..5
        {QStringLiteral("7"), QStringLiteral("3"), false, true, 5, {}},
        {QStringLiteral("1OO"), QStringLiteral("0"), true, false, 10,
         QStringLiteral("The maximum field holds \"1OO\", which is not a number, and counts as 0.")},
        {QStringLiteral("1OO"), QStringLiteral("0"), true, true, 1, QStringLiteral("not between 0 and 0?")},
        {QStringLiteral("7"), QStringLiteral("3x"), true, false, 10, QStringLiteral("minimum field holds \"3x\"")},
        {QStringLiteral("abc"), QString(), true, false, 10,
         QStringLiteral("The maximum field holds \"abc\", which is not a number, and the minimum field is empty; "
                        "both count as 0.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.maximum + QLatin1Char('|') + row.minimum).toStdString());
        auto unit = unitWith(fixture());
        prompts.questions.clear();
        prompts.answer = row.answer;
        // True means the delete went ahead. Two empty fields give false although the answer held
        // ready is yes, since nothing is asked and nothing is done; 7 and 3 go ahead without a
        // question.
        EXPECT_EQ(RangeDeleteFields::DeleteOutOfRange(*unit, row.maximum, row.minimum, prompts),
                  row.answer && (row.asked || !row.maximum.isEmpty()));
        // Ends the test on a mismatch, because the next check reads `questions[0]`, which must
        // exist.
        ASSERT_EQ(prompts.questions.size(), row.asked ? 1 : 0);
        if (row.asked) {
            EXPECT_TRUE(prompts.questions[0].contains(row.says)) << prompts.questions[0].toStdString();
        }
        EXPECT_EQ(recordsOnDisk(kId).size(), row.left);
    }
}

TEST_F(DeleteTest, RefusedWhileAnotherJobOwnsTheUnit)
{
    auto unit = unitWith(fixture());
    // This date belongs to a record, and the range below would remove four, so only the refusal
    // can keep the file whole.
    QSet<double> dates{3e9};
    unit->disableUpdates();  // a reap or a copy
    unit->DeleteDataOutOfRange(5, 0, prompts);
    EXPECT_FALSE(unit->DeletePointsByDate(&dates, prompts));
    unit->enableUpdatesMainThread();
    EXPECT_EQ(prompts.messages, (QStringList{kBusy, kBusy}));
    // Compared with the shuffled fixture: a refused delete does not even sort the file.
    EXPECT_EQ(recordsOnDisk(kId), fixture());
}

}  // namespace
