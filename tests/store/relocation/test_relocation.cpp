// Relocating the database: a move within one volume and a copy to another
// (a tmpfs), each with a failure made at every step. After each run the test
// starts over as the program would (location file, then the catalogue and
// every unit's files) and checks that it finds one whole database.

#include "../maintenance/MaintenanceTestSupport.h"

#include "core/App.h"
#include "core/Preferences.h"
#include "platform/FileOps.h"
#include "platform/SafeReplace.h"
#include "store/IndexSupport.h"
#include "store/StoreStartup.h"
#include "store/UnitCatalogueFormat.h"
#include "store/metadata.h"
#include "store/relocation/DatabaseRelocation.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace maintenancetest;

namespace {

// What the relocation showed on its sheet; kept by the test, since the
// relocation deletes the sheet before it returns.
struct SheetRecord {
    bool opened = false;
    bool cancel = false;
    bool closed = false;
    QStringList statuses;
    QString total;
};

struct FakeSheet : DatabaseRelocation::CopySheet {
    SheetRecord& record;
    std::function<void()> onStep;
    explicit FakeSheet(SheetRecord& r) : record(r) {}
    bool cancelled() const override { return record.cancel; }
    void incrementDisplay(const QString&) override
    {
        if (onStep)
            onStep();
    }
    void setTotalText(const QString& text) override { record.total = text; }
    void setStatus(const QString& text) override { record.statuses << text; }
    void setMaximum(qint64) override {}
    void setValue(qint64) override {}
    void close() override { record.closed = true; }
};

struct FakeUi : DatabaseRelocation::Ui {
    QStringList messages;
    QString locationPath;
    SheetRecord sheet;
    bool cancelOnFirstStep = false;
    std::function<void()> onStep;
    void showMessage(const QString& text) override
    {
        // Every message comes after the sheet has closed.
        EXPECT_TRUE(!sheet.opened || sheet.closed) << text.toStdString();
        messages << text;
    }
    std::unique_ptr<DatabaseRelocation::CopySheet> openCopySheet() override
    {
        sheet.opened = true;
        auto made = std::make_unique<FakeSheet>(sheet);
        made->onStep = [this] {
            if (cancelOnFirstStep)
                sheet.cancel = true;
            if (onStep)
                onStep();
        };
        return made;
    }
    void setLocationPath(const QString& path) override { locationPath = path; }
};

const std::vector<double> kIds = {11, 12, 13};

class RelocationTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        catalogue.ResetCatalogue();
        oldFolder = dir.path();
        for (double id : kIds)
            addUnit(id, QStringLiteral("Unit %1").arg(id), ascending(700 + size_t(id), 3e9));
        catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kCatalogueFileName);
        catalogue.gReapIndexFile = catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kReapIndexFileName);
        catalogue.gIndexHasChanges = true;
        catalogue.SaveIndex();
        catalogue.SaveReapIndex();
        state.PrefRoot = std::make_shared<CXML>();
        state.PrefRoot->SetStringValue(QStringLiteral("font"), QStringLiteral("Verdana"));
        state.PrefFolder = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Preferences"));
        Globals::SavePreferences(state);
        for (double id : kIds)
            original[id] = readAll(dataPath(id));
        // The program ran from a custom place before: the location file
        // names the old folder.
        ASSERT_TRUE(DatabaseRelocation::WriteLocationFile(oldFolder, fileLayer));
    }
    // The relocation's steps fail where the file layer does: a sync refused
    // for the files `failing` picks (so their bytes never reach the disk),
    // or the folder's move refused.
    void failSyncsOf(std::function<bool(const QFileInfo& file)> failing)
    {
        fileLayer.sync = [failing](const QString& path) { return failing(QFileInfo(path)) ? EIO : 0; };
    }
    void failMove()
    {
        fileLayer.move = [](const QString&, const QString&) { return EIO; };
    }
    void failLocationFile()
    {
        // The temporary file beside it; the folder's own sync is not in it.
        failSyncsOf([folder = DatabaseRelocation::LocationFile().Parent().NativePath()](const QFileInfo& file) {
            return file.absolutePath() == folder;
        });
    }
    void clearFaults()
    {
        fileLayer.sync = nullptr;
        fileLayer.move = nullptr;
    }

    QString locationFileText() const
    {
        return QString::fromUtf8(readAll(DatabaseRelocation::LocationFile().NativePath()));
    }

    // Starts over as the program does and checks that the database it finds
    // holds every unit with its records (and `extra` bytes appended to the
    // first unit). Returns the folder it opened.
    QString reopenWholeDatabase(const QByteArray& extra = {})
    {
        spinEventLoop(50);
        const FolderItem locationFile = DatabaseRelocation::LocationFile();
        const QString folder = locationFile.Exists() && !locationFileText().isEmpty()
                                   ? locationFileText()
                                   : home.data() + QStringLiteral("/Vemo");
        catalogue.ResetCatalogue();
        catalogue.state().gDatabaseFolder = FolderItem(folder);
        catalogue.LoadDatabase();
        EXPECT_EQ(catalogue.GetDatabaseCount(), qint64(kIds.size())) << folder.toStdString();
        for (double id : kIds) {
            SCOPED_TRACE(id);
            const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(id);
            EXPECT_TRUE(unit);
            if (!unit)
                continue;
            EXPECT_EQ(unit->MyDataFolderitem->Parent().NativePath(), folder);
            EXPECT_EQ(readAll(unit->MyDataFolderitem->NativePath()),
                      original[id] + (id == kIds[0] ? extra : QByteArray()));
            EXPECT_TRUE(unit->MyIndexFolderitem->Exists());
        }
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Preferences")));
        return folder;
    }

    testsupport::ScopedUserFolders home;
    QTemporaryDir sameVolume;
    QString oldFolder;
    std::map<double, QByteArray> original;
    FakeUi ui;
    testsupport::FakeClock clock;
    metadata metaUnits{clock, catalogue};
    ProgramState& state = catalogue.state();
};

TEST_F(RelocationTest, MoveWithinOneVolumeRepointsEveryReference)
{
    const FolderItem target(sameVolume.path() + QStringLiteral("/Vemo"));
    ASSERT_EQ(target.CreateAsFolder(), 0);
    const auto unit = catalogue.GetDatabaseByID(kIds[0]);
    ASSERT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kMoved});
    EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), target.NativePath());
    EXPECT_EQ(state.PrefFolder.NativePath(), target.NativePath() + QStringLiteral("/Preferences"));
    EXPECT_EQ(catalogue.gIndexFile.Parent().NativePath(), target.NativePath());
    EXPECT_EQ(catalogue.gReapIndexFile.Parent().NativePath(), target.NativePath());
    EXPECT_EQ(metaUnits.gMetaDataFolder.NativePath(),
              target.Child(DatabaseRelocation::kMetaDataFolderName).NativePath());
    // The unit writes into its moved files at once, without a restart.
    EXPECT_EQ(unit->MyDataFolderitem->Parent().NativePath(), target.NativePath());
    unit->AppendDatapoint(3.5e9, 1.5, false);
    EXPECT_EQ(locationFileText(), target.NativePath());
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_EQ(reopenWholeDatabase(encodeRecords({{3.5e9, 1.5}})), target.NativePath());
}

TEST_F(RelocationTest, FailedMoveStepsLeaveTheOldDatabaseInUse)
{
    const struct {
        const char* what;
        std::function<void()> fault;
    } steps[] = {{"move", [this] { failMove(); }}, {"location file", [this] { failLocationFile(); }}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const FolderItem target(sameVolume.path() + QStringLiteral("/Vemo"));
        ASSERT_EQ(target.CreateAsFolder(), 0);
        clearFaults();
        step.fault();
        EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
        EXPECT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), oldFolder);
        EXPECT_EQ(catalogue.GetDatabaseByID(kIds[0])->MyDataFolderitem->Parent().NativePath(), oldFolder);
        EXPECT_EQ(locationFileText(), oldFolder);
        EXPECT_EQ(reopenWholeDatabase(), oldFolder);
        target.Delete();
        ui.messages.clear();
    }
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(RelocationTest, RefusesAFolderThatHoldsAnotherDatabaseOrLiesInside)
{
    const FolderItem other(sameVolume.path() + QStringLiteral("/Vemo"));
    ASSERT_EQ(other.CreateAsFolder(), 0);
    writeAll(other.Child(UnitCatalogueFormat::kCatalogueFileName).NativePath(), QByteArray(4, '\0'));
    // Even one that an unfinished copy of another database left: it is not
    // this database's to replace.
    writeAll(other.Child(DatabaseLocationFormat::kCopyMarkFileName).NativePath(),
             DatabaseLocationFormat::Encode(sameVolume.path() + QStringLiteral("/Another")).toUtf8());
    EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, other, ui, metaUnits));
    const FolderItem inside(oldFolder + QStringLiteral("/Vemo"));
    ASSERT_EQ(inside.CreateAsFolder(), 0);
    EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, inside, ui, metaUnits));
    EXPECT_EQ(ui.messages, (QStringList{DatabaseRelocation::kHoldsOtherDatabase, DatabaseRelocation::kInsideDatabase}));
    EXPECT_TRUE(other.Child(UnitCatalogueFormat::kCatalogueFileName).Exists());
    EXPECT_EQ(reopenWholeDatabase(), oldFolder);
}

// A folder that an unfinished copy of this database left (a copy there was
// killed, and the folder is now on this database's volume): the copy goes,
// and the log says what happened, not that the database is copied.
TEST_F(RelocationTest, AMoveOverAnUnfinishedCopyTellsItsRemoval)
{
    const FolderItem target(sameVolume.path() + QStringLiteral("/Vemo"));
    ASSERT_EQ(target.CreateAsFolder(), 0);
    writeAll(target.Child(cDatabase::DataFileName(kIds[0])).NativePath(), original[kIds[0]]);
    writeAll(target.Child(DatabaseLocationFormat::kCopyMarkFileName).NativePath(),
             DatabaseLocationFormat::Encode(oldFolder).toUtf8());
    testsupport::LogCapture log;
    ASSERT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kMoved});
    EXPECT_EQ(log.countPart(QStringLiteral("the chosen folder held an unfinished copy of this database, left by a copy "
                                           "that did not end; it was removed: ")),
              1);
    EXPECT_EQ(log.countPart(QStringLiteral("copied again")), 0);
    EXPECT_EQ(reopenWholeDatabase(), target.NativePath());
}

// Copies go to a tmpfs, another volume than the temporary folders.
class CopyRelocationTest : public RelocationTest {
protected:
    void SetUp() override
    {
        RelocationTest::SetUp();
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vemo-relocation-XXXXXX"));
        ASSERT_TRUE(other->isValid());
        if (FileOps::VolumeId(FolderItem(other->path())) == FileOps::VolumeId(FolderItem(oldFolder)))
            GTEST_SKIP() << "/dev/shm is on the same volume here";
        target = FolderItem(other->path() + QStringLiteral("/Vemo"));
        ASSERT_EQ(target.CreateAsFolder(), 0);
    }
    std::unique_ptr<QTemporaryDir> other;
    FolderItem target;
};

TEST_F(CopyRelocationTest, CompleteCopyBecomesTheLiveDatabaseWithValuesThatArrivedMeanwhile)
{
    const auto first = catalogue.GetDatabaseByID(kIds[0]);
    bool appended = false;
    ui.onStep = [&] {
        if (!appended) {
            appended = true;
            first->AppendDatapoint(3.5e9, 2.5, false);  // queued while the copy runs
        }
    };
    ASSERT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kCopied});
    EXPECT_TRUE(ui.sheet.closed);
    EXPECT_EQ(ui.locationPath, target.NativePath());
    EXPECT_EQ(metaUnits.gMetaDataFolder.NativePath(),
              target.Child(DatabaseRelocation::kMetaDataFolderName).NativePath());
    EXPECT_EQ(locationFileText(), target.NativePath());
    for (const QString& name : {QStringLiteral("Preferences"), UnitCatalogueFormat::kCatalogueFileName,
                                UnitCatalogueFormat::kReapIndexFileName, DatabaseRelocation::kMetaDataFolderName})
        EXPECT_TRUE(target.Child(name).Exists()) << name.toStdString();
    // A whole database, no longer marked as a copy under way.
    EXPECT_FALSE(target.Child(DatabaseLocationFormat::kCopyMarkFileName).Exists());
    // The old folder is kept whole under a dated name, without the new value.
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    const QStringList kept = QDir(QFileInfo(oldFolder).path())
                                 .entryList({QFileInfo(oldFolder).fileName() + QStringLiteral(" (previous *)")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = QFileInfo(oldFolder).path() + QLatin1Char('/') + kept[0];
    EXPECT_EQ(readAll(keptPath + QLatin1Char('/') + cDatabase::DataFileName(kIds[0])), original[kIds[0]]);
    EXPECT_EQ(reopenWholeDatabase(encodeRecords({{3.5e9, 2.5}})), target.NativePath());
    QDir(keptPath).removeRecursively();
}

TEST_F(CopyRelocationTest, AFailureAtAnyStepBeforeTheSwitchKeepsTheOldDatabase)
{
    const QString newFolder = target.NativePath();
    const auto inNewFolder = [newFolder](const std::function<bool(const QString& name)>& named) {
        return [newFolder, named](const QFileInfo& file) {
            return file.absolutePath() == newFolder && named(file.fileName());
        };
    };
    const auto dataCopyOf = [&](double id) {
        return inNewFolder([id](const QString& name) { return name == cDatabase::DataFileName(id); });
    };
    const auto temporaryOf = [&](const SafeReplace::TempNamePattern& pattern) {
        return inNewFolder([pattern](const QString& name) { return SafeReplace::IsTempName(name, pattern); });
    };
    struct Case {
        const char* what;
        std::function<void()> fault;  // none: nothing fails
        bool cancel;
    };
    const Case cases[] = {
        {"first unit", [&] { failSyncsOf(dataCopyOf(kIds.front())); }, false},
        {"last unit", [&] { failSyncsOf(dataCopyOf(kIds.back())); }, false},
        {"preferences",
         [&] {
             failSyncsOf(
                 inNewFolder([](const QString& name) { return name.endsWith(QStringLiteral("_Preferences")); }));
         },
         false},
        {"catalogue", [&] { failSyncsOf(temporaryOf(UnitCatalogueFormat::kCatalogueTempName)); }, false},
        {"reap index", [&] { failSyncsOf(temporaryOf(UnitCatalogueFormat::kReapIndexTempName)); }, false},
        // The mark's removal must reach the disk before the location file
        // names the copy.
        {"mark's removal",
         [&] {
             failSyncsOf([newFolder](const QFileInfo& file) {
                 return file.absoluteFilePath() == newFolder &&
                        !QFileInfo::exists(newFolder + QLatin1Char('/') + DatabaseLocationFormat::kCopyMarkFileName);
             });
         },
         false},
        {"location file", [&] { failLocationFile(); }, false},
        {"cancelled", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        ui.sheet = SheetRecord{};
        ui.cancelOnFirstStep = c.cancel;
        clearFaults();
        if (c.fault)
            c.fault();
        EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
        EXPECT_EQ(ui.messages, c.cancel ? QStringList{} : QStringList{DatabaseRelocation::kCopyFailed});
        EXPECT_TRUE(ui.sheet.closed);
        EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), oldFolder);
        EXPECT_EQ(state.PrefFolder.Parent().NativePath(), oldFolder);
        EXPECT_EQ(catalogue.gIndexFile.Parent().NativePath(), oldFolder);
        EXPECT_EQ(locationFileText(), oldFolder);
        EXPECT_TRUE(ui.locationPath.isEmpty());
        // Nothing of the abandoned copy stays behind to be taken for a database.
        EXPECT_EQ(target.Children().size(), 0);
        spinEventLoop(50);
        for (double id : kIds)
            EXPECT_FALSE(catalogue.GetDatabaseByID(id)->disableFileWrites());
        EXPECT_EQ(reopenWholeDatabase(), oldFolder);
    }
}

TEST_F(CopyRelocationTest, ACopyCutShortIsReplacedByTheNextTry)
{
    // The program is killed while the first unit's data is copied. An
    // exception of no known kind passes every handler of the copy, so none
    // of its clean-up runs, as none runs after a kill.
    struct Killed {};
    const FolderItem firstCopy = target.Child(cDatabase::DataFileName(kIds[0]));
    ui.onStep = [&] {
        if (firstCopy.Exists())
            throw Killed{};
    };
    EXPECT_THROW(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits), Killed);
    ASSERT_TRUE(DatabaseRelocation::HoldsDatabase(target));
    // The next start opens the old database; the half copy is still there,
    // beside a file of the user's.
    EXPECT_EQ(reopenWholeDatabase(), oldFolder);
    const FolderItem usersFile = target.Child(QStringLiteral("notes.txt"));
    writeAll(usersFile.NativePath(), QByteArrayLiteral("mine"));

    ui = FakeUi{};
    testsupport::LogCapture log;
    EXPECT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kCopied}) << ui.messages.join(u'|').toStdString();
    // Told once the copy is sure to go ahead, and as what happens next.
    EXPECT_EQ(log.countPart(QStringLiteral("the chosen folder held an unfinished copy of this database, left by a copy "
                                           "that did not end; it was removed and the database is copied again: ") +
                            target.NativePath()),
              1);
    EXPECT_FALSE(target.Child(DatabaseLocationFormat::kCopyMarkFileName).Exists());
    EXPECT_EQ(readAll(usersFile.NativePath()), QByteArrayLiteral("mine"));
    EXPECT_EQ(reopenWholeDatabase(), target.NativePath());
    const QStringList kept = QDir(QFileInfo(oldFolder).path())
                                 .entryList({QFileInfo(oldFolder).fileName() + QStringLiteral(" (previous *)")});
    for (const QString& name : kept)
        QDir(QFileInfo(oldFolder).path() + QLatin1Char('/') + name).removeRecursively();
}

// A folder on a read-only volume (or one the caller could not make there)
// shows no free space; the user is told that it cannot be written, not that
// the volume is full.
TEST_F(CopyRelocationTest, AFolderThatCannotBeWrittenIsToldSo)
{
    const struct {
        const char* what;
        bool made;
    } cases[] = {{"the folder is read-only", true}, {"the folder could not be made", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui = FakeUi{};
        ASSERT_TRUE(target.IsFolder());
        if (!c.made) {
            ASSERT_EQ(target.Delete(), 0);
        }
        testsupport::ReadOnlyFolder readOnly(c.made ? target.NativePath() : other->path());
        if (!readOnly.RefusesNewFiles())
            GTEST_SKIP() << "this test cannot take the right to write from itself";
        testsupport::LogCapture log;
        EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
        EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kCannotWrite}) << ui.messages.join(u'|').toStdString();
        // The reason is the volume's, not that the folder is missing.
        EXPECT_EQ(log.countPart(QStringLiteral("the folder cannot be written (") +
                                QString::fromUtf8(std::strerror(EACCES)) + QLatin1Char(')')),
                  1);
        EXPECT_FALSE(ui.sheet.opened);
        EXPECT_EQ(reopenWholeDatabase(), oldFolder);
    }
}

TEST_F(CopyRelocationTest, ByteTotalIsShownInKilobytes)
{
    failLocationFile();
    EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_TRUE(ui.sheet.total.startsWith(QStringLiteral("Copying ")));
    EXPECT_TRUE(ui.sheet.total.endsWith(QStringLiteral("k in total")));
    EXPECT_EQ(ui.sheet.statuses.last(), QStringLiteral("Error..."));
}

// A copy killed after the location file named it, before its mark's removal
// reached the disk: the folder is the live database and still marked. The
// next start takes the mark away, so that a later copy of the old database
// there (the user opens it again and moves it) is refused instead of
// replacing the history recorded meanwhile.
TEST_F(CopyRelocationTest, AMarkInTheLiveDatabaseIsRemovedAtStartUpAndItsHistoryKept)
{
    ASSERT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    // As the kill leaves it: the old folder keeps its name, the mark stays.
    const QStringList kept = QDir(QFileInfo(oldFolder).path())
                                 .entryList({QFileInfo(oldFolder).fileName() + QStringLiteral(" (previous *)")});
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(QDir().rename(QFileInfo(oldFolder).path() + QLatin1Char('/') + kept[0], oldFolder));
    writeAll(target.Child(DatabaseLocationFormat::kCopyMarkFileName).NativePath(),
             DatabaseLocationFormat::Encode(oldFolder).toUtf8());

    // The next start, in the new folder, records history only it holds.
    testsupport::LogCapture log;
    catalogue.ResetCatalogue();
    catalogue.state().gDatabaseFolder = target;
    StoreStartup::Install(catalogue, metaUnits, nullptr, nullptr)->loadDatabase();
    EXPECT_FALSE(target.Child(DatabaseLocationFormat::kCopyMarkFileName).Exists());
    EXPECT_EQ(log.countPart(QStringLiteral("the database folder still held the mark of a copy under way")), 1);
    catalogue.GetDatabaseByID(kIds[0])->AppendDatapoint(3.6e9, 7.5, false);
    catalogue.GetDatabaseByID(kIds[0])->Flush();
    const QByteArray liveData = readAll(target.Child(cDatabase::DataFileName(kIds[0])).NativePath());

    // The user opens the old database again and moves it to the same place.
    catalogue.ResetCatalogue();
    catalogue.state().gDatabaseFolder = FolderItem(oldFolder);
    catalogue.LoadDatabase();
    ui = FakeUi{};
    log.clear();
    EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kHoldsOtherDatabase});
    EXPECT_EQ(log.countPart(QStringLiteral("unfinished copy")), 0);
    EXPECT_EQ(readAll(target.Child(cDatabase::DataFileName(kIds[0])).NativePath()), liveData)
        << "the record stored while the new folder was live is gone";
}

// A folder marked as an unfinished copy of this database that also holds a
// database's file that such a copy never writes may have served as a
// database: nothing in it is removed, and the copy is refused.
TEST_F(CopyRelocationTest, AMarkedFolderHoldingFilesNoCopyWritesIsLeftWhole)
{
    const struct {
        const char* what;
        QString path;  // within the folder
    } cases[] = {
        {"a unit the catalogue does not list", cDatabase::DataFileName(99)},
        {"the start-up cache", UnitCatalogueFormat::kStartupCacheFileName},
        {"a meta unit's file", DatabaseRelocation::kMetaDataFolderName + QStringLiteral("/meta 1.Bxml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(target.NativePath()).removeRecursively());
        ASSERT_EQ(target.CreateAsFolder(), 0);
        // Everything a whole copy of this database holds, still marked.
        for (const QString& name : QDir(oldFolder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(oldFolder + QLatin1Char('/') + name, target.Child(name).NativePath()));
        writeAll(target.Child(DatabaseLocationFormat::kCopyMarkFileName).NativePath(),
                 DatabaseLocationFormat::Encode(oldFolder).toUtf8());
        QDir().mkpath(QFileInfo(target.NativePath() + QLatin1Char('/') + c.path).path());
        writeAll(target.NativePath() + QLatin1Char('/') + c.path, QByteArrayLiteral("its own"));
        const QStringList before =
            QDir(target.NativePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ui = FakeUi{};
        testsupport::LogCapture log;
        EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
        EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kHoldsOtherDatabase})
            << ui.messages.join(u'|').toStdString();
        EXPECT_EQ(log.countPart(QStringLiteral("holds files such a copy does not write")), 1);
        EXPECT_EQ(QDir(target.NativePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(readAll(target.NativePath() + QLatin1Char('/') + c.path), QByteArrayLiteral("its own"));
        EXPECT_EQ(reopenWholeDatabase(), oldFolder);
    }
}

// An unfinished copy that cannot be taken away (the folder has become
// read-only) is told as what it is, and no removal is told.
TEST_F(CopyRelocationTest, AnUnfinishedCopyThatCannotBeRemovedIsToldSo)
{
    const struct {
        const char* what;
        bool withUnitFile;
    } cases[] = {{"a unit's file and the mark", true}, {"only the mark", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(target.NativePath()).removeRecursively());
        ASSERT_EQ(target.CreateAsFolder(), 0);
        if (c.withUnitFile)
            writeAll(target.Child(cDatabase::DataFileName(kIds[0])).NativePath(), original[kIds[0]]);
        writeAll(target.Child(DatabaseLocationFormat::kCopyMarkFileName).NativePath(),
                 DatabaseLocationFormat::Encode(oldFolder).toUtf8());
        ui = FakeUi{};
        testsupport::LogCapture log;
        {
            testsupport::ReadOnlyFolder readOnly(target.NativePath());
            if (!readOnly.RefusesNewFiles())
                GTEST_SKIP() << "this test cannot take the right to write from itself";
            EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
        }
        EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kUnfinishedCopyNotRemoved})
            << ui.messages.join(u'|').toStdString();
        EXPECT_EQ(log.countPart(QStringLiteral("some of its files could not be removed")), 1);
        EXPECT_EQ(log.countPart(QStringLiteral("it was removed")), 0);
        EXPECT_EQ(reopenWholeDatabase(), oldFolder);
    }
}

// A write test that a kill left in the chosen folder goes with the next copy
// there.
TEST_F(CopyRelocationTest, AWriteTestLeftByAKillGoesWithTheNextCopy)
{
    const QString leftName = SafeReplace::TempName({QStringLiteral(".Vemo write test "), QStringLiteral("#.####"), {}});
    writeAll(target.Child(leftName).NativePath(), {});
    ASSERT_TRUE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(QDir(target.NativePath()).entryList({QStringLiteral(".Vemo write test *")}, QDir::Files | QDir::Hidden),
              QStringList{});
    const QStringList kept = QDir(QFileInfo(oldFolder).path())
                                 .entryList({QFileInfo(oldFolder).fileName() + QStringLiteral(" (previous *)")});
    for (const QString& name : kept)
        QDir(QFileInfo(oldFolder).path() + QLatin1Char('/') + name).removeRecursively();
}

// A catalogue save that failed in the database in use stays to be tried
// again when a copy saved the catalogue into the new folder and then gave
// up: the old folder's catalogue is still the one in force and out of step.
TEST_F(CopyRelocationTest, AnAbandonedCopyKeepsTheRetryOfAFailedSave)
{
    catalogue.gSaveRetryPeriodMs = 20;
    const QString newFolder = target.NativePath();
    const QString liveFolder = oldFolder;
    const auto liveCatalogueSave = [liveFolder](const QFileInfo& file) {
        return file.absolutePath() == liveFolder &&
               SafeReplace::IsTempName(file.fileName(), UnitCatalogueFormat::kCatalogueTempName);
    };
    failSyncsOf(liveCatalogueSave);
    catalogue.GetDatabaseByID(kIds[0])->name = QStringLiteral("Renamed unit");
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    const QString liveCatalogue = oldFolder + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName;
    ASSERT_FALSE(readAll(liveCatalogue).contains("Renamed unit"));

    // The live save still fails; the copy's reap index fails too.
    failSyncsOf([liveCatalogueSave, newFolder](const QFileInfo& file) {
        return liveCatalogueSave(file) ||
               (file.absolutePath() == newFolder &&
                SafeReplace::IsTempName(file.fileName(), UnitCatalogueFormat::kReapIndexTempName));
    });
    testsupport::LogCapture log;
    EXPECT_FALSE(DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits));
    EXPECT_EQ(ui.messages, QStringList{DatabaseRelocation::kCopyFailed});
    EXPECT_EQ(catalogue.gIndexFile.NativePath(), liveCatalogue);
    // A save into the new folder is no save of the file in use.
    EXPECT_EQ(log.countPart(QStringLiteral("is saved again")), 0);

    clearFaults();
    spinEventLoop(200);
    EXPECT_TRUE(readAll(liveCatalogue).contains("Renamed unit"));
    EXPECT_EQ(log.countPart(QStringLiteral("the file \"") + UnitCatalogueFormat::kCatalogueFileName +
                            QStringLiteral("\" is saved again")),
              1);
}

TEST(RelocationNames, PreviousFolderNamePadsEveryPart)
{
    EXPECT_EQ(
        DatabaseRelocation::PreviousFolderName(QStringLiteral("Data"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
        QStringLiteral("Data (previous 2024-03-05 14-07-09)"));
    EXPECT_EQ(
        DatabaseRelocation::PreviousFolderName(QStringLiteral("Data"), QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0))),
        QStringLiteral("Data (previous 2023-12-31 00-00-00)"));
}

}  // namespace
