// Rebuilding a unit's data: every plausible record kept, in date order, and
// exactly the implausible, repeated and unreadable dates dropped.

#include "MaintenanceTestSupport.h"

#include <QFileInfo>

#include <cerrno>
#include <limits>

using namespace maintenancetest;

namespace {

constexpr double kId = 11;
// Excluded by the threaded rebuild: a record dated exactly here goes and one dated a second later
// stays. The in-place rebuild keeps both.
constexpr double kLower = MaintenanceFormat::kRebuildLowerBound;

class RebuildTest : public MaintenanceTest {};

// One input and what each rebuild must leave of it. The kept list holds for both variants unless
// keptInPlace is set, which then replaces it for the in-place run.
struct Case {
    const char* name;
    std::vector<Record> records;
    std::vector<Record> kept;
    // Log lines expected from the threaded run, one for each record dropped as a repeat. The
    // in-place run drops the same records but must log none.
    int duplicateLines;
    // The in-place variant's lower bound is 0, not 1970; where that keeps
    // more, what it keeps.
    std::optional<std::vector<Record>> keptInPlace = std::nullopt;
};

std::vector<Case> cases()
{
    const double upper = UnitFileFormat::LatestPlausibleDate();
    // NaN never equals itself, so a NaN record wrongly kept could not match any expected list.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"out of order comes back sorted, values beside their dates",
         {{3e9 + 30, 3}, {3e9 + 10, 1}, {3e9 + 20, 2}},
         {{3e9 + 10, 1}, {3e9 + 20, 2}, {3e9 + 30, 3}},
         0},
        {"repeated dates: one kept, one line per record dropped",
         {{3e9, 1}, {3e9 + 5, 2}, {3e9 + 5, 3}, {3e9 + 5, 4}, {3e9 + 9, 5}},
         {{3e9, 1}, {3e9 + 5, 2}, {3e9 + 9, 5}},
         2},
        {"dates compared exactly", {{3e9, 1}, {3e9 + 0.5, 2}}, {{3e9, 1}, {3e9 + 0.5, 2}}, 0},
        {"bounds are excluded, one second inside is kept",
         {{0, 1}, {kLower, 2}, {kLower + 1, 3}, {3e9, 4}, {upper - 100, 5}, {upper + 100, 6}},
         {{kLower + 1, 3}, {3e9, 4}, {upper - 100, 5}},
         0,
         std::vector<Record>{{kLower, 2}, {kLower + 1, 3}, {3e9, 4}, {upper - 100, 5}}},
        {"negative and not-a-number dates go", {{-5, 1}, {nan, 2}, {3e9, 3}, {nan, 4}}, {{3e9, 3}}, 0},
        {"every record implausible", {{0, 1}, {5, 2}}, {}, 0, std::vector<Record>{{5, 2}}},
        {"empty file", {}, {}, 0},
    };
}

// Each case runs through both rebuilds, and the file, index, log and the unit's own first, last
// and current values must all tell the same story.
TEST_F(RebuildTest, KeepsEveryPlausibleRecordAndDropsExactlyTheRest)
{
    for (const Case& c : cases()) {
        for (const bool threaded : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (threaded ? " (threaded)" : " (in place)"));
            // Written afresh on each pass, because the rebuild before it has already sorted and
            // thinned the file.
            writeUnitFiles(kId, c.records);
            auto unit = loadUnit(kId);
            // Lines logged while loading must not count towards the duplicates or the last message
            // checked below.
            log->clear();
            if (threaded)
                unit->RebuildAllDataThreaded(window);
            else
                unit->RebuildAllData();
            // In the bounds case the threaded run must leave three records, while the in-place run
            // leaves four, since the one dated kLower stays.
            const std::vector<Record>& kept = !threaded && c.keptInPlace ? *c.keptInPlace : c.kept;
            EXPECT_EQ(recordsOnDisk(kId), kept);
            expectIndexAgrees(kId, *unit);
            EXPECT_TRUE(workingFiles().isEmpty());
            const int duplicates = log->countPart(QStringLiteral("duplicate date removed from file"));
            EXPECT_EQ(duplicates, threaded ? c.duplicateLines : 0);
            // With nothing kept there is no first date to dereference. {0, 5} ends here when
            // threaded, but in place the record dated 5 survives and takes the other branch.
            if (kept.empty()) {
                EXPECT_FALSE(unit->FirstRecordDate);
            } else {
                EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), kept.front().first);
                EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), kept.back().first);
                // The current value must follow the latest date, not the last record written: the
                // out of order case ends with value 2 in the input but must report 3.
                EXPECT_EQ(unit->CurrentValue(), kept.back().second);
            }
            if (threaded) {
                EXPECT_EQ(log->messages().last(), QStringLiteral("database rebuild for \"Lamp\" complete."));
                EXPECT_EQ(window.displayMessage, QStringLiteral("Rebuilding: \"Lamp\" (indexing...)"));
            }
            // Events queued by the rebuild get their turn before the check that the unit accepts
            // writes again.
            spinEventLoop(20);
            EXPECT_FALSE(unit->disableFileWrites());
        }
    }
}

TEST_F(RebuildTest, LargeUnitKeepsItsRecordsAcrossBufferEdges)
{
    // One below, at and one above 1024 records, then a long run that is no multiple of it: 12345
    // is 12 times 1024 plus 57.
    for (const size_t count : {1023u, 1024u, 1025u, 12345u}) {
        SCOPED_TRACE(count);
        std::vector<Record> records = ascending(count, 3.0e9);
        std::vector<Record> shuffled = records;
        // Reversed, the earliest date comes last, so the right first record is known only once the
        // whole file has been read.
        std::reverse(shuffled.begin(), shuffled.end());
        writeUnitFiles(kId, shuffled);
        auto unit = loadUnit(kId);
        unit->RebuildAllDataThreaded(window);
        EXPECT_EQ(recordsOnDisk(kId), records);
        expectIndexAgrees(kId, *unit);
        spinEventLoop(20);
    }
}

TEST_F(RebuildTest, ACancelledRebuildLeavesTheFileAsItWas)
{
    // Out of order on purpose: a rebuild that went ahead would swap the two records and the
    // comparison would show it.
    const std::vector<Record> records = {{3e9 + 9, 1}, {3e9, 2}};
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // Set before the rebuild starts, so the outcome does not depend on timing.
    window.doCancel = true;
    unit->RebuildAllDataThreaded(window);
    EXPECT_EQ(recordsOnDisk(kId), records);
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_TRUE(log->contains(QStringLiteral("database rebuild for \"Lamp\" cancelled before writing; the unit was "
                                             "left as it is")))
        << log->messages().join(QLatin1Char('\n')).toStdString();
    spinEventLoop(30);
    EXPECT_FALSE(unit->disableFileWrites());
}

TEST_F(RebuildTest, AFailedSwapKeepsTheOldFileAndIsReported)
{
    const std::vector<Record> records = {{3e9 + 9, 1}, {3e9, 2}};
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // The layer reports failure by returning an errno value, so the swap fails without touching
    // either file.
    fileLayer.exchange = [](const QString&, const QString&) { return EIO; };
    // The error reaches the caller, so removing the working file and allowing writes again must
    // also happen when the rebuild leaves by an exception.
    EXPECT_THROW(unit->RebuildAllDataThreaded(window), std::exception);
    fileLayer.exchange = nullptr;
    EXPECT_EQ(recordsOnDisk(kId), records);
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_TRUE(
        log->containsPart(QStringLiteral("ERROR swapping temporary file for database file while rebuilding \"Lamp\"")));
    spinEventLoop(30);
    EXPECT_FALSE(unit->disableFileWrites());
}

// A unit of the catalogue, with no layer of its own, rewrites through the
// catalogue's.
TEST_F(RebuildTest, AUnitOfTheCatalogueRewritesThroughTheCataloguesFileLayer)
{
    const std::vector<Record> records = {{3e9 + 9, 1}, {3e9, 2}};
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // Without a layer of its own, the unit can reach the fake one only through the catalogue.
    unit->fileLayer = nullptr;
    unit->catalogue = catalogue.handle();
    int exchanges = 0;
    fileLayer.exchange = [&](const QString&, const QString&) {
        ++exchanges;
        return EIO;
    };
    EXPECT_THROW(unit->RebuildAllDataThreaded(window), std::exception);
    // The hook refers to the local counter, so it must be gone before this test returns.
    fileLayer.exchange = nullptr;
    // Shows that the fake layer was the one asked, and that a failed swap is not tried a second
    // time.
    EXPECT_EQ(exchanges, 1);
    EXPECT_EQ(recordsOnDisk(kId), records);
    EXPECT_TRUE(workingFiles().isEmpty());
    spinEventLoop(30);
}

TEST_F(RebuildTest, AFolderThatCannotBeFlushedIsReportedAndTheIndexFollowsTheNewFile)
{
    // The rebuilt records have taken the data file's name: the index must
    // describe them, or the unit reads the wrong places.
    const std::vector<Record> records = {{3e9 + 9, 1}, {3e9, 2}};
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    const QString folder = QFileInfo(unit->MyDataFolderitem->NativePath()).absolutePath();
    // Only the folder's sync fails; the swap itself goes through.
    fileLayer.sync = FakeFileLayer::FailSyncOf(folder);
    // Must not throw, unlike a failed swap: the new file is already in place, so the failure is
    // only logged.
    unit->RebuildAllDataThreaded(window);
    fileLayer.sync = nullptr;
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{3e9, 2}, {3e9 + 9, 1}}));
    expectIndexAgrees(kId, *unit);
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_TRUE(log->containsPart(QStringLiteral("Lamp: cannot flush the folder of ")));
    spinEventLoop(30);
    EXPECT_FALSE(unit->disableFileWrites());
}

}  // namespace
