// Copying a unit into another database folder: the three files written
// whole, the bar moved once per unit and once per chunk, Cancel looked at
// between units, and the clean-up deleting only what the copy wrote.

#include "MaintenanceTestSupport.h"

#include "store/maintenance/CopyStatus.h"

#include <QTemporaryDir>

#include <cerrno>
#include <functional>

using namespace maintenancetest;

namespace {

// The tests write a unit's files into the fixture's folder, load the unit and copy it into a
// second temporary folder, then compare the two. A copy is forecast by preflightCopy, done by
// copyDataToNewFolder and either undone by cleanupFailedCopy or adopted by makeNewDatabaseLive.
// FakeCopyStatus plays the progress display: it counts the steps and can press Cancel from inside
// one. Disk faults come from the shared fileLayer, which a test must reset before it goes on to
// another copy.
constexpr double kId = 17;

struct FakeCopyStatus : CopyStatus {
    bool cancel = false;
    QStringList lines;
    int steps = 0;
    // Runs after the step is counted, so a callback that reads `steps` sees the current step
    // included.
    std::function<void()> onStep;
    bool cancelled() const override { return cancel; }
    void incrementDisplay(const QString& text) override
    {
        // A step without text still counts but adds no line, so `lines.last()` is the last text
        // shown, not the last step.
        if (!text.isEmpty())
            lines << text;
        ++steps;
        if (onStep)
            onStep();
    }
};

// Holds the copy's target folder beside the source folder of the base fixture. `status` lives for
// a whole test, so a test that copies several times must reset its counter itself.
class CopyTest : public MaintenanceTest {
protected:
    QString destination(const QString& name) const { return target.path() + QLatin1Char('/') + name; }
    QTemporaryDir target;
    FakeCopyStatus status;
};

// The expected steps are one for the unit plus one for each chunk of 100,000 bytes begun, at 16
// bytes a record. No records give 1 + 0; 12,501 records are 200,016 bytes, so 1 + 3 = 4; 70,000
// records are 1,120,000 bytes, so 1 + 12 = 13.
TEST_F(CopyTest, WritesTheThreeFilesAndStepsOncePerChunk)
{
    struct Row {
        size_t records;
        int steps;
    };
    // 12,500 records are exactly 200,000 bytes: two chunks.
    for (const Row row : {Row{0, 1}, Row{12500, 3}, Row{12501, 4}, Row{70000, 13}}) {
        SCOPED_TRACE(row.records);
        const std::vector<Record> records = ascending(row.records, 3e9);
        writeUnitFiles(kId, records);
        auto unit = loadUnit(kId);
        // Set after the files were written and never saved: finding it in the copied settings
        // shows that they are written from memory, not copied from the file on disk.
        unit->MyXML->SetStringValue(QStringLiteral("note"), QStringLiteral("only in memory"));
        status.steps = 0;
        quint64 bytes = 0;
        qint64 steps = 0;
        unit->preflightCopy(bytes, steps);
        // The forecast may exceed the steps really taken but must not fall short of them.
        EXPECT_GE(steps, row.steps);
        EXPECT_GE(bytes, quint64(records.size() * 16));
        ASSERT_TRUE(unit->copyDataToNewFolder(FolderItem(target.path()), status));
        EXPECT_EQ(status.steps, row.steps);
        EXPECT_EQ(readAll(destination(cDatabase::DataFileName(kId))), readAll(dataPath(kId)));
        // The index is checked against one computed from the records, while the data file has to
        // match its source byte for byte.
        EXPECT_EQ(decodeIndex(readAll(destination(cDatabase::IndexFileName(kId)))), indexFor(records));
        CXML copied;
        copied.loadFromFile(FolderItem(destination(cDatabase::SettingsFileName(kId))));
        EXPECT_EQ(copied.GetStringValue(QStringLiteral("note")), QStringLiteral("only in memory"));
        EXPECT_EQ(status.lines.last(), QStringLiteral("Copying: Lamp"));
    }
}

// A copy that is not wholly on disk must not become the live database: each
// file's copy fails when its bytes stop short or its sync is refused.
TEST_F(CopyTest, AFileWhoseBytesDoNotAllReachTheDiskFailsTheCopy)
{
    // `fault` receives the three destination paths in the order settings, index, data and arms the
    // shared file layer for one of them. `logged` is the one message the failed copy may leave.
    const struct {
        const char* name;
        std::function<void(FakeFileLayer&, const QString& settings, const QString& index, const QString& data)> fault;
        QString logged;
    } cases[] = {
        {"the settings' sync is refused",
         [](FakeFileLayer& files, const QString& settings, const QString&, const QString&) {
             files.sync = FakeFileLayer::FailSyncOf(settings);
         },
         QStringLiteral("there was an error writing the XML data for unit Lamp")},
        {"the disk fills part way through the index",
         [](FakeFileLayer& files, const QString&, const QString& index, const QString&) {
             files.shortWrite = FakeFileLayer::ShortWrite{index, 8, ENOSPC};
         },
         QStringLiteral("there was an error writing the index for unit Lamp")},
        {"the disk fills part way through the data",
         [](FakeFileLayer& files, const QString&, const QString&, const QString& data) {
             // The data here is 320,000 bytes, so the limit of 100,000 falls at the end of the
             // first of its four chunks.
             files.shortWrite = FakeFileLayer::ShortWrite{data, 100'000, ENOSPC};
         },
         QStringLiteral("there was an error writing the data for unit Lamp")},
        {"the data's sync is refused",
         [](FakeFileLayer& files, const QString&, const QString&, const QString& data) {
             files.sync = FakeFileLayer::FailSyncOf(data);
         },
         QStringLiteral("there was an error writing the data for unit Lamp")},
    };
    writeUnitFiles(kId, ascending(20000, 3e9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, so nothing a failed copy noted in the unit reaches the next
        // one.
        auto unit = loadUnit(kId);
        c.fault(fileLayer, destination(cDatabase::SettingsFileName(kId)), destination(cDatabase::IndexFileName(kId)),
                destination(cDatabase::DataFileName(kId)));
        // Dropped after loading, so the comparison below sees the copy's messages alone.
        log->clear();
        EXPECT_FALSE(unit->copyDataToNewFolder(FolderItem(target.path()), status));
        // The faults are lifted before the next case, which would otherwise fail for the previous
        // case's reason as well.
        fileLayer.sync = nullptr;
        fileLayer.shortWrite.reset();
        EXPECT_EQ(log->messages(), QStringList{c.logged});
        // Files completed before the failing one have to go too: when the data fails, the settings
        // and the index are already in the target. The emptied folder is also the clean start of
        // the next case.
        unit->cleanupFailedCopy();
        EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files).isEmpty());
    }
}

// The call adds to the caller's total instead of replacing it: 4,000,000,000 + 5,000,000,000 must
// give at least 9,000,000,000. A 32-bit sum would wrap to 410,065,408.
TEST_F(CopyTest, ByteTotalDoesNotWrapPastFourGigabytes)
{
    writeUnitFiles(kId, ascending(10, 3e9));
    auto unit = loadUnit(kId);
    // A sparse file: five gigabytes long, hardly any on disk.
    QFile data(dataPath(kId));
    // Stretched after loading, when the unit still counts ten records, so the forecast can only be
    // right if it looks at the file's present size.
    ASSERT_TRUE(data.resize(5'000'000'000LL));
    quint64 bytes = 4'000'000'000ULL;  // other units before it
    qint64 steps = 0;
    unit->preflightCopy(bytes, steps);
    EXPECT_GE(bytes, 9'000'000'000ULL);
    // 50,000 chunks and 2 more, 50,002 in all.
    EXPECT_EQ(steps, 5'000'000'000LL / 100'000 + 2);
}

TEST_F(CopyTest, CancelStopsBeforeTheNextUnitWithNothingWritten)
{
    writeUnitFiles(kId, ascending(20000, 3e9));
    writeUnitFiles(kId + 1, ascending(10, 3e9));
    auto first = loadUnit(kId);
    auto second = loadUnit(kId + 1, QStringLiteral("Fan"));
    // The first unit takes five steps, one for itself and four for its 320,000 bytes. Step 2 is
    // therefore its first chunk, with three still to come when Cancel is set.
    status.onStep = [this] {
        if (status.steps == 2)
            status.cancel = true;  // pressed while the first unit's data is copied
    };
    // A unit already begun is finished and reported as a success in spite of the Cancel.
    EXPECT_TRUE(first->copyDataToNewFolder(FolderItem(target.path()), status));
    log->clear();
    EXPECT_FALSE(second->copyDataToNewFolder(FolderItem(target.path()), status));
    // A cancelled copy returns false like a failed one, but it is no error and logs nothing.
    EXPECT_TRUE(log->messages().isEmpty());
    // Unset, the unit has no copied data file on record for a later clean-up to delete.
    EXPECT_FALSE(second->copiedDataFolderitem);
    EXPECT_FALSE(QFile::exists(destination(cDatabase::DataFileName(kId + 1))));
}

TEST_F(CopyTest, MissingDataFileFailsAndCleanupRemovesOnlyTheCopies)
{
    writeUnitFiles(kId, ascending(10, 3e9));
    auto unit = loadUnit(kId);
    unit->cleanupFailedCopy();  // never copied: nothing to delete
    EXPECT_TRUE(QFile::exists(dataPath(kId)));
    // Removed after loading, so the settings and the index can still be written and the copy fails
    // only when it reaches the data.
    QFile::remove(dataPath(kId));
    EXPECT_FALSE(unit->copyDataToNewFolder(FolderItem(target.path()), status));
    EXPECT_EQ(log->messages(),
              (QStringList{QStringLiteral("an unexpected error occurred copying data for unit Lamp")}));
    // The two files written before the failure stay until the clean-up is called: a failed copy
    // does not tidy up after itself.
    EXPECT_TRUE(QFile::exists(destination(cDatabase::SettingsFileName(kId))));
    EXPECT_TRUE(QFile::exists(destination(cDatabase::IndexFileName(kId))));
    unit->cleanupFailedCopy();
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(indexPath(kId))) << "the unit's own files stay";
}

TEST_F(CopyTest, CleanupAfterALiveRelocationKeepsTheLiveFiles)
{
    writeUnitFiles(kId, ascending(10, 3e9));
    auto unit = loadUnit(kId);
    // A relocation's order: updates off, the copy, and the switch only once the copy has
    // succeeded.
    unit->disableUpdates();
    ASSERT_TRUE(unit->copyDataToNewFolder(FolderItem(target.path()), status));
    unit->makeNewDatabaseLive();
    // A later relocation fails before reaching this unit.
    unit->cleanupFailedCopy();
    // After the switch the copies are the live files, so the clean-up must no longer count them as
    // its own to delete. Neither the records nor the files in the target may be lost.
    EXPECT_EQ(recordsOnDisk(kId), ascending(10, 3e9));
    EXPECT_TRUE(QFile::exists(destination(cDatabase::DataFileName(kId))));
    EXPECT_TRUE(QFile::exists(destination(cDatabase::SettingsFileName(kId))));
}

}  // namespace
