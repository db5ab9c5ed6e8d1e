// Unit validation against damaged files: the first fault ends the scan, and
// the two callers read the same fault under their own numbering.

#include "MaintenanceTestSupport.h"

#include <cmath>
#include <limits>

using namespace maintenancetest;

namespace {

constexpr double kId = 5;
// Records from ascending(n, kT0) lie 60 apart, so record i is dated kT0 + 60 * i; the cases below
// that pick a date by hand rely on this step.
constexpr double kT0 = 3.0e9;

// One damaged or sound file with what both scans must make of it. A scan's result and its log
// lines are checked separately, since some faults give a code without a line.
struct Case {
    const char* name;
    std::function<std::vector<Record>()> records;
    // The in-memory index; empty function: the one the records need.
    std::function<std::vector<double>(const std::vector<Record>&)> nodes;
    // A record takes 16 bytes, so the 7 bytes used below cannot be read as one more.
    QByteArray tail;  // bytes after the records (a torn write)
    // Result of Validate(): 0 for sound, 1 for an index fault, 2 for a data fault.
    int validate;
    // Result of ValidateThreaded(), with the two faults swapped: 1 for a data fault, 2 for an
    // index fault.
    int threaded;
    QStringList validateLines;
    QStringList threadedLines;
};

// Works on its own copy, so the caller's records stay as they were; `at` must be below the record
// count, as the access is unchecked.
std::vector<Record> withDate(std::vector<Record> records, size_t at, double date)
{
    records[at].first = date;
    return records;
}

// Closing lines that only the threaded scan logs, one for each kind of fault; Validate() returns
// its code without them.
const QString kIndexSummary = QStringLiteral("Index is invalid in database \"Lamp\" it will be rebuilt");
const QString kDataSummary = QStringLiteral("ERROR found in database \"Lamp\" it will be rebuilt");

std::vector<Case> cases()
{
    const double future = UnitFileFormat::LatestPlausibleDate() + 3600;
    // Ordered comparisons with NaN are false, so neither an order test nor a limit test would
    // notice such a date; it has to be caught by a test of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"sound", [] { return ascending(1200, kT0); }, {}, {}, 0, 0, {}, {}},
        {"torn tail is not a record", [] { return ascending(600, kT0); }, {}, QByteArray(7, '\x41'), 0, 0, {}, {}},
        {"equal dates in a row", [] { return withDate(ascending(20, kT0), 6, kT0 + 5 * 60); }, {}, {}, 0, 0, {}, {}},
        {"more nodes than needed",
         [] { return ascending(600, kT0); },
         [](const std::vector<Record>& r) {
             std::vector<double> n = indexFor(r);
             // The last of the 600 records is dated kT0 + 35940, so this node lies well past the
             // data and matches no record.
             n.push_back(kT0 + 1e6);
             return n;
         },
         {},
         0,
         0,
         {},
         {}},
        {"500 records never meet the index",
         [] { return ascending(500, kT0); },
         [](const std::vector<Record>&) { return std::vector<double>{}; },
         {},
         0,
         0,
         {},
         {}},
        {"index runs out",
         [] { return ascending(1200, kT0); },
         [](const std::vector<Record>& r) {
             // Nodes stand for records 0, 500, 1000 and so on. With two nodes, positions 0 and 1
             // are filled, and record 1000 asks for position 2.
             return std::vector<double>{r[0].first, r[500].first};
         },
         {},
         1,
         2,
         {QStringLiteral("we've run out of index nodes, index is invalid")},
         {QStringLiteral("unit: Lamp index node at position (2) is beyond the end of the index array (1) index "
                         "will be rebuilt"),
          kIndexSummary}},
        {"index disagrees with the data",
         [] { return ascending(1200, kT0); },
         [](const std::vector<Record>& r) {
             std::vector<double> n = indexFor(r);
             // Node 1 belongs to record 500; being off by 1 is enough to count as a mismatch.
             n[1] += 1;
             return n;
         },
         {},
         1,
         2,
         {},
         {kIndexSummary}},
        {"index test comes before the date test",
         [] { return withDate(ascending(1200, kT0), 1000, kT0); },
         [](const std::vector<Record>& r) {
             // Built from undamaged records, then node 2 is shifted, so record 1000 has a wrong
             // node and a date out of order at once. The expected codes are those of the index
             // fault.
             std::vector<double> n = indexFor(ascending(1200, kT0));
             n[2] += 1;
             return n;
         },
         {},
         1,
         2,
         {},
         {kIndexSummary}},
        {"out of order at record 10 ends the scan",
         [] {
             // Record 9 is dated kT0 + 540, so putting kT0 at record 10 steps backwards.
             std::vector<Record> r = withDate(ascending(100000, kT0), 10, kT0);
             // Had the scan gone on, this record would add a "zero date" line to the log and fail
             // the comparison.
             r[50000].first = 0;  // never reached
             return r;
         },
         {},
         {},
         2,
         1,
         {QStringLiteral("out of order")},
         {kDataSummary}},
        {"first record dated 0",
         [] { return withDate(ascending(10, kT0), 0, 0); },
         {},
         {},
         2,
         1,
         {QStringLiteral("zero date")},
         {kDataSummary}},
        {"zero after a good date",
         [] { return withDate(ascending(10, kT0), 3, 0); },
         {},
         {},
         2,
         1,
         {QStringLiteral("out of order"), QStringLiteral("zero date")},
         {kDataSummary}},
        {"negative first date",
         [] { return withDate(ascending(10, kT0), 0, -5); },
         {},
         {},
         2,
         1,
         {QStringLiteral("out of order")},
         {kDataSummary}},
        {"too far in the future",
         [future] { return withDate(ascending(10, kT0), 9, future); },
         {},
         {},
         2,
         1,
         {QStringLiteral("too far in future")},
         {kDataSummary}},
        {"date that is not a number",
         [nan] { return withDate(ascending(10, kT0), 4, nan); },
         {},
         {},
         2,
         1,
         {QStringLiteral("date is not a number")},
         {kDataSummary}},
    };
}

class ValidationTest : public MaintenanceTest {};

// Runs both scans over the same unit and file, Validate() first. That is only fair if the first
// leaves file and index alone, which the last two checks confirm.
TEST_F(ValidationTest, EachDamageGivesItsCodeAndLinesFromBothScans)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> records = c.records();
        writeAll(dataPath(kId), encodeRecords(records) + c.tail);
        // A case without its own index gets the one that fits its records, damaged dates included,
        // so only the data can be at fault.
        const std::vector<double> nodes = c.nodes ? c.nodes(records) : indexFor(records);
        auto unit = unitOnFiles(kId, nodes);
        const QByteArray before = readAll(dataPath(kId));

        log->clear();
        EXPECT_EQ(unit->Validate(), c.validate);
        EXPECT_EQ(log->messages(), c.validateLines);

        // Cleared between the scans so that each is compared with its own lines only.
        log->clear();
        BackgroundProgress progress;
        EXPECT_EQ(unit->ValidateThreaded(progress), c.threaded);
        EXPECT_EQ(log->messages(), c.threadedLines);
        // Only the start is compared, because the percentage depends on how far the scan got
        // before a fault.
        EXPECT_TRUE(progress.displayMessage.startsWith(QStringLiteral("Validating: \"Lamp\" (")))
            << progress.displayMessage.toStdString();

        EXPECT_EQ(readAll(dataPath(kId)), before) << "validation changes nothing";
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), nodes);
    }
}

// A cancelled job (a quit waits for it) ends its scan at the next block;
// a scan cut short reports nothing, so nothing is repaired on its word.
TEST_F(ValidationTest, ACancelledThreadedScanStopsAndFindsNothing)
{
    std::vector<Record> records = ascending(5000, kT0);
    // At 16 bytes a record this one starts at byte 64,000, inside the second 40,000-byte block.
    records[4000].first = 0;
    writeAll(dataPath(kId), encodeRecords(records));
    auto unit = unitOnFiles(kId, indexFor(records));
    // Set before the scan starts. The result is then 0, the same as for a sound file, so a caller
    // cannot tell the two apart by the code alone.
    window.doCancel = true;
    EXPECT_EQ(unit->ValidateThreaded(window), 0);
    EXPECT_TRUE(log->messages().isEmpty()) << log->messages().join(QLatin1Char('\n')).toStdString();
    window.doCancel = false;
    EXPECT_EQ(unit->ValidateThreaded(window), 1) << "the damage is still found by a whole scan";
}

TEST_F(ValidationTest, EmptyFileIsSoundWithoutAWord)
{
    writeAll(dataPath(kId), {});
    auto unit = unitOnFiles(kId, {});
    EXPECT_EQ(unit->Validate(), 0);
    EXPECT_EQ(unit->ValidateThreaded(window), 0);
    EXPECT_TRUE(log->messages().isEmpty());
    // With nothing to read, the threaded scan leaves the progress text as it found it.
    EXPECT_EQ(window.displayMessage, BackgroundProgress::kInitialMessage);
}

TEST_F(ValidationTest, UnreadableFileCountsAsSoundWithOneLine)
{
    auto unit = unitOnFiles(kId, {});
    writeAll(dataPath(kId), encodeRecords(ascending(3, kT0)));
    // An empty set takes away every right, the owner's included.
    QFile::setPermissions(dataPath(kId), QFileDevice::Permissions());
    // A privileged user can open the file regardless of its permissions, and then the failure
    // under test cannot occur.
    if (QFile(dataPath(kId)).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(unit->Validate(), 0);
    EXPECT_EQ(unit->ValidateThreaded(window), 0);
    // The log is not cleared between the calls, so this holds one line from each scan, in call
    // order.
    EXPECT_EQ(log->messages(), (QStringList{QStringLiteral("unable to open data for Lamp"),
                                            QStringLiteral("No data to scan in: Lamp")}));
}

TEST_F(ValidationTest, ThreadedProgressCountsTheShareRead)
{
    // 5,000 records: two 40,000-byte blocks; the last text is the whole file.
    const std::vector<Record> records = ascending(5000, kT0);
    writeAll(dataPath(kId), encodeRecords(records));
    auto unit = unitOnFiles(kId, indexFor(records));
    EXPECT_EQ(unit->ValidateThreaded(window), 0);
    EXPECT_EQ(window.displayMessage, QStringLiteral("Validating: \"Lamp\" (100%)"));
}

}  // namespace
