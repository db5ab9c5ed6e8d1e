// Write suspension: values queue while a job owns the unit's files and are
// appended, in arrival order, when the last job has finished.

#include "StoreTestSupport.h"
#include "tests/store/FakeStoreLinks.h"
#include "tests/support/UnitEventLog.h"

using namespace storetest;

namespace {

// Follows values through a write suspension. While a unit is suspended, AppendDatapoint puts them
// in queuedDatapoints and leaves the file alone; once the last suspension ends, they are drained
// to the data file. enableUpdates leaves the drain to a timer, so those tests spin the event loop,
// whereas enableUpdatesMainThread and makeNewDatabaseLive have drained by the time they return.
// The tests compare the queue with the records on disk before and after.
constexpr double kId = 31;
constexpr double kT0 = 3.0e9;

class SuspensionTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The file starts with one record, so a count of 1 on disk means that nothing has been
        // appended yet.
        writeUnitFiles(kId, {{kT0, 1}});
        unit = loadUnit(kId);
    }
    // Owned by the fixture through a pointer so that a test can destroy the unit early.
    std::unique_ptr<cDatabase> unit;
};

TEST_F(SuspensionTest, QueuedValuesAreAppendedInArrivalOrderWhenTheJobEnds)
{
    unit->disableUpdates();
    for (int i = 1; i <= 3; ++i)
        unit->AppendDatapoint(kT0 + i, i * 10, false);
    EXPECT_EQ(unit->queuedDatapoints.size(), 3);
    EXPECT_EQ(recordsOnDisk(kId).size(), 1u) << "nothing written while suspended";

    unit->enableUpdates();
    // enableUpdates has only started the timer. This value must join the queue behind the other
    // three; writing it directly would put it on disk ahead of them.
    unit->AppendDatapoint(kT0 + 4, 40, false);  // before the timer fires: still queued
    EXPECT_EQ(unit->queuedDatapoints.size(), 4);
    spinEventLoop(50);
    EXPECT_FALSE(unit->disableFileWrites());
    EXPECT_TRUE(unit->queuedDatapoints.isEmpty());
    EXPECT_EQ(recordsOnDisk(kId),
              (std::vector<Record>{{kT0, 1}, {kT0 + 1, 10}, {kT0 + 2, 20}, {kT0 + 3, 30}, {kT0 + 4, 40}}));
    // The drain must not leave the data file open.
    EXPECT_FALSE(unit->DataStream);
}

TEST_F(SuspensionTest, TheFirstOfTwoJobsToFinishDoesNotResumeWrites)
{
    // Suspensions are counted: two calls here need two calls to enableUpdates before writes
    // resume.
    unit->disableUpdates();  // reap
    unit->disableUpdates();  // relocation
    unit->AppendDatapoint(kT0 + 1, 5, false);
    unit->enableUpdates();
    // Gives a wrongly started timer the chance to fire before the checks.
    spinEventLoop(50);
    EXPECT_TRUE(unit->disableFileWrites());
    EXPECT_EQ(unit->queuedDatapoints.size(), 1);
    EXPECT_EQ(recordsOnDisk(kId).size(), 1u);
    unit->enableUpdates();
    spinEventLoop(50);
    EXPECT_FALSE(unit->disableFileWrites());
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u);
}

TEST_F(SuspensionTest, DrainAppliesTheSettingsAndChecksOfNow)
{
    unit->disableUpdates();
    // Accepted into the queue but dropped by the drain, because its date lies before the record at
    // kT0. Only the value at kT0 + 1 reaches the file, making two records.
    unit->AppendDatapoint(kT0 - 5, 1, false);  // earlier than the last record by then
    unit->AppendDatapoint(kT0 + 1, 2, false);
    unit->enableUpdatesMainThread();
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{kT0, 1}, {kT0 + 1, 2}}));

    unit->disableUpdates();
    unit->AppendDatapoint(kT0 + 2, 3, false);
    // Switched off after the value was queued, so the drain has to look at the setting as it is
    // now, not as it was on arrival.
    unit->MyXML->SetBooleanValue("Enabled", false);
    unit->enableUpdatesMainThread();
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u) << "a unit disabled meanwhile drops its queued value";
    EXPECT_TRUE(unit->queuedDatapoints.isEmpty());
}

TEST_F(SuspensionTest, SuspendedAgainWhileDrainingKeepsTheRestQueuedInOrder)
{
    int told = 0;
    FakeGraphRegistry graphs(catalogue);
    unit->catalogue = catalogue.handle();  // the graphs hear of the catalogue's units
    graphs.count = [] { return 1; };
    graphs.dataHasUpdated = [&](int, cDatabase& u) {
        // Only the first notice suspends the unit; otherwise the second drain below would be
        // stopped as well.
        if (++told == 1)
            u.disableUpdates();  // a job reaches the unit while the drain yields
    };
    unit->disableUpdates();
    for (int i = 1; i <= 4; ++i)
        unit->AppendDatapoint(kT0 + i, i, false);
    unit->enableUpdatesMainThread();
    // The original record plus the first queued value. The drain stopped there, and the other
    // three wait in their old order.
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u);
    EXPECT_TRUE(unit->disableFileWrites());
    EXPECT_EQ(unit->queuedDatapoints, (QList<QPair<double, double>>{{kT0 + 2, 2}, {kT0 + 3, 3}, {kT0 + 4, 4}}));
    unit->enableUpdatesMainThread();
    EXPECT_EQ(recordsOnDisk(kId).size(), 5u);
    EXPECT_TRUE(unit->queuedDatapoints.isEmpty());
}

TEST_F(SuspensionTest, EndingWithAnEmptyQueueRefreshesTheWindows)
{
    // The list row and the detail window both follow this event.
    UnitEventLog events(catalogue.events());
    unit->disableUpdates();
    // Opens the streams so that the check below proves that ending the suspension closes them,
    // even with nothing to write.
    unit->ReOpenFiles();
    unit->enableUpdatesMainThread();
    EXPECT_FALSE(unit->disableFileWrites());
    EXPECT_FALSE(unit->DataStream);
    // Exactly one event is expected, for this unit.
    EXPECT_EQ(events.records, (std::vector<std::pair<double, quint32>>{{kId, 1}}));
}

TEST_F(SuspensionTest, SwitchingToCopiedFilesDrainsIntoTheCopy)
{
    // Copied before the value is queued, so the copy also starts with one record.
    QFile::copy(dataPath(kId), path(QStringLiteral("copy.Vemod")));
    unit->copiedDataFolderitem = std::make_shared<FolderItem>(path(QStringLiteral("copy.Vemod")));
    const auto oldIndex = unit->MyIndexFolderitem;
    unit->disableUpdates();
    unit->AppendDatapoint(kT0 + 1, 2, false);
    // Ends the suspension itself. The switch to the copy must come before the drain: the copy then
    // has two records and the old file still one.
    unit->makeNewDatabaseLive();
    EXPECT_EQ(unit->MyDataFolderitem, unit->copiedDataFolderitem);
    // No copied index was supplied, so the unit keeps the one it had.
    EXPECT_EQ(unit->MyIndexFolderitem, oldIndex);
    EXPECT_EQ(decodeRecords(readAll(path(QStringLiteral("copy.Vemod")))).size(), 2u);
    EXPECT_EQ(recordsOnDisk(kId).size(), 1u);
}

TEST_F(SuspensionTest, InvalidatingLocalCachesTellsEveryGraph)
{
    unit->invalidateAllLocalCaches();  // no graphs: nothing happens
    std::vector<cDatabase*> told;
    FakeGraphRegistry graphs(catalogue);
    unit->catalogue = catalogue.handle();  // the graphs hear of the catalogue's units
    graphs.count = [] { return 2; };
    graphs.invalidate = [&](int, cDatabase* u) { told.push_back(u); };
    unit->invalidateAllLocalCaches();
    // One entry for each of the two graphs, both naming this unit.
    EXPECT_EQ(told, (std::vector<cDatabase*>{unit.get(), unit.get()}));
}

TEST_F(SuspensionTest, AUnitGoneBeforeItsTimerFiresIsNotTouched)
{
    unit->disableUpdates();
    unit->enableUpdates();
    // Destroys the unit between starting the timer and letting it fire.
    unit.reset();
    spinEventLoop(50);  // would crash if the timer still called the unit
    SUCCEED();
}

}  // namespace
