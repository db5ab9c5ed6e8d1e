// The unit catalogue and the legacy reap index: their file bytes, look-ups,
// creation, renames, re-keys and deletions, and the safe replacement of both
// files.

#include "test_catalogue_support.h"

#include "core/RuntimeException.h"
#include "core/TimeHelpers.h"
#include "platform/SafeReplace.h"
#include "store/AppleScriptSupport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitEvents.h"
#include "tests/store/FakeStoreLinks.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/UnitEventLog.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace cattest;

namespace {

struct GoldenCase {
    const char* label;
    std::vector<std::pair<QString, double>> units;
    QByteArray catalogue;
    QByteArray reapIndex;
};

class CatalogueGoldenTest : public CatalogueTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(CatalogueGoldenTest, FilesHoldExactlyTheseBytesAndLoadBack)
{
    const GoldenCase& c = GetParam();
    for (const auto& [name, id] : c.units) {
        auto unit = std::make_shared<cDatabase>();
        unit->UniqueID = id;
        unit->name = name;
        catalogue.gUnitIndexByID->insert(id, unit);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(name), unit);
        catalogue.gReapIndex->insert(id, 30);
    }
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    catalogue.SaveReapIndex();
    EXPECT_EQ(catalogueBytes().toHex(' '), c.catalogue.toHex(' '));
    EXPECT_EQ(reapBytes().toHex(' '), c.reapIndex.toHex(' '));

    restart(false);
    ASSERT_EQ(catalogue.GetDatabaseCount(), qint64(c.units.size()));
    for (size_t i = 0; i < c.units.size(); ++i) {
        EXPECT_EQ(catalogue.GetDatabaseByIndex(qint64(i) + 1)->name, c.units[i].first);
        EXPECT_EQ(catalogue.GetDatabaseByIndex(qint64(i) + 1)->UniqueID, c.units[i].second);
        EXPECT_EQ(catalogue.gReapIndex->value(c.units[i].second), 30);
    }
    EXPECT_EQ(catalogue.gReapIndex->size(), qsizetype(c.units.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CatalogueGoldenTest,
    ::testing::Values(GoldenCase{"empty", {}, bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), bytesOf({0xFF, 0xFF, 0xFF, 0xFF})},
                      GoldenCase{"oneUnit",
                                 {{QStringLiteral("A"), 5}},
                                 bytesOf({0, 0, 0, 0, 1, 0x41, 0x40, 0x14, 0, 0, 0, 0, 0, 0}),
                                 bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 0x1E, 0, 0, 0})},
                      GoldenCase{"utf8Name",
                                 {{QStringLiteral("\u00e9"), 1}, {QStringLiteral("B"), -2}},
                                 bytesOf({0, 0, 0, 1,    2,    0xC3, 0xA9, 0x3F, 0xF0, 0, 0, 0, 0,
                                          0, 0, 1, 0x42, 0xC0, 0,    0,    0,    0,    0, 0, 0}),
                                 bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0xF0, 0x3F, 0x1E, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x1E, 0,    0,    0})}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.label); });

TEST_F(CatalogueTest, PositionsCountFromOneAndCloseUpAfterADeletion)
{
    for (int i = 1; i <= 4; ++i)
        makeUnit(QStringLiteral("U%1").arg(i), i);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(0), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(5), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(-1), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(2)->UniqueID, 2);

    catalogue.GetDatabaseByID(2)->Delete();
    ASSERT_EQ(catalogue.GetDatabaseCount(), 3);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(2)->UniqueID, 3);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(3)->UniqueID, 4);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("U2")), nullptr);
    EXPECT_FALSE(catalogue.gReapIndex->contains(2));

    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
    EXPECT_EQ(catalogue.GetDatabaseByID(2), nullptr);
}

TEST_F(CatalogueTest, LookUpsBeforeTheCatalogueExistsRaiseExceptPositions)
{
    catalogue.gUnitIndexByID.reset();
    catalogue.gUnitIndexByName.reset();
    EXPECT_THROW(catalogue.GetDatabaseByID(1), RuntimeException);
    EXPECT_THROW(catalogue.GetDatabaseByName(QStringLiteral("x")), RuntimeException);
    EXPECT_THROW(catalogue.GetDatabaseCount(), RuntimeException);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(1), nullptr);
}

TEST_F(CatalogueTest, NamesDifferingOnlyInCaseAreOneNameAndTheLaterEntryWins)
{
    auto first = makeUnit(QStringLiteral("Porch Light"), 1);
    auto second = makeUnit(QStringLiteral("porch light"), 2);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("PORCH LIGHT")), second);
    EXPECT_EQ(catalogue.GetDatabaseByID(1), first);
    EXPECT_EQ(catalogue.GetDatabaseByIndex(1), first);
    EXPECT_EQ(catalogue.gUnitIndexByName->size(), 1);

    // Renaming the shadowed unit leaves the other's name entry alone.
    first->ChangeName(QStringLiteral("Porch Lamp"));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("porch light")), second);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("PORCH LAMP")), first);

    auto third = makeUnit(QStringLiteral("PORCH LAMP"), 3);
    restart(false);
    // Both are in the file; after the restart the later entry has the name.
    EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("porch lamp"))->UniqueID, 3);
    EXPECT_EQ(catalogue.GetDatabaseByID(1)->name, QStringLiteral("Porch Lamp"));
}

TEST_F(CatalogueTest, LongNamesAreCutAtACharacterBoundaryAndLaterEntriesSurvive)
{
    // 'é' is two UTF-8 bytes: 130 of them are 260 bytes, and byte 255 falls
    // inside the 128th.
    const QString longName = QString(130, QChar(0x00E9));
    makeUnit(longName, 1);
    makeUnit(QStringLiteral("After"), 2);
    const QByteArray bytes = catalogueBytes();
    ASSERT_GT(bytes.size(), 5);
    EXPECT_EQ(quint8(bytes.at(4)), 254);

    restart(false);
    ASSERT_EQ(catalogue.GetDatabaseCount(), 2);
    EXPECT_EQ(catalogue.GetDatabaseByID(1)->name, QString(127, QChar(0x00E9)));
    EXPECT_EQ(catalogue.GetDatabaseByID(2)->name, QStringLiteral("After"));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("after"))->UniqueID, 2);
}

TEST_F(CatalogueTest, NewUnitWithoutIdGetsAFreshWholeIdAndItsFiles)
{
    // Ids the clock is about to give are already taken.
    const double now = Globals::uniqueMicroseconds();
    for (int i = 1; i <= 20000; ++i) {
        auto unit = std::make_shared<cDatabase>();
        unit->UniqueID = now + i;
        catalogue.gUnitIndexByID->insert(now + i, unit);
    }
    const qint64 before = catalogue.GetDatabaseCount();
    auto unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Fresh"), 0);
    EXPECT_EQ(catalogue.GetDatabaseCount(), before + 1);
    EXPECT_EQ(unit->UniqueID, std::floor(unit->UniqueID));
    EXPECT_TRUE(unit->UniqueID < now || unit->UniqueID > now + 20000);
    EXPECT_TRUE(QFile::exists(dataPath(unit->UniqueID)));
    EXPECT_TRUE(QFile::exists(indexPath(unit->UniqueID)));
    EXPECT_EQ(catalogue.gReapIndex->value(unit->UniqueID), 30);
}

TEST_F(CatalogueTest, AnExplicitIdTheCatalogueHoldsIsRefused)
{
    auto lamp = makeUnit(QStringLiteral("Lamp"), 7);
    EXPECT_THROW(catalogue.MakeNewDatabaseWithName(QStringLiteral("Other"), 7), RuntimeException);
    EXPECT_EQ(catalogue.GetDatabaseByID(7), lamp);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Other")), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
}

// A unit's files are named by its id as a whole number: an id that is not
// one (3006.5 rounds to 3007), or that the name cannot spell exactly (2^53
// and beyond), shared another unit's files, and a re-key to it renamed this
// unit's files over the other's. Both are refused before anything is
// touched; whole ids up to the edge, negative ones included, name files of
// their own.
TEST_F(CatalogueTest, AnIdThatNamesNoFilesOfItsOwnMakesNoUnitAndTakesNoOthersFiles)
{
    constexpr double kEdge = 9007199254740992.0;  // 2^53
    makeUnit(QStringLiteral("Whole Id"), 3007, {{3.0e9, 7}, {3.0e9 + 60, 8}});
    const auto other = makeUnit(QStringLiteral("Other"), 50, {{3.0e9, 1}});
    const auto folderBytes = [this] {
        std::map<QString, QByteArray> bytes;
        for (const QString& name : folderFiles())
            bytes[name] = readAll(path(name));
        return bytes;
    };
    const auto before = folderBytes();
    for (const double id : {3006.5, -0.5, 5e-324, 0.9999999999999999, kEdge, -kEdge, kEdge + 2, 1e300,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(id);
        try {
            catalogue.MakeNewDatabaseWithName(QStringLiteral("Fraction Id"), id);
            ADD_FAILURE() << "made";
        } catch (const RuntimeException& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("does not name files of its own")));
        }
        EXPECT_THROW(other->ChangeUniqueID(id), RuntimeException);
        catalogue.FlushPendingSaves();
        EXPECT_EQ(catalogue.GetDatabaseCount(), 2);
        EXPECT_FALSE(catalogue.GetDatabaseByName(QStringLiteral("Fraction Id")));
        EXPECT_EQ(other->UniqueID, 50);
        EXPECT_EQ(catalogue.GetDatabaseByID(50), other);
        EXPECT_EQ(catalogue.gReapIndex->size(), 2);
        EXPECT_EQ(folderBytes(), before);
    }
    EXPECT_EQ(recordsOnDisk(3007), (std::vector<Record>{{3.0e9, 7}, {3.0e9 + 60, 8}}));

    for (const double id : {-3007.0, kEdge - 1, -(kEdge - 1)}) {
        SCOPED_TRACE(id);
        const auto unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Edge %1").arg(id, 0, 'f', 0), id);
        unit->AppendDatapoint(3.0e9, id, false);
        EXPECT_EQ(recordsOnDisk(id), (std::vector<Record>{{3.0e9, id}}));
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("unit -3007.Vemod"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("unit 9007199254740991.Vemod"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("unit -9007199254740991.Vemod"))));
    EXPECT_EQ(recordsOnDisk(3007), (std::vector<Record>{{3.0e9, 7}, {3.0e9 + 60, 8}}));
}

// A read-only folder fails every new unit alike. A line and a stack each
// flooded the log; the first failure of a kind is told, the rest counted,
// and the first unit made again says how many could not be. A script's
// value for a unit that cannot be made is lost as a failing append's is,
// without an error per value.
TEST_F(CatalogueTest, UnitsThatCannotBeMadeAreToldOnceThenCounted)
{
    LogCapture log;
    {
        const testsupport::ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        for (int i = 0; i < 200; ++i)
            EXPECT_THROW(catalogue.MakeNewDatabaseWithName(QStringLiteral("Sensor %1").arg(i), 100 + i),
                         UnitNotMadeException);
        for (int i = 0; i < 100; ++i)
            EXPECT_NO_THROW(
                AppleScriptSupport::AddDatapoint(catalogue, QStringLiteral("Script %1").arg(i), i, std::nullopt));
        EXPECT_EQ(catalogue.GetDatabaseCount(), 0);
        EXPECT_TRUE(folderFiles().isEmpty());
        EXPECT_EQ(log.countPart(QStringLiteral("MakeNewDatabaseWithName")), 1);
        EXPECT_EQ(log.countPart(QStringLiteral("creating new entry for")), 100);
        EXPECT_EQ(log.lines.size(), 101u);
        EXPECT_TRUE(log.containsPart(QStringLiteral("FilePermissionsExceptions MakeNewDatabaseWithName (Sensor 0) "
                                                    "making its files: unit Sensor 0 (100), file ")));
        EXPECT_TRUE(log.containsPart(QStringLiteral("; the unit is not made (further units that cannot be made are "
                                                    "counted, one line a minute at most)")));
    }
    log.clear();
    AppleScriptSupport::AddDatapoint(catalogue, QStringLiteral("Script 0"), 5, std::nullopt);
    ASSERT_TRUE(catalogue.GetDatabaseByName(QStringLiteral("Script 0")));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Script 0"))->RecordCount, 1u);
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("MakeNewDatabaseWithName (Script 0): units are made again after 300 failed")));
}

TEST_F(CatalogueTest, CreationSavesBothFilesAndTellsTheUnitListOncePerTurn)
{
    int rebuilt = 0;
    QObject listWindow;
    QObject::connect(&catalogue.events(), &UnitEvents::unitListChanged, &listWindow, [&] { ++rebuilt; });
    catalogue.MakeNewDatabaseWithName(QStringLiteral("Lamp"), 5);
    spinEventLoop(20);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(catalogueBytes(), bytesOf({0, 0, 0, 0, 4, 'L', 'a', 'm', 'p', 0x40, 0x14, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reapBytes(), bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 0x1E, 0, 0, 0}));

    // Many units made in one turn: each file is replaced once when the turn
    // ends, and the unit list hears of them once.
    int replacements = 0;
    fileLayer.exchange = [&](const QString&, const QString&) {
        ++replacements;
        return EINVAL;  // renamed over instead
    };
    for (int i = 0; i < 50; ++i)
        catalogue.MakeNewDatabaseWithName(QStringLiteral("Fan ") + QString::number(i), 10 + i);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(replacements, 0);
    spinEventLoop(20);
    EXPECT_EQ(rebuilt, 2);
    EXPECT_EQ(replacements, 2);
    // Replaced through temporary files, none of which is left behind.
    for (const QString& f : folderFiles())
        EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 51);
    EXPECT_EQ(catalogue.gReapIndex->value(59), 30);
}

TEST_F(CatalogueTest, SaveIndexWritesNothingBeforeAChange)
{
    auto unit = std::make_shared<cDatabase>();
    catalogue.gUnitIndexByID->insert(1, unit);
    catalogue.SaveIndex();
    EXPECT_FALSE(QFile::exists(path(UnitCatalogueFormat::kCatalogueFileName)));
}

TEST_F(CatalogueTest, RenameAndReKeyAreSavedAtOnceAndSurviveARestart)
{
    makeUnit(QStringLiteral("Old Name"), 10, ascending(3));
    makeUnit(QStringLiteral("Other"), 11);
    catalogue.gReapIndex->remove(11);

    catalogue.GetDatabaseByID(10)->ChangeName(QStringLiteral("New Name"));
    catalogue.GetDatabaseByID(10)->ChangeUniqueID(20);
    catalogue.GetDatabaseByID(11)->ChangeUniqueID(21);
    spinEventLoop(20);  // the coalesced save runs

    EXPECT_EQ(catalogue.GetDatabaseByID(10), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("new name"))->UniqueID, 20);
    EXPECT_EQ(catalogue.gReapIndex->value(20), 30);
    EXPECT_EQ(catalogue.gReapIndex->value(21), 30);

    // A crash now (no commit) still finds the new name and ids.
    restart(false);
    ASSERT_EQ(catalogue.GetDatabaseCount(), 2);
    auto unit = catalogue.GetDatabaseByID(20);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->name, QStringLiteral("New Name"));
    EXPECT_EQ(unit->RecordCount, 3u);
    EXPECT_EQ(catalogue.GetDatabaseByID(21)->name, QStringLiteral("Other"));
    EXPECT_TRUE(catalogue.gReapIndex->contains(21));
    EXPECT_FALSE(catalogue.gReapIndex->contains(10));
}

// Two catalogues (two tests' worth, or a test beside the program's) keep
// apart: each is told only of its own units' renames and re-keys. A unit,
// or a save queued for a later turn, that outlives its catalogue reaches
// nothing.
TEST_F(CatalogueTest, EachCatalogueHearsOnlyItsOwnUnitsAndNoneThatIsGone)
{
    const IndexSupport::UnitRef lamp = makeUnit(QStringLiteral("Lamp"), 1);
    IndexSupport::UnitRef fan;
    {
        IndexSupport other;
        other.state().gDatabaseFolder = catalogue.state().gDatabaseFolder;
        other.ResetCatalogue();
        fan = other.MakeNewDatabaseWithName(QStringLiteral("Fan"), 2);
        fan->ChangeName(QStringLiteral("Ceiling fan"));
        lamp->ChangeName(QStringLiteral("Desk lamp"));
        fan->ChangeUniqueID(3);
        EXPECT_EQ(other.GetDatabaseByName(QStringLiteral("Ceiling fan")), fan);
        EXPECT_EQ(other.GetDatabaseByID(3), fan);
        EXPECT_EQ(other.GetDatabaseByName(QStringLiteral("Desk lamp")), nullptr);
        EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Desk lamp")), lamp);
        EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Ceiling fan")), nullptr);
        EXPECT_EQ(catalogue.GetDatabaseByID(3), nullptr);
    }
    // The saves `other` queued, and its unit's later changes, find it gone.
    spinEventLoop(20);
    fan->ChangeName(QStringLiteral("Attic fan"));
    fan->ChangeUniqueID(4);
    fan->SetReapDateDEP(5);
    fan->Delete();
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
    EXPECT_EQ(catalogue.GetDatabaseByID(1), lamp);
    EXPECT_EQ(catalogue.gReapIndex->size(), 1);
}

// A window listens to the unit events of its own catalogue: the units of
// another catalogue, alive or gone, tell it nothing.
TEST_F(CatalogueTest, EachCatalogueTellsItsListenersOnlyOfItsOwnUnits)
{
    UnitEventLog mine(catalogue.events());
    const IndexSupport::UnitRef lamp = makeUnit(QStringLiteral("Lamp"), 1);
    IndexSupport::UnitRef fan;
    {
        IndexSupport other;
        other.state().gDatabaseFolder = catalogue.state().gDatabaseFolder;
        other.ResetCatalogue();
        UnitEventLog theirs(other.events());
        fan = other.MakeNewDatabaseWithName(QStringLiteral("Fan"), 2);
        spinEventLoop(20);
        mine.lines.clear();
        fan->ChangeName(QStringLiteral("Ceiling fan"));
        lamp->ChangeName(QStringLiteral("Desk lamp"));
        fan->ChangeUniqueID(3);
        EXPECT_EQ(mine.lines, QStringList{QStringLiteral("renamed 1 Lamp->Desk lamp")});
        EXPECT_EQ(theirs.lines,
                  (QStringList{QStringLiteral("list changed"), QStringLiteral("renamed 2 Fan->Ceiling fan"),
                               QStringLiteral("rekeyed 2->3")}));
    }
    fan->ChangeName(QStringLiteral("Attic fan"));
    fan->Delete();
    spinEventLoop(20);
    EXPECT_EQ(mine.lines, QStringList{QStringLiteral("renamed 1 Lamp->Desk lamp")});
}

TEST_F(CatalogueTest, DeletingAUnitWithoutReapEntryStillRewritesTheReapIndex)
{
    makeUnit(QStringLiteral("Lamp"), 5);
    catalogue.gReapIndex->remove(5);
    QFile::remove(path(UnitCatalogueFormat::kReapIndexFileName));
    catalogue.GetDatabaseByID(5)->Delete();
    EXPECT_EQ(reapBytes(), bytesOf({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(catalogueBytes(), bytesOf({0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(CatalogueTest, ATargetThatCannotBeCreatedIsLoggedAndRetriedLater)
{
    LogCapture log;
    catalogue.gIndexFile = FolderItem(path(QStringLiteral("missing folder/Unit Index.Vemoi")));
    catalogue.gReapIndexFile = FolderItem(path(QStringLiteral("missing folder/Reap Index.Vemoi")));
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    catalogue.SaveReapIndex();
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to create the unit index file: (")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to create the Reap Index File.")));
    EXPECT_TRUE(catalogue.gIndexHasChanges);
}

// A folder that stays read-only (or gone) fails the retry of both saves
// every minute: the first failure of each file is told in full, the rest
// counted; the save that goes through says so, and a later failure is told
// in full again.
TEST_F(CatalogueTest, SavesThatKeepFailingAreToldOnceThenCounted)
{
    makeUnit(QStringLiteral("Lamp"), 5);
    const QString folder = path(QStringLiteral("missing folder"));
    catalogue.gIndexFile = FolderItem(folder + QStringLiteral("/Unit Index.Vemoi"));
    catalogue.gReapIndexFile = FolderItem(folder + QStringLiteral("/Reap Index.Vemoi"));
    const QString catalogueFailed = QStringLiteral("unable to create the unit index file: (");
    const QString reapFailed = QStringLiteral("unable to create the Reap Index File.");
    LogCapture log;
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    catalogue.SaveReapIndex();
    for (int retry = 0; retry < 30; ++retry)
        catalogue.RetryFailedSaves();
    EXPECT_EQ(log.countPart(catalogueFailed), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.countPart(reapFailed), 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("; further failed saves of this file are counted in lines at "
                                                "waits doubling from a minute to an hour")));
    ASSERT_TRUE(QDir().mkpath(folder));
    catalogue.RetryFailedSaves();
    EXPECT_EQ(log.countPart(QStringLiteral("is saved again after a save that failed")), 2);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    EXPECT_EQ(log.countPart(catalogueFailed), 2) << "a new episode is told in full";
}

TEST_F(CatalogueTest, AFailedReplacementKeepsThePreviousFilesAndDeletesTheTemporaries)
{
    const auto failTemporaries = [](const QString& path) {
        return QFileInfo(path).fileName().startsWith(QStringLiteral("working_")) ? EIO : 0;
    };
    const struct {
        const char* name;
        std::function<void()> fault;
        QStringList logged;
    } cases[] = {
        {"exchange refused",
         [this] { fileLayer.exchange = [](const QString&, const QString&) { return EIO; }; },
         {QStringLiteral("error while swapping index files"), QStringLiteral("error swapping Reap Index File")}},
        // New bytes that never reached the disk must not become the files.
        {"flush to disk refused",
         [&] { fileLayer.sync = failTemporaries; },
         {QStringLiteral("unable to write the unit index file: ("),
          QStringLiteral("unable to write the Reap Index File: "), QString::fromUtf8(std::strerror(EIO))}},
    };
    makeUnit(QStringLiteral("Lamp"), 5);
    const QByteArray catalogueBefore = catalogueBytes();
    const QByteArray reapBefore = reapBytes();
    auto fan = std::make_shared<cDatabase>();
    fan->UniqueID = 6;
    fan->name = QStringLiteral("Fan");
    catalogue.gUnitIndexByID->insert(6, fan);
    catalogue.gReapIndex->insert(6, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        LogCapture log;
        catalogue.SaveIndex();
        catalogue.SaveReapIndex();
        fileLayer.exchange = nullptr;
        fileLayer.sync = nullptr;
        for (const QString& part : c.logged)
            EXPECT_TRUE(log.containsPart(part)) << part.toStdString();
        EXPECT_EQ(catalogueBytes(), catalogueBefore);
        EXPECT_EQ(reapBytes(), reapBefore);
        for (const QString& f : folderFiles())
            EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();
    }
    // The change is still pending, and the next save carries it.
    EXPECT_TRUE(catalogue.gIndexHasChanges);
    catalogue.SaveIndex();
    EXPECT_NE(catalogueBytes(), catalogueBefore);
}

// The ids a catalogue file lists, and those a reap index file lists, in
// file order.
std::vector<double> idsListedInCatalogue(const QByteArray& bytes)
{
    std::vector<double> ids;
    qsizetype at = 4;
    while (at < bytes.size()) {
        at += 1 + quint8(bytes.at(at));
        ids.push_back(qFromBigEndian<double>(bytes.constData() + at));
        at += 8;
    }
    return ids;
}
std::vector<double> idsListedInReapIndex(const QByteArray& bytes)
{
    std::vector<double> ids;
    for (qsizetype at = 4; at + 12 <= bytes.size(); at += 12)
        ids.push_back(qFromLittleEndian<double>(bytes.constData() + at));
    return ids;
}

// A unit arrives while the disk is full: both saves fail, and often no
// other change follows for a long while. The saves are made good once
// there is space again: by a retry while they fail, at the quit, or with
// the next change, whichever comes first.
TEST_F(CatalogueTest, SavesThatFailedOnAFullDiskAreMadeGoodOnceSpaceReturns)
{
    catalogue.gSaveRetryPeriodMs = 20;
    const struct {
        const char* label;
        std::function<void()> then;
    } cases[] = {
        {"the retry while they fail",
         [this] {
             EXPECT_TRUE(waitUntil(
                 [this] {
                     return idsListedInCatalogue(catalogueBytes()).size() == size_t(catalogue.GetDatabaseCount());
                 },
                 5000));
         }},
        {"the quit", [this] { catalogue.CommitAllData(); }},
        {"the next change", [this] { makeUnit(QStringLiteral("Shed"), 7000); }},
    };
    makeUnit(QStringLiteral("Hall"), 11);
    double id = 6001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fileLayer.writeError = [](const QString&) { return ENOSPC; };
        LogCapture log;
        makeUnit(QStringLiteral("Garage ") + QString::number(id), id);
        EXPECT_TRUE(log.containsPart(QStringLiteral("unable to write the unit index file: (")));
        EXPECT_TRUE(log.containsPart(QStringLiteral("unable to write the Reap Index File: ")));
        std::vector<double> listed = idsListedInCatalogue(catalogueBytes());
        ASSERT_EQ(std::count(listed.begin(), listed.end(), id), 0);

        fileLayer.writeError = nullptr;
        c.then();
        listed = idsListedInCatalogue(catalogueBytes());
        EXPECT_EQ(std::count(listed.begin(), listed.end(), id), 1);
        EXPECT_EQ(qint64(listed.size()), catalogue.GetDatabaseCount());
        const std::vector<double> reaped = idsListedInReapIndex(reapBytes());
        EXPECT_EQ(std::count(reaped.begin(), reaped.end(), id), 1);
        EXPECT_EQ(qint64(reaped.size()), catalogue.GetDatabaseCount());
        EXPECT_TRUE(log.containsPart(QStringLiteral("the file \"Unit Index.Vemoi\" is saved again after a save "
                                                    "that failed")));
        EXPECT_TRUE(log.containsPart(QStringLiteral("the file \"Reap Index.Vemoi\" is saved again after a save "
                                                    "that failed")));
        id += 10;
    }
    // Once both went through nothing is tried again: a disk full again
    // meets no save until the next change.
    fileLayer.writeError = [](const QString&) { return ENOSPC; };
    LogCapture quiet;
    spinEventLoop(100);
    fileLayer.writeError = nullptr;
    EXPECT_FALSE(quiet.containsPart(QStringLiteral("unable to write")));
}

// A full disk fails the next value of every unit. A failed append left the
// unit's files open outside the bound of open files (the append had taken
// the unit out of the set to write), so a home of thousands of units ran out
// of descriptors; and each unit told its first failure in a line of its own.
// The files of a failed append are closed, the failures are told once for
// the home and then counted, and the first unit whose value goes through
// again says so.
TEST_F(CatalogueTest, AFullDiskClosesTheFilesOfFailedAppendsAndTellsTheFailuresOnceForTheHome)
{
    constexpr int kUnits = 12;
    const OpenUnitFiles::ScopedBound bound(2);
    std::vector<IndexSupport::UnitRef> units;
    for (int i = 0; i < kUnits; ++i)
        units.push_back(makeUnit(QStringLiteral("U%1").arg(i), 11 + i, ascending(10)));
    const double next = ascending(11).back().first;
    for (auto& unit : units)
        unit->AppendDatapoint(next, 1, false);
    catalogue.FlushPendingSaves();
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const auto before = openDescriptors();
    LogCapture log;
    {
        // Every data file can grow no further, as on a full disk.
        const testsupport::FileSizeLimit limit{rlim_t(QFileInfo(dataPath(11)).size())};
        for (int round = 1; round <= 2; ++round)
            for (auto& unit : units)
                unit->AppendDatapoint(next + 60 * round, 2, false);
    }
    int outside = 0;
    for (auto& unit : units) {
        EXPECT_EQ(unit->RecordCount, 11u) << unit->name.toStdString();
        if (!OpenUnitFiles::isKept(unit.get()) && (unit->DataStream || unit->IndexStream))
            ++outside;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(OpenUnitFiles::keptCount(), 2);
    EXPECT_LE(openDescriptors(), before);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].message.contains(QStringLiteral("AddDatapoint (U0) 3.1:writing new data to disk")))
        << log.lines[0].message.toStdString();
    EXPECT_TRUE(log.lines[0].message.contains(
        QStringLiteral("the value is lost (further failed appends are counted, one line a minute at most)")));

    for (auto& unit : units)
        unit->AppendDatapoint(next + 60 * 3, 3, false);
    for (auto& unit : units)
        EXPECT_EQ(unit->RecordCount, 12u) << unit->name.toStdString();
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].message, QStringLiteral("AddDatapoint (U0): appends go through again after 24 failed, "
                                                   "of 12 units: U0, U1, U2 and 9 more"));
}

// One unit's deletion, like many: its files go only once the catalogue is
// saved without it. A save that fails leaves it listed with its records, in
// memory and on disk, rather than listed without them (the next load would
// make it again, empty).
TEST_F(CatalogueTest, DeletingOneUnitRemovesItsFilesOnlyOnceTheCatalogueIsSavedWithoutIt)
{
    const struct {
        const char* label;
        bool catalogueFails;
    } cases[] = {{"the catalogue is saved", false}, {"the catalogue cannot be saved", true}};
    bool failing = false;
    fileLayer.writeError = [&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        const bool catalogueFile = name == UnitCatalogueFormat::kCatalogueFileName ||
                                   SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName);
        return failing && catalogueFile ? ENOSPC : 0;
    };
    const auto lists = [](const std::vector<double>& ids, double id) {
        return std::count(ids.begin(), ids.end(), id) == 1;
    };
    double id = 21;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("Lamp %1").arg(id);
        const IndexSupport::UnitRef lamp = makeUnit(name, id, ascending(20));
        // What a kill right after the files went would leave.
        std::optional<bool> listedWhenFilesWent;
        const QMetaObject::Connection watch = QObject::connect(&catalogue.events(), &UnitEvents::deleted, [&](double) {
            listedWhenFilesWent = lists(idsListedInCatalogue(catalogueBytes()), id);
        });
        failing = c.catalogueFails;
        LogCapture log;
        lamp->Delete();
        failing = false;
        QObject::disconnect(watch);

        EXPECT_EQ(lists(idsListedInCatalogue(catalogueBytes()), id), c.catalogueFails);
        EXPECT_EQ(lists(idsListedInReapIndex(reapBytes()), id), c.catalogueFails);
        EXPECT_EQ(QFile::exists(dataPath(id)), c.catalogueFails);
        EXPECT_EQ(QFile::exists(indexPath(id)), c.catalogueFails);
        EXPECT_EQ(catalogue.GetDatabaseByID(id) == lamp, c.catalogueFails);
        EXPECT_EQ(catalogue.GetDatabaseByName(name) == lamp, c.catalogueFails);
        EXPECT_EQ(catalogue.gReapIndex->contains(id), c.catalogueFails);
        EXPECT_EQ(log.containsPart(QStringLiteral("unit \"") + name +
                                   QStringLiteral("\" was not deleted: the unit index file could not be saved "
                                                  "without it; it keeps its stored data")),
                  c.catalogueFails);
        if (c.catalogueFails)
            EXPECT_EQ(listedWhenFilesWent, std::nullopt) << "no file may go";
        else
            EXPECT_EQ(listedWhenFilesWent, false) << "the catalogue file lists it no more";
        id += 1;
    }
    // The next start finds the kept unit whole, and the deleted one gone.
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseByID(21), nullptr);
    ASSERT_NE(catalogue.GetDatabaseByID(22), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByID(22)->RecordCount, 20u);
}

// A unit object kept past its deletion, asked to delete itself after the
// host made the unit again under its id, leaves the new unit's files alone:
// the files are named by the id.
TEST_F(CatalogueTest, AStaleUnitDeletesNothingOfTheUnitNowHoldingItsId)
{
    const IndexSupport::UnitRef old = makeUnit(QStringLiteral("Lamp"), 31, ascending(5));
    ASSERT_EQ(catalogue.DeleteUnits({old}, {}), 1);
    const IndexSupport::UnitRef fresh = makeUnit(QStringLiteral("Lamp again"), 31, ascending(7));
    LogCapture log;
    EXPECT_FALSE(old->Delete());
    EXPECT_EQ(catalogue.GetDatabaseByID(31), fresh);
    EXPECT_TRUE(QFile::exists(dataPath(31)));
    EXPECT_TRUE(QFile::exists(indexPath(31)));
    EXPECT_EQ(fresh->RecordCount, 7u);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unit \"Lamp\" was not deleted: its id 31 belongs to unit "
                                                "\"Lamp again\" now, whose files these are")));
    restart(false);
    ASSERT_NE(catalogue.GetDatabaseByID(31), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByID(31)->RecordCount, 7u);
}

// Each save writes every unit and reaches the disk: the quit tries each
// file once, whether a save was pending or only an earlier one had failed.
TEST_F(CatalogueTest, AQuitOnAFullDiskTriesEachFileOnce)
{
    const struct {
        const char* label;
        bool savePending;  // else the failed save was made before the quit
    } cases[] = {{"a save pending", true}, {"an earlier save failed", false}};
    makeUnit(QStringLiteral("Hall"), 11);
    double id = 6001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int catalogueWrites = 0;
        int reapWrites = 0;
        fileLayer.writeError = [&](const QString& path) {
            const QString name = QFileInfo(path).fileName();
            if (name == UnitCatalogueFormat::kCatalogueFileName ||
                SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName))
                return ++catalogueWrites, ENOSPC;
            if (name == UnitCatalogueFormat::kReapIndexFileName ||
                SafeReplace::IsTempName(name, UnitCatalogueFormat::kReapIndexTempName))
                return ++reapWrites, ENOSPC;
            return 0;
        };
        catalogue.MakeNewDatabaseWithName(QStringLiteral("Garage ") + QString::number(id), id);
        if (!c.savePending) {
            catalogue.FlushPendingSaves();
            catalogueWrites = reapWrites = 0;
        }
        catalogue.CommitAllData();
        EXPECT_EQ(catalogueWrites, 1);
        EXPECT_EQ(reapWrites, 1);
        fileLayer.writeError = nullptr;
        catalogue.RetryFailedSaves();
        id += 10;
    }
}

// The settings files of units a script made, which the disk refuses: one
// line for all of them, each unit stays queued, and the retry writes them
// once the disk takes writes again, told in one line; a unit deleted
// meanwhile gets no file.
TEST_F(CatalogueTest, RefusedSettingsSavesOfManyUnitsAreToldOnceAndTriedAgainUntilTheyLand)
{
    catalogue.gSaveRetryPeriodMs = 20;
    for (int i = 0; i < 4; ++i)
        AppleScriptSupport::AddDatapoint(catalogue, QStringLiteral("Unit %1").arg(i), 2.5, DateValue(3.2e9));
    catalogue.FlushPendingSaves();
    std::vector<double> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(catalogue.GetDatabaseByName(QStringLiteral("Unit %1").arg(i))->UniqueID);
    LogCapture log;
    const auto logText = [&] { return log.messages().join(QLatin1Char('\n')).toStdString(); };
    fileLayer.writeError = [](const QString&) { return EROFS; };
    catalogue.WriteKeptNames();
    const QStringList told = log.messages().filter(QStringLiteral("not saved"));
    ASSERT_EQ(told.size(), 1) << logText();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("the settings of 4 units: Unit 0, Unit 1, Unit 2 and 1 more were "
                                                  "not saved: ")))
        << logText();
    testsupport::spinEventLoop(100);  // retries that fail are counted, not told
    EXPECT_EQ(log.countPart(QStringLiteral("not saved")), 1) << logText();
    for (const double id : ids)
        EXPECT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(id))));

    catalogue.gUnitIndexByID->remove(ids[1]);
    catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Unit 1")));
    fileLayer.writeError = {};
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return log.containsPart(QStringLiteral("are saved again"));
        },
        5000))
        << logText();
    for (const int i : {0, 2, 3}) {
        auto xml = std::make_shared<CXML>();
        xml->loadFromFile(FolderItem(path(cDatabase::SettingsFileName(ids[size_t(i)]))));
        EXPECT_EQ(xml->GetStringValue(UnitFileFormat::kSettingsNameKey), QStringLiteral("Unit %1").arg(i));
    }
    EXPECT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(ids[1])))) << "the deleted unit";
    EXPECT_EQ(log.messages().filter(QStringLiteral("are saved again")),
              QStringList{QStringLiteral("the settings of units Unit 0, Unit 2, Unit 3 are saved again after saves "
                                         "that failed")})
        << logText();
}

TEST_F(CatalogueTest, ClearAllIsInQuenstarFlagsClearsEveryUnit)
{
    for (int i = 1; i <= 3; ++i)
        makeUnit(QStringLiteral("U%1").arg(i), i)->isInQuenstar = true;
    catalogue.ClearAllIsInQuenstarFlags();
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(catalogue.GetDatabaseByIndex(i)->isInQuenstar);
}

TEST_F(CatalogueTest, ValidateAndRebuildStartsOneRunAndShowsARunningOne)
{
    bool running = false;
    int started = 0, shown = 0;
    FakeVerifyRun run;
    run.isActive = [&] { return running; };
    run.show = [&] { ++shown; };
    run.begin = [&](std::function<void(bool)>) {
        ++started;
        running = true;
    };
    LogCapture log;
    IndexSupport::ValidateAndRebuild(&run);
    IndexSupport::ValidateAndRebuild(&run);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.countPart(QStringLiteral("in ValidateAndRebuild database but a validate and rebuild process seems "
                                           "to be already running.")),
              1);
}

struct ReapFileCase {
    const char* label;
    QByteArray file;
    std::vector<std::pair<double, qint64>> expected;
    bool savedAgain;  // a count its bytes cannot hold: written whole again
};

class ReapIndexLoadTest : public CatalogueTest, public ::testing::WithParamInterface<ReapFileCase> {};

TEST_P(ReapIndexLoadTest, LoadsWhatTheFileHolds)
{
    writeAll(path(UnitCatalogueFormat::kReapIndexFileName), GetParam().file);
    LogCapture log;
    catalogue.LoadReapIndex();
    ASSERT_EQ(catalogue.gReapIndex->size(), qsizetype(GetParam().expected.size()));
    for (const auto& [id, days] : GetParam().expected)
        EXPECT_EQ(catalogue.gReapIndex->value(id), days);
    EXPECT_EQ(log.containsPart(QStringLiteral("the file is saved again")), GetParam().savedAgain);
    if (GetParam().savedAgain) {
        const QByteArray saved = reapBytes();
        const qsizetype n = qsizetype(GetParam().expected.size());
        ASSERT_EQ(saved.size(), 4 + 12 * n);
        EXPECT_EQ(qFromLittleEndian<qint32>(saved.constData()), n - 1);
    } else {
        EXPECT_EQ(reapBytes(), GetParam().file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReapIndexLoadTest,
    ::testing::Values(ReapFileCase{"negativeCount",
                                   bytesOf({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 1, 0, 0, 0}),
                                   {{5, 1}},
                                   true},
                      ReapFileCase{"sameIdTwice",
                                   bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0x14, 0x40, 1, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 9,    0,    0, 0}),
                                   {{5, 9}},
                                   false},
                      ReapFileCase{"countBeyondTheEnd",
                                   bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 7, 0, 0, 0, 1, 2}),
                                   {{5, 7}},
                                   true},
                      ReapFileCase{"empty", QByteArray(), {}, true}),
    [](const ::testing::TestParamInfo<ReapFileCase>& info) { return std::string(info.param.label); });

// A catalogue whose count its bytes cannot hold is read as far as they go
// and written whole again, so the next start meets a sound file. A unit
// whose entry the damage took comes back from its files in the folder.
TEST_F(CatalogueTest, ACatalogueWithAnImpossibleCountKeepsTheEntriesItHoldsAndIsSavedAgain)
{
    makeUnit(QStringLiteral("Lamp"), 5);
    makeUnit(QStringLiteral("Fan"), 6);
    const QByteArray sound = catalogueBytes();
    const struct {
        const char* what;
        qint32 lastIndex;
        int chop;
        QStringList units;  // those the file still lists
    } cases[] = {
        {"count of 2^31", 0x7FFFFFFF, 0, {QStringLiteral("Lamp"), QStringLiteral("Fan")}},
        {"claims 128 and the second entry is cut", 127, 3, {QStringLiteral("Lamp")}},
        {"negative count", -5, 0, {QStringLiteral("Lamp"), QStringLiteral("Fan")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = sound;
        qToBigEndian(c.lastIndex, bytes.data());
        bytes.chop(c.chop);
        writeAll(path(UnitCatalogueFormat::kCatalogueFileName), bytes);
        LogCapture log;
        restart(false);
        EXPECT_EQ(catalogue.GetDatabaseCount(), 2);
        EXPECT_TRUE(catalogue.GetDatabaseByID(6));
        for (const QString& name : c.units)
            EXPECT_TRUE(catalogue.GetDatabaseByName(name)) << name.toStdString();
        EXPECT_TRUE(
            log.containsPart(QStringLiteral("the unit index file claims %1 units").arg(qint64(c.lastIndex) + 1)));
        EXPECT_FALSE(log.containsPart(QStringLiteral("2147483648 unit databases")));
        const QByteArray saved = catalogueBytes();
        EXPECT_EQ(qFromBigEndian<qint32>(saved.constData()), 1);
        if (c.units.size() == 2) {
            EXPECT_EQ(saved, sound);
        }
    }
}

// The database folder goes read-only while the program runs (the kernel
// remounts its file system after a disk error) and the units' files are
// closed (as the bound of open files closes them): the next values of every
// unit are refused and told once for the whole home, the units keep their
// records, and once the folder can be written the retry lets them record
// again, which is told.
TEST_F(CatalogueTest, UnitsOfAFolderGoneReadOnlyRefuseValuesUntilItCanBeWrittenAgain)
{
    const QString folder = path(QStringLiteral("volume"));
    ASSERT_TRUE(QDir().mkpath(folder));
    IndexSupport::UnitRef hall;
    IndexSupport::UnitRef porch;
    ReadOnlyVolume volume(folder, [&] {
        useEmptyDatabaseIn(catalogue, folder);
        hall = catalogue.MakeNewDatabaseWithName(QStringLiteral("Hall"), 11);
        porch = catalogue.MakeNewDatabaseWithName(QStringLiteral("Porch"), 12);
        catalogue.FlushPendingSaves();
        hall->AppendDatapoint(3.0e9, 1, false);
        porch->AppendDatapoint(3.0e9, 2, false);
        hall->CloseFiles();
        porch->CloseFiles();
    });
    if (!volume.readOnly())
        GTEST_SKIP() << "this machine cannot mount a read-only tmpfs (mounting needs root)";

    LogCapture log;
    hall->AppendDatapoint(3.0e9 + 60, 3, false);
    porch->AppendDatapoint(3.0e9 + 60, 4, false);
    hall->AppendDatapoint(3.0e9 + 120, 5, false);
    EXPECT_EQ(log.countPart(QStringLiteral("the database folder cannot be written (Read-only file system")), 1)
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // Told at the first value, when Hall alone had opened its files: both
    // units are in the folder.
    EXPECT_TRUE(log.containsPart(QStringLiteral(
        "; 2 units are open for reading only and keep their history, and their files are tried again every minute")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.countPart(QStringLiteral("AddDatapoint (")), 0) << "no failed append of a unit";
    for (const IndexSupport::UnitRef& unit : {hall, porch}) {
        EXPECT_TRUE(unit->writesRefused());
        EXPECT_EQ(unit->RecordCount, 1u);
        EXPECT_EQ(QFileInfo(unit->MyDataFolderitem->NativePath()).size(), 16);
    }
    // The retry finds the folder still read-only.
    catalogue.RetryFailedSaves();
    EXPECT_FALSE(log.containsPart(QStringLiteral("record again")));
    EXPECT_TRUE(hall->writesRefused());

    ASSERT_TRUE(volume.lift());
    catalogue.RetryFailedSaves();
    EXPECT_TRUE(log.containsPart(QStringLiteral(
        "the database folder can be written again: 2 units that were open for reading only record again")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    hall->AppendDatapoint(3.0e9 + 180, 6, false);
    porch->AppendDatapoint(3.0e9 + 180, 7, false);
    for (const IndexSupport::UnitRef& unit : {hall, porch}) {
        EXPECT_FALSE(unit->writesRefused());
        EXPECT_EQ(unit->RecordCount, 2u);
        EXPECT_EQ(QFileInfo(unit->MyDataFolderitem->NativePath()).size(), 32);
        unit->CloseFiles();
    }
    EXPECT_EQ(hall->CurrentValue(), 6);
}

// What the lines of a home whose units' files cannot be written say, for
// each cause, at the first refused value and once the files can be written
// again. The units were restored from the start-up cache, so none has opened
// its files when the first value is refused, and only some are given values:
// the lines count the units that cannot record, not those opened so far (a
// home of 2,995 was told "1 unit is open for reading only", and at the end
// "2700 units ... record again"). An episode that ends within its first
// minute tells the values it only counted. The folder is named as the cause
// only when it cannot be written; one unit's files at mode 444 name that
// unit's file.
TEST_F(CatalogueTest, ReadingOnlyEpisodesTellTheUnitsTheirCountAndTheCause)
{
    enum class Fault { Volume, Folder, UnitFiles };
    const QString dataOfUnit1 = QStringLiteral("%1/") + cDatabase::DataFileName(1);
    const struct {
        const char* what;
        Fault fault;
        // The units given a value while the fault lasts, in order.
        std::vector<int> values;
        // Parts of the lines told then ("%1" is the folder), and once the
        // files can be written again; a part no line may hold.
        QStringList whileFaulty;
        QStringList atRecovery;
        QString never;
        // Each unit's records at the end.
        std::vector<quint32> records;
    } cases[] = {
        {"a folder gone read-only, one unit given a value",
         Fault::Volume,
         {1},
         {QStringLiteral("unit \"Unit 1\": refusing the value 11 dated "),
          QStringLiteral(": the database folder cannot be written (Read-only file system, %1); 3 units are open "
                         "for reading only and keep their history, and their files are tried again every minute")},
         {QStringLiteral("the database folder can be written again: 3 units that were open for reading only record "
                         "again")},
         QStringLiteral("1 unit is open"),
         {2, 2, 2}},
        {"a folder gone read-only for less than a minute",
         Fault::Volume,
         {1, 2, 2},
         {QStringLiteral("; 3 units are open for reading only")},
         {QStringLiteral("values of units whose files cannot be written: 2 more values refused since the last line "
                         "(3 in all) before the database folder could be written again"),
          QStringLiteral("the database folder can be written again: 3 units that were open for reading only record "
                         "again")},
         QStringLiteral("2 units"),
         {2, 2, 2}},
        {"a folder and files this program may not write",
         Fault::Folder,
         {2},
         {QStringLiteral(": the database folder cannot be written (Permission denied, %1); 3 units are open for "
                         "reading only")},
         {QStringLiteral("the database folder can be written again: 3 units that were open for reading only record "
                         "again")},
         QStringLiteral("1 unit"),
         {2, 2, 2}},
        {"one unit's files at mode 444 in a folder that can be written",
         Fault::UnitFiles,
         {1, 2, 1},
         {QStringLiteral("unit \"Unit 1\": refusing the value 11 dated "),
          QStringLiteral(": its file \"") + dataOfUnit1 +
              QStringLiteral("\" cannot be written (Permission denied); 1 unit is open for reading only and keeps "
                             "its history, and its files are tried again every minute")},
         {QStringLiteral("values of Unit 1: 1 more value refused since the last line (2 in all) before their files "
                         "could be written again"),
          QStringLiteral("the files of 1 unit that was open for reading only can be written again: it records again")},
         QStringLiteral("the database folder can"),
         {2, 3, 2}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QStringLiteral("home %1").arg(++round));
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto fileOf = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
        const auto makeHome = [&] {
            useEmptyDatabaseIn(catalogue, folder);
            for (int i = 1; i <= 3; ++i) {
                const QString name = QStringLiteral("Unit %1").arg(i);
                catalogue.MakeNewDatabaseWithName(name, i)->AppendDatapoint(3.0e9, i, false);
            }
            catalogue.CommitAllData();
            // A file open for writing would keep the volume from going read-only.
            for (int i = 1; i <= 3; ++i)
                catalogue.GetDatabaseByID(i)->CloseFiles();
        };
        const auto inFolder = [&](const QString& part) { return QString(part).replace(QStringLiteral("%1"), folder); };
        std::optional<ReadOnlyVolume> volume;
        std::optional<ReadOnlyFiles> files;
        std::optional<ReadOnlyFolder> readOnlyFolder;
        if (c.fault == Fault::Volume) {
            volume.emplace(folder, makeHome);
            // Mounting needs root: elsewhere the other causes are tried.
            if (!volume->readOnly())
                continue;
            restartUnchecked(false);
        } else {
            makeHome();
            restartUnchecked(false);
            QStringList refusing = {fileOf(cDatabase::DataFileName(1)), fileOf(cDatabase::IndexFileName(1))};
            if (c.fault == Fault::Folder)
                for (int i = 2; i <= 3; ++i)
                    refusing << fileOf(cDatabase::DataFileName(i)) << fileOf(cDatabase::IndexFileName(i));
            files.emplace(refusing);
            ASSERT_TRUE(files->RefuseWriting());
            if (c.fault == Fault::Folder) {
                readOnlyFolder.emplace(folder);
                ASSERT_TRUE(readOnlyFolder->RefusesNewFiles());
            }
        }
        std::vector<IndexSupport::UnitRef> units;
        for (int i = 1; i <= 3; ++i)
            units.push_back(catalogue.GetDatabaseByID(i));

        LogCapture log;
        const auto all = [&] { return log.messages().join(QLatin1Char('\n')).toStdString(); };
        int minute = 0;
        for (const int unit : c.values) {
            ++minute;
            units[size_t(unit - 1)]->AppendDatapoint(3.0e9 + 60 * minute, 10 * unit + minute, false);
        }
        for (const QString& part : c.whileFaulty)
            EXPECT_TRUE(log.containsPart(inFolder(part))) << inFolder(part).toStdString() << "\n" << all();
        EXPECT_EQ(log.countPart(QStringLiteral("refusing the value")), 1) << all();

        catalogue.RetryFailedSaves();
        EXPECT_FALSE(log.containsPart(QStringLiteral("written again"))) << "still refused\n" << all();
        readOnlyFolder.reset();
        files.reset();
        if (volume) {
            ASSERT_TRUE(volume->lift());
        }
        catalogue.RetryFailedSaves();
        for (const QString& part : c.atRecovery)
            EXPECT_TRUE(log.containsPart(inFolder(part))) << inFolder(part).toStdString() << "\n" << all();
        EXPECT_FALSE(log.containsPart(c.never)) << all();

        for (const IndexSupport::UnitRef& unit : units)
            unit->AppendDatapoint(3.0e9 + 3600, 99, false);
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_FALSE(units[i]->writesRefused()) << i;
            EXPECT_EQ(units[i]->RecordCount, c.records[i]) << i;
            units[i]->CloseFiles();
        }
    }
}

}  // namespace
