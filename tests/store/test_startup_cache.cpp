// The start-up load and the start-up cache: the cache's bytes, what a
// restart restores, and the recovery from caches that are cut short,
// damaged, of another version or out of step with the catalogue.

#include "test_catalogue_support.h"
#include "tests/store/FakeStoreLinks.h"

#include "core/RuntimeException.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "store/AppleScriptSupport.h"
#include "store/maintenance/BackgroundProgress.h"
#include "tests/support/ParamName.h"

#include <QFileInfo>
#include <QtEndian>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace cattest;

namespace {

QByteArray be64(double v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray frame(const QByteArray& record)
{
    const quint32 sum =
        quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(record.constData()), uInt(record.size())));
    return be32(quint32(record.size())) + be32(sum) + record;
}

class StartupCacheTest : public CatalogueTest {
protected:
    // Three units: one with 1,200 records (three index nodes) and settings,
    // one with a single record, one with none.
    void makeThreeUnits()
    {
        makeUnit(QStringLiteral("Hall Motion"), 101, ascending(1200, 3.0e9, 30));
        makeUnit(QStringLiteral("Porch"), 102, {{3.1e9, -0.1}});
        makeUnit(QStringLiteral("Empty"), 103);
        catalogue.GetDatabaseByID(101)->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 12);
        catalogue.GetDatabaseByID(101)->MyXML->SaveToFile(FolderItem(path(cDatabase::SettingsFileName(101))));
    }

    // Another program changes the date of Hall Motion's last record in
    // place: the data file keeps its length.
    void changeHallsLastRecordInPlace()
    {
        QByteArray data = readAll(dataPath(101));
        data[1199 * 16 + 7] = '\x55';
        writeAll(dataPath(101), data);
    }

    // Summaries of every unit as loaded from their files alone.
    std::map<double, Summary> truth()
    {
        restart(false);
        std::map<double, Summary> out;
        for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i) {
            auto unit = catalogue.GetDatabaseByIndex(i);
            out[unit->UniqueID] = summaryOf(*unit);
        }
        return out;
    }

    void expectCatalogueHolds(const std::map<double, Summary>& expected)
    {
        ASSERT_EQ(catalogue.GetDatabaseCount(), qint64(expected.size()));
        for (const auto& [id, summary] : expected) {
            auto unit = catalogue.GetDatabaseByID(id);
            ASSERT_NE(unit, nullptr) << id;
            EXPECT_TRUE(unit->Ready && unit->indexLoaded) << id;
            EXPECT_EQ(summaryOf(*unit), summary) << id;
        }
    }

    // An empty database folder and catalogue, as at the test's start.
    void startAfresh()
    {
        useEmptyDatabaseIn(catalogue, dir.path());
        catalogue.cache().ClearDiskCache(nullptr);
        for (const QString& f : folderFiles())
            ASSERT_TRUE(QFile::remove(path(f))) << f.toStdString();
    }

    // A cache written by a clean quit over the current catalogue.
    QByteArray committedCache()
    {
        catalogue.CommitAllData();
        return readAll(cachePath());
    }
};

TEST_F(StartupCacheTest, CacheHoldsFramedRecordsInExactlyThisLayout)
{
    makeUnit(QStringLiteral("A"), 5);
    makeUnit(QStringLiteral("B"), 6, {{3.0e9, 2.5}});
    restart(false);
    const QByteArray settings5 = catalogue.GetDatabaseByID(5)->MyXML->SaveToString();
    const QByteArray settings6 = catalogue.GetDatabaseByID(6)->MyXML->SaveToString();
    const QByteArray record5 = be64(5) + be64(0) + be64(0) + be64(0) + be32(0) + be32(quint32(settings5.size())) +
                               settings5 + be32(0xFFFFFFFF);
    const QByteArray record6 = be64(6) + be64(3.0e9) + be64(3.0e9) + be64(2.5) + be32(1) +
                               be32(quint32(settings6.size())) + settings6 + be32(0) + be64(3.0e9);
    timespec before{};
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    const QByteArray cache = committedCache();
    // The version, the time it was written, the records.
    ASSERT_GE(cache.size(), 13);
    EXPECT_EQ(cache.at(0), char(5));
    const qint64 seconds = qFromBigEndian<qint64>(cache.constData() + 1);
    const quint32 nanoseconds = qFromBigEndian<quint32>(cache.constData() + 9);
    EXPECT_LT(nanoseconds, 1'000'000'000u);
    // The time is a change time the file system gave the cache's own file,
    // no later than the one it has now, and not from before the commit
    // (a file system may cut it down to whole seconds).
    const auto ns = [](qint64 s, qint64 n) { return s * 1'000'000'000 + n; };
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(cachePath()).constData(), &st), 0);
    EXPECT_LE(ns(seconds, nanoseconds), ns(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
    EXPECT_GE(seconds, qint64(before.tv_sec) - 1);
    const QByteArray expected = frame(record5) + frame(record6);
    EXPECT_EQ(cache.mid(13).toHex(' '), expected.toHex(' '));
    for (const QString& f : folderFiles())
        EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();
}

// An index file that another program changed, during the run or after the
// quit, at its length or not: the start with the cache does not take the
// cache's dates for it, and the index on disk describes the data again.
TEST_F(StartupCacheTest, NoIndexChangedByAnotherProgramSurvivesARestartWithTheCache)
{
    const struct {
        const char* what;
        bool duringTheRun;  // else between the quit and the start
        std::function<void(const QString&)> change;
    } cases[] = {
        {"cut to 8 bytes during the run", true, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 8)); }},
        {"emptied during the run", true, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); }},
        {"zero-filled during the run", true,
         [](const QString& p) { writeAll(p, QByteArray(readAll(p).size(), '\0')); }},
        {"removed during the run", true, [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }},
        {"zero-filled after the quit", false,
         [](const QString& p) { writeAll(p, QByteArray(readAll(p).size(), '\0')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        catalogue.cache().ClearDiskCache(nullptr);
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(path(f));
        catalogue.ResetCatalogue();
        makeThreeUnits();
        const std::vector<double> index = indexOnDisk(101);
        ASSERT_EQ(index.size(), 3u);
        // The units as a run leaves them, restored from a cache.
        restart(true);
        if (c.duringTheRun) {
            c.change(indexPath(101));
            catalogue.CommitAllData();
        } else {
            catalogue.CommitAllData();
            c.change(indexPath(101));
        }
        restartUnchecked(false);
        catalogue.CheckRestoredUnits();
        const auto unit = catalogue.GetDatabaseByID(101);
        ASSERT_TRUE(unit);
        unit->ReOpenFiles();
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), index);
        EXPECT_EQ(indexOnDisk(101), index);
        unit->CloseFiles();
    }
}

TEST_F(StartupCacheTest, ARestartRestoresEveryUnitExactlyAndDeletesTheCache)
{
    makeThreeUnits();
    const auto expected = truth();
    ASSERT_FALSE(expected.at(103).first.has_value());
    LogCapture log;
    restart(true);
    EXPECT_TRUE(log.containsPart(QStringLiteral("valid startup cache file found, fast loading 3 unit database "
                                                "records.")));
    EXPECT_FALSE(QFile::exists(cachePath()));
    expectCatalogueHolds(expected);
    // A unit without records stays without dates.
    EXPECT_FALSE(catalogue.GetDatabaseByID(103)->FirstRecordDate.has_value());
    EXPECT_FALSE(catalogue.GetDatabaseByID(103)->LastRecordDate.has_value());
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), 12);

    // A second start without a quit between: no cache, files only.
    LogCapture again;
    restart(false);
    EXPECT_TRUE(again.containsPart(QStringLiteral("no startup cache file found, loading 3 unit databases without "
                                                  "cache.")));
    expectCatalogueHolds(expected);
    // Loaded from its files, the unit without records has no dates either.
    EXPECT_FALSE(catalogue.GetDatabaseByID(103)->FirstRecordDate.has_value());
    EXPECT_FALSE(catalogue.GetDatabaseByID(103)->LastRecordDate.has_value());
}

TEST_F(StartupCacheTest, ACacheCutAtAnyOffsetLoadsTheSameUnits)
{
    makeThreeUnits();
    const auto expected = truth();
    const QByteArray whole = committedCache();
    ASSERT_GT(whole.size(), 100);
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeAll(cachePath(), whole.left(cut));
        restart(false);
        expectCatalogueHolds(expected);
        EXPECT_FALSE(QFile::exists(cachePath()));
    }
}

struct Damage {
    const char* label;
    // Changes a committed cache of makeThreeUnits' units.
    std::function<QByteArray(QByteArray)> apply;
};

class DamagedCacheTest : public StartupCacheTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCacheTest, StartUpDeletesItAndLoadsEveryUnitFromItsFiles)
{
    makeThreeUnits();
    const auto expected = truth();
    writeAll(cachePath(), GetParam().apply(committedCache()));
    LogCapture log;
    restart(false);
    expectCatalogueHolds(expected);
    EXPECT_FALSE(QFile::exists(cachePath()));
    EXPECT_TRUE(log.containsPart(QStringLiteral("startup cache file is damaged"))) << GetParam().label;
}

// Offset of the n-th frame (from 0) of a cache.
qsizetype frameAt(const QByteArray& cache, int n)
{
    qsizetype at = UnitCatalogueFormat::kStartupCacheHeaderSize;
    for (int i = 0; i < n; ++i)
        at += 8 + qFromBigEndian<quint32>(cache.constData() + at);
    return at;
}

// A record rebuilt with a valid checksum after `edit`.
QByteArray reframed(QByteArray cache, int n, const std::function<void(QByteArray&)>& edit)
{
    const qsizetype at = frameAt(cache, n);
    const quint32 length = qFromBigEndian<quint32>(cache.constData() + at);
    QByteArray record = cache.mid(at + 8, length);
    edit(record);
    return cache.left(at) + frame(record) + cache.mid(at + 8 + length);
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, DamagedCacheTest,
    ::testing::Values(
        Damage{"flippedValueByte",
               [](QByteArray c) {
                   c[frameAt(c, 1) + 8 + 24] = char(c[frameAt(c, 1) + 8 + 24] ^ 0x40);
                   return c;
               }},
        Damage{"hugeLength",
               [](QByteArray c) {
                   const qsizetype at = frameAt(c, 0);
                   c.replace(at, 4, be32(0xFFFFFFF0));
                   return c;
               }},
        // A unit the catalogue lacks is recovered only from a sound cache.
        Damage{"unknownIdBeforeABadChecksum",
               [](QByteArray c) {
                   c = reframed(c, 0, [](QByteArray& r) { r.replace(0, 8, be64(999)); });
                   c[frameAt(c, 2) + 8 + 24] = char(c[frameAt(c, 2) + 8 + 24] ^ 0x40);
                   return c;
               }},
        Damage{"sameUnitTwice", [](QByteArray c) { return c + c.mid(frameAt(c, 1), frameAt(c, 2) - frameAt(c, 1)); }},
        Damage{"hugeIndexBound",
               [](QByteArray c) {
                   return reframed(c, 1, [](QByteArray& r) {
                       const quint32 settings = qFromBigEndian<quint32>(r.constData() + 36);
                       r.replace(40 + settings, 4, be32(0x7FFFFFFF));
                   });
               }},
        Damage{"hugeSettingsLength",
               [](QByteArray c) { return reframed(c, 0, [](QByteArray& r) { r.replace(36, 4, be32(0xFFFFFFFF)); }); }},
        Damage{"trailingGarbage", [](QByteArray c) { return c + QByteArray("\x00\x00\x00", 3); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.label); });

TEST_F(StartupCacheTest, ACacheOfAnotherVersionIsDeletedUnread)
{
    makeThreeUnits();
    const auto expected = truth();
    // The unframed form of version 2.
    QByteArray old = committedCache();
    old[0] = char(2);
    writeAll(cachePath(), old);
    LogCapture log;
    restart(false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("startup cache file is unknown version: 2. Loading 3 unit "
                                                "databases without cache.")));
    EXPECT_FALSE(QFile::exists(cachePath()));
    expectCatalogueHolds(expected);
}

TEST_F(StartupCacheTest, WithoutACatalogueFileNothingIsReadAndTheCacheStays)
{
    writeAll(cachePath(), QByteArray(1, char(3)));
    int shown = 0;
    FakeLoadingProgress window;
    window.onShow = [&] { ++shown; };
    Globals::gLog.startupLogInfo.clear();
    restart(false, &window);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 0);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(QFile::exists(cachePath()));
    ASSERT_FALSE(Globals::gLog.startupLogInfo.isEmpty());
    EXPECT_TRUE(Globals::gLog.startupLogInfo.last().startsWith(QStringLiteral("Index load time: ")));
    EXPECT_TRUE(Globals::gLog.startupLogInfo.last().contains(QStringLiteral("s  data load time: ")));
}

// Units the catalogue lost (cut short, or emptied) but the cache still
// carries are recovered under their ids: their files are on disk, and units
// made by scripts are never reported by the host again.
TEST_F(StartupCacheTest, CachedUnitsTheCatalogueLacksAreRecoveredUnderTheirIds)
{
    makeThreeUnits();
    const auto expected = truth();
    const QByteArray cache = committedCache();
    const QByteArray catalogueFile = catalogueBytes();
    const struct {
        const char* label;
        QByteArray catalogue;
        std::vector<double> recovered;
        QString window;
    } cases[] = {
        // A last index of 1: the third entry is no longer read.
        {"catalogue cut short", be32(1) + catalogueFile.mid(4), {103}, QStringLiteral("Loading 2 unit Databases")},
        {"catalogue of no units",
         bytesOf({0xFF, 0xFF, 0xFF, 0xFF}),
         {101, 102, 103},
         QStringLiteral("Loading 0 unit Databases")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeAll(path(UnitCatalogueFormat::kCatalogueFileName), c.catalogue);
        writeAll(cachePath(), cache);
        QString label;
        FakeLoadingProgress window;
        window.onLabel = [&](const QString& text) { label = text; };
        LogCapture log;
        restart(false, &window);
        EXPECT_EQ(label, c.window);
        EXPECT_FALSE(QFile::exists(cachePath()));
        EXPECT_FALSE(log.containsPart(QStringLiteral("startup cache file is damaged")));
        expectCatalogueHolds(expected);
        EXPECT_EQ(log.countPart(QStringLiteral("from startup cache")), int(c.recovered.size()));
        qsizetype nameless = 0;
        for (double id : c.recovered) {
            const auto unit = catalogue.GetDatabaseByID(id);
            ASSERT_NE(unit, nullptr) << id;
            // Only the settings saved to its file keep the name of unit 101:
            // the others, never saved and loaded from their files, have
            // none, and stand in the id index only.
            const QString name = id == 101 ? QStringLiteral("Hall Motion") : QString();
            EXPECT_EQ(unit->name, name) << id;
            EXPECT_TRUE(log.containsPart(QStringLiteral("recovering unit \"") + name + QStringLiteral("\" (unit ") +
                                         QString::number(id)))
                << id;
            if (name.isEmpty()) {
                ++nameless;
                for (const auto& [key, named] : catalogue.gUnitIndexByName->entries())
                    EXPECT_NE(named, unit) << id;
            } else {
                EXPECT_EQ(catalogue.GetDatabaseByName(name), unit);
            }
            // Its files stay bound: its records are still reachable.
            ASSERT_TRUE(unit->MyDataFolderitem);
            EXPECT_EQ(unit->MyDataFolderitem->NativePath(), dataPath(id));
        }
        EXPECT_EQ(catalogue.gUnitIndexByName->size(), 3 - nameless);
    }
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), 12);
}

// A catalogue lost or damaged (emptied here) leaves the cache as the only
// list of the units: each is recovered with the name its settings keep,
// renames included, logged with its id, and listed in the catalogue file
// at once, so that a start after a crash, with no cache, still has it.
TEST_F(StartupCacheTest, UnitsTheCatalogueLostAreRecoveredWithTheirNamesAndListedAgain)
{
    makeUnit(QStringLiteral("Hall Motion"), 101, ascending(20, 3.0e9, 60));
    makeUnit(QStringLiteral("Porch"), 102, {{3.1e9, -0.1}});
    // As a unit made before settings kept names.
    makeUnit(QStringLiteral("Old Lamp"), 103)->MyXML = std::make_shared<CXML>();
    catalogue.GetDatabaseByID(101)->ChangeName(QStringLiteral("Hall"));
    catalogue.FlushPendingSaves();
    const QByteArray cache = committedCache();
    writeAll(path(UnitCatalogueFormat::kCatalogueFileName), bytesOf({0xFF, 0xFF, 0xFF, 0xFF}));
    writeAll(cachePath(), cache);

    LogCapture log;
    restart(false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("recovering unit \"Hall\" (unit 101) from startup cache")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("recovering unit \"Porch\" (unit 102) from startup cache")));
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("recovering unit \"\" (unit 103, its files hold no name) from startup cache")));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Hall")), catalogue.GetDatabaseByID(101));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Porch")), catalogue.GetDatabaseByID(102));

    // Killed now: the next start has the catalogue file alone.
    restart(false);
    ASSERT_EQ(catalogue.GetDatabaseCount(), 3);
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->name, QStringLiteral("Hall"));
    EXPECT_EQ(catalogue.GetDatabaseByID(102)->name, QStringLiteral("Porch"));
    EXPECT_EQ(catalogue.GetDatabaseByID(102)->RecordCount, 1u);
    EXPECT_TRUE(catalogue.GetDatabaseByID(103)->name.isEmpty());
}

// A recovered unit whose name another unit of the catalogue holds (names
// are told apart without regard to case) stays out of the name index, and
// the log says which unit holds the name.
TEST_F(StartupCacheTest, ARecoveredUnitWhoseNameIsHeldIsToldSo)
{
    makeUnit(QStringLiteral("Hall"), 101);
    makeUnit(QStringLiteral("Porch"), 102);
    catalogue.FlushPendingSaves();
    const QByteArray cache = committedCache();
    // The catalogue lost both and lists another unit by the second's name.
    MemoryBlock listing;
    {
        BinaryStream out(listing);
        out.WriteInt32(0);
        out.WritePString(QByteArrayLiteral("PORCH"));
        out.WriteDouble(104);
    }
    writeAll(path(UnitCatalogueFormat::kCatalogueFileName), listing.Bytes());
    writeAll(cachePath(), cache);

    LogCapture log;
    restart(false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("recovering unit \"Hall\" (unit 101) from startup cache")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("(unit 101) from startup cache;")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("recovering unit \"Porch\" (unit 102) from startup cache; unit "
                                                "\"PORCH\" (104) holds that name, so this unit is found by its "
                                                "id alone")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Porch")), catalogue.GetDatabaseByID(104));
    ASSERT_TRUE(catalogue.GetDatabaseByID(102));
    EXPECT_EQ(catalogue.GetDatabaseByID(102)->name, QStringLiteral("Porch"));
}

// A catalogue lost with no start-up cache to recover its units from: each
// case damages a catalogue that lists a host unit and a unit a script made
// (each with the settings file the unit window saves) and a host unit whose
// settings were never saved, in that order, then starts without a cache.
struct LostCatalogue {
    const char* label;
    // Damages the catalogue file at `path`, which holds `sound`.
    std::function<void(const QString& path, const QByteArray& sound)> damage;
    // Units the damaged file no longer lists.
    int lost;
};

void PrintTo(const LostCatalogue& c, std::ostream* os)
{
    *os << c.label;
}

class LostCatalogueTest : public StartupCacheTest, public ::testing::WithParamInterface<LostCatalogue> {
protected:
    void saveSettingsFile(const IndexSupport::UnitRef& unit)
    {
        ASSERT_TRUE(unit->MyXML->SaveToFile(*unit->DictionaryFile));
    }
};

// The units whose files the folder holds come back under their ids, with
// their records and the names their settings keep; the one without a
// settings file comes back without a name, found by its id alone, as the
// host's next report finds it. The catalogue is saved with them at once: a
// start after a crash has no cache either. Files that merely look like a
// unit's (an id the names do not spell as the store spells it, the id 0, a
// fractional id) bring back nothing.
TEST_P(LostCatalogueTest, UnitsComeBackFromTheirFilesWithTheNamesTheirSettingsKeep)
{
    saveSettingsFile(makeUnit(QStringLiteral("Hall Motion"), 101, ascending(1200, 3.0e9, 30)));
    catalogue.gKeptNamesDelayMs = 10;
    AppleScriptSupport::AddDatapoint(catalogue, QStringLiteral("Rain Total"), 2.5, DateValue(3.2e9));
    catalogue.FlushPendingSaves();
    // Written a moment later, not as the unit is made.
    EXPECT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(catalogue.GetDatabaseByName(
        QStringLiteral("Rain Total"))->UniqueID))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return QFile::exists(path(cDatabase::SettingsFileName(
                catalogue.GetDatabaseByName(QStringLiteral("Rain Total"))->UniqueID)));
        },
        5000));
    const IndexSupport::UnitRef script = catalogue.GetDatabaseByName(QStringLiteral("Rain Total"));
    ASSERT_TRUE(script);
    const double scriptId = script->UniqueID;
    // The unit the script made has its name in its settings file already:
    // the host lists only its own units again.
    ASSERT_TRUE(QFile::exists(path(cDatabase::SettingsFileName(scriptId))));
    makeUnit(QStringLiteral("Porch"), 102, {{3.1e9, -0.1}});
    ASSERT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(102))));
    for (const char* stray : {"unit 0.Vemod", "unit 0102.Vemod", "unit 3006.5.Vemod", "unit 1e3.Vemod"})
        writeAll(path(QString::fromLatin1(stray)), encodeRecords({{3.3e9, 1}}));
    const auto expected = truth();
    ASSERT_EQ(expected.size(), 3u);
    const QByteArray sound = catalogueBytes();

    GetParam().damage(path(UnitCatalogueFormat::kCatalogueFileName), sound);
    QFile::remove(cachePath());
    LogCapture log;
    restart(false);
    ASSERT_NO_FATAL_FAILURE(expectCatalogueHolds(expected));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Hall Motion")), catalogue.GetDatabaseByID(101));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Rain Total")), catalogue.GetDatabaseByID(scriptId));
    EXPECT_EQ(catalogue.GetDatabaseByID(scriptId)->RecordCount, 1u);
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->RecordCount, 1200u);
    EXPECT_TRUE(catalogue.GetDatabaseByID(102)->name.isEmpty());
    for (const auto& [key, named] : catalogue.gUnitIndexByName->entries())
        EXPECT_NE(named, catalogue.GetDatabaseByID(102));
    EXPECT_EQ(
        log.countPart(
            QStringLiteral("%1 units that the unit index file lacked came back from their files").arg(GetParam().lost)),
        1)
        << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(log.containsPart(QStringLiteral("1 of them holds no name")));
    EXPECT_EQ(qFromBigEndian<qint32>(catalogueBytes().constData()), 2);

    // Killed now: the next start has the catalogue file alone, and nothing
    // to bring back.
    LogCapture again;
    restart(false);
    ASSERT_NO_FATAL_FAILURE(expectCatalogueHolds(expected));
    EXPECT_FALSE(again.containsPart(QStringLiteral("came back from")));
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->name, QStringLiteral("Hall Motion"));
    EXPECT_EQ(catalogue.GetDatabaseByID(scriptId)->name, QStringLiteral("Rain Total"));
    EXPECT_TRUE(catalogue.GetDatabaseByID(102)->name.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    NoCache, LostCatalogueTest,
    ::testing::Values(
        LostCatalogue{
            "zero_filled",
            [](const QString& path, const QByteArray& sound) { writeAll(path, QByteArray(sound.size(), '\0')); }, 3},
        LostCatalogue{"emptied", [](const QString& path, const QByteArray&) { writeAll(path, QByteArray()); }, 3},
        LostCatalogue{"removed", [](const QString& path, const QByteArray&) { ASSERT_TRUE(QFile::remove(path)); }, 3},
        // Five bytes into the second entry, after the count (4 bytes) and
        // the first ("Hall Motion": 1 + 11 + 8 bytes).
        LostCatalogue{"truncated_mid_entry",
                      [](const QString& path, const QByteArray& sound) { writeAll(path, sound.left(4 + 20 + 5)); }, 2}),
    [](const ::testing::TestParamInfo<LostCatalogue>& info) { return std::string(info.param.label); });

// A unit back from its files whose name a unit the catalogue still lists
// holds (names are told apart without regard to case) stays out of the name
// index, and the log says which unit holds the name.
TEST_F(StartupCacheTest, AUnitBackFromItsFilesWhoseNameIsHeldIsToldSo)
{
    const IndexSupport::UnitRef porch = makeUnit(QStringLiteral("Porch"), 102);
    ASSERT_TRUE(porch->MyXML->SaveToFile(*porch->DictionaryFile));
    // Cut short: it claims two entries and holds one, another unit by the
    // name of the first.
    MemoryBlock listing;
    {
        BinaryStream out(listing);
        out.WriteInt32(1);
        out.WritePString(QByteArrayLiteral("PORCH"));
        out.WriteDouble(104);
    }
    writeAll(path(UnitCatalogueFormat::kCatalogueFileName), listing.Bytes());
    LogCapture log;
    restart(false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unit \"Porch\" (unit 102) came back from its files; unit \"PORCH\" "
                                                "(104) holds that name, so this unit is found by its id alone")))
        << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(log.containsPart(QStringLiteral("1 unit that the unit index file lacked came back from its files")));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Porch")), catalogue.GetDatabaseByID(104));
    ASSERT_TRUE(catalogue.GetDatabaseByID(102));
    EXPECT_EQ(catalogue.GetDatabaseByID(102)->name, QStringLiteral("Porch"));
}

// A sound catalogue that lists fewer units than the folder holds files of
// is what a deletion killed between the catalogue's save and the removal
// of the files leaves: the unit stays deleted, and the folder is not read.
TEST_F(StartupCacheTest, ASoundCatalogueWithoutAUnitWhoseFilesRemainLeavesItOut)
{
    makeUnit(QStringLiteral("Hall"), 101);
    const QByteArray withoutPorch = catalogueBytes();
    makeUnit(QStringLiteral("Porch"), 102, {{3.1e9, -0.1}});
    writeAll(path(UnitCatalogueFormat::kCatalogueFileName), withoutPorch);
    LogCapture log;
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
    EXPECT_EQ(catalogue.GetDatabaseByID(102), nullptr);
    EXPECT_FALSE(log.containsPart(QStringLiteral("came back from")));
}

// A restored unit is bound to its files directly only when both are there
// (a link to a file counts as the file); otherwise its own loader binds it.
TEST_F(StartupCacheTest, ARestoredUnitWhoseDataFileIsGoneLoadsFromItsFiles)
{
    makeThreeUnits();
    const auto expected = truth();
    catalogue.CommitAllData();
    ASSERT_TRUE(QFile::rename(dataPath(101), path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), dataPath(101)));
    ASSERT_TRUE(QFile::remove(dataPath(102)));
    restart(false);

    auto linked = catalogue.GetDatabaseByID(101);
    EXPECT_EQ(summaryOf(*linked), expected.at(101));
    ASSERT_TRUE(linked->MyDataFolderitem);
    EXPECT_EQ(linked->MyDataFolderitem->NativePath(), dataPath(101));
    // The unit's own loader ran and made a new data file.
    auto gone = catalogue.GetDatabaseByID(102);
    EXPECT_TRUE(gone->Ready && gone->indexLoaded);
    EXPECT_TRUE(QFile::exists(dataPath(102)));
    ASSERT_TRUE(gone->MyDataFolderitem);
    EXPECT_EQ(gone->MyDataFolderitem->NativePath(), dataPath(102));
    EXPECT_EQ(summaryOf(*catalogue.GetDatabaseByID(103)), expected.at(103));
}

// Files changed behind the cache's back (damage, or a restore of older
// files) are told from their lengths and the data file's last record; such
// a unit is loaded from its files, and the next cache describes them.
TEST_F(StartupCacheTest, FilesThatDisagreeWithTheCacheAreLoadedFromThemAndTheNextCacheAgrees)
{
    const auto resize = [this](const QString& file, qint64 length) {
        QFile f(file);
        ASSERT_TRUE(f.resize(length));
    };
    const auto patch = [this](const QString& file, qint64 at, const QByteArray& bytes) {
        QByteArray data = readAll(file);
        data.replace(at, bytes.size(), bytes);
        writeAll(file, data);
    };
    const auto grow = [this](const QString& file, const QByteArray& bytes) { writeAll(file, readAll(file) + bytes); };
    const struct {
        const char* label;
        std::function<void()> damage;
        const char* logged;
        const char* validation = nullptr;  // what validation reports of the records
    } cases[] = {
        {"data cut to nothing", [&] { resize(dataPath(101), 0); }, "the data file holds 0 bytes"},
        {"data cut to 600 records", [&] { resize(dataPath(101), 600 * 16); }, "the data file holds 9600 bytes"},
        {"data cut inside a record", [&] { resize(dataPath(101), 600 * 16 + 7); }, "the data file holds 9607 bytes"},
        {"a record added", [&] { grow(dataPath(101), be64(3.5e9) + be64(7)); }, "the data file holds 19216 bytes"},
        {"the last record's date changed", [&] { patch(dataPath(101), 1199 * 16 + 7, QByteArray(1, '\x55')); },
         "the data file's last record is dated"},
        {"index cut to one date", [&] { resize(indexPath(101), 8); }, "the index file holds 8 bytes"},
        {"index emptied", [&] { resize(indexPath(101), 0); }, "the index file holds 0 bytes"},
        {"index grown", [&] { grow(indexPath(101), be64(3.9e9)); }, "the index file holds 32 bytes"},
        {"data cut and a record in it dated 0",
         [&] {
             resize(dataPath(101), 600 * 16);
             patch(dataPath(101), 300 * 16, be64(0));
         },
         "the data file holds 9600 bytes", "zero date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        startAfresh();
        makeThreeUnits();
        catalogue.CommitAllData();
        const QByteArray cache = readAll(cachePath());
        c.damage();
        // What the files alone give, from a copy: the load repairs them.
        const QByteArray data = readAll(dataPath(101));
        const QByteArray index = readAll(indexPath(101));
        QFile::remove(cachePath());
        const auto expected = truth();
        writeAll(dataPath(101), data);
        writeAll(indexPath(101), index);
        writeAll(cachePath(), cache);

        LogCapture log;
        restart(false);
        EXPECT_EQ(log.countPart(QStringLiteral("its startup cache entry is dropped and it is loaded from its files")),
                  1);
        EXPECT_TRUE(log.containsPart(QStringLiteral("unit \"Hall Motion\" (unit 101): ") + QLatin1String(c.logged)))
            << log.messages().join(QLatin1Char('\n')).toStdString();
        expectCatalogueHolds(expected);
        // The index file was made to agree with the records.
        EXPECT_EQ(readAll(indexPath(101)).size(), 8 * expected.at(101).index.size());
        EXPECT_EQ(log.containsPart(QStringLiteral("\"Hall Motion\" (unit 101) does not pass validation")),
                  c.validation != nullptr);
        if (c.validation) {
            EXPECT_TRUE(log.contains(QLatin1String(c.validation)));
        }

        // The cache of the next quit describes the files as they are now.
        LogCapture next;
        restart(true);
        EXPECT_FALSE(next.containsPart(QStringLiteral("its startup cache entry is dropped")));
        expectCatalogueHolds(expected);
    }
}

// A reap that removes every record keeps the newest one's date and value,
// so that older values stay refused; the start-up cache written at the quit
// says so, and the next start takes it as the program wrote it.
TEST_F(StartupCacheTest, AUnitReapedEmptyComesBackWithTheLastDateTheReapKept)
{
    makeUnit(QStringLiteral("Porch"), 102, ascending(600, 3.0e9, 60));
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(102);
    BackgroundProgress window;
    DateValue cutoff = DateValue::Now();  // later than every record
    unit->ReapDataThreaded(&cutoff, window);
    const Summary reaped = summaryOf(*unit);
    ASSERT_EQ(reaped.count, 0u);
    ASSERT_EQ(reaped.last, std::optional<double>(ascending(600, 3.0e9, 60).back().first));

    LogCapture log;
    restart(true);
    EXPECT_FALSE(log.containsPart(QStringLiteral("its startup cache entry is dropped")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.colours().contains(Globals::kError));
    const IndexSupport::UnitRef back = catalogue.GetDatabaseByID(102);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(summaryOf(*back), reaped);
    EXPECT_TRUE(readAll(dataPath(102)).isEmpty());
}

// Many units are checked; each result reaches its own unit.
TEST_F(StartupCacheTest, AmongManyUnitsOnlyThoseWhoseFilesDisagreeAreReloaded)
{
    constexpr int kUnits = 600;
    for (int id = 1; id <= kUnits; ++id) {
        writeUnitFiles(id, ascending(2, 3.0e9 + id, 60));
        catalogue.MakeNewDatabaseWithName(QStringLiteral("U") + QString::number(id), id);
    }
    catalogue.FlushPendingSaves();
    catalogue.CommitAllData();
    const std::set<int> damaged = {1, 2, 257, 388, 599, 600};
    for (const int id : damaged) {
        QFile f(dataPath(id));
        ASSERT_TRUE(f.resize(16));
    }
    LogCapture log;
    restart(false);
    EXPECT_EQ(log.countPart(QStringLiteral("its startup cache entry is dropped")), int(damaged.size()));
    for (int id = 1; id <= kUnits; ++id) {
        const auto unit = catalogue.GetDatabaseByID(id);
        ASSERT_NE(unit, nullptr) << id;
        EXPECT_EQ(unit->RecordCount, damaged.count(id) ? 1u : 2u) << id;
        EXPECT_EQ(log.containsPart(QStringLiteral("unit \"U%1\" (unit %1): the data file holds 16 bytes").arg(id)),
                  damaged.count(id) == 1)
            << id;
    }
}

// The load leaves the restored units' files alone. Whatever first asks the
// catalogue for a unit gets it checked against its files, so nothing reads,
// counts or appends on the cache's word alone: with the data file cut to 600
// records where the cache says 1,200, the next value lands after record 600
// and the index follows the records.
TEST_F(StartupCacheTest, ARestoredUnitIsCheckedWhenTheCatalogueFirstHandsItOut)
{
    using UnitRef = IndexSupport::UnitRef;
    const struct {
        const char* label;
        std::function<UnitRef()> firstUse;
    } uses[] = {
        {"by id", [this] { return catalogue.GetDatabaseByID(101); }},
        {"by name", [this] { return catalogue.GetDatabaseByName(QStringLiteral("Hall Motion")); }},
        {"by position", [this] { return catalogue.GetDatabaseByIndex(1); }},
        {"in a walk of the catalogue", [this] { return catalogue.gUnitIndexByID->entries().front().second; }},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.label);
        startAfresh();
        makeThreeUnits();
        catalogue.CommitAllData();
        {
            QFile data(dataPath(101));
            ASSERT_TRUE(data.resize(600 * 16));
        }
        const std::vector<Record> kept = recordsOnDisk(101);

        LogCapture log;
        restartUnchecked(false);
        EXPECT_EQ(catalogue.UncheckedUnitCount(), 3);
        EXPECT_FALSE(log.containsPart(QStringLiteral("its startup cache entry is dropped")));

        const UnitRef unit = use.firstUse();
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->UniqueID, 101);
        EXPECT_EQ(log.countPart(QStringLiteral("unit \"Hall Motion\" (unit 101): the data file holds 9600 bytes where "
                                               "the startup cache has 1200 records; its startup cache entry is "
                                               "dropped and it is loaded from its files")),
                  1)
            << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(unit->RecordCount, 600u);
        EXPECT_EQ(unit->IndexDate.size(), 2);
        ASSERT_TRUE(unit->LastRecordDate);
        EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), kept.back().first);

        const double next = kept.back().first + 30;
        unit->AppendDatapoint(next, 42, false);
        std::vector<Record> now = recordsOnDisk(101);
        ASSERT_EQ(now.size(), 601u);
        EXPECT_EQ(now.back(), Record(next, 42));
        now.pop_back();
        EXPECT_EQ(now, kept);
        EXPECT_EQ(indexOnDisk(101).size(), 2u);
        EXPECT_EQ(unit->Validate(), 0);
        // Checked once only.
        EXPECT_TRUE(catalogue.GetDatabaseByID(101) == unit);
        EXPECT_EQ(log.countPart(QStringLiteral("its startup cache entry is dropped")), 1);
    }
}

// Units nobody asks for are checked soon after the load by a sweep on the
// main thread, so damage is logged early and the next cache is sound.
TEST_F(StartupCacheTest, TheSweepAfterTheLoadChecksTheUnitsNobodyAskedFor)
{
    constexpr int kUnits = 300;
    for (int id = 1; id <= kUnits; ++id) {
        writeUnitFiles(id, ascending(2, 3.0e9 + id, 60));
        catalogue.MakeNewDatabaseWithName(QStringLiteral("U") + QString::number(id), id);
    }
    catalogue.FlushPendingSaves();
    catalogue.CommitAllData();
    const std::set<int> damaged = {1, 150, 300};
    for (const int id : damaged) {
        QFile f(dataPath(id));
        ASSERT_TRUE(f.resize(16));
    }
    LogCapture log;
    restartUnchecked(false);
    EXPECT_EQ(catalogue.UncheckedUnitCount(), kUnits);
    EXPECT_FALSE(log.containsPart(QStringLiteral("its startup cache entry is dropped")));

    ASSERT_TRUE(testsupport::waitUntil([this] { return catalogue.UncheckedUnitCount() == 0; }, 60000));
    EXPECT_EQ(log.countPart(QStringLiteral("its startup cache entry is dropped")), int(damaged.size()));
    for (int id = 1; id <= kUnits; ++id) {
        // As stored: handing the unit out would check it here.
        const IndexSupport::UnitRef unit = catalogue.gUnitIndexByID->storedValue(id);
        ASSERT_NE(unit, nullptr) << id;
        EXPECT_FALSE(unit->startupClaim.has_value()) << id;
        EXPECT_EQ(unit->RecordCount, damaged.count(id) ? 1u : 2u) << id;
    }
}

// A unit file that has not changed since the cache was written is taken on
// the cache's word; a cache whose time lies ahead of the clock (set back
// since, or the cache's bytes damaged) vouches for none, and the changed
// last record is found.
TEST_F(StartupCacheTest, ACacheWrittenAheadOfTheClockVouchesForNoFile)
{
    makeThreeUnits();
    QByteArray cache = committedCache();
    changeHallsLastRecordInPlace();
    qToBigEndian<qint64>(qint64(std::time(nullptr)) + 86'400, cache.data() + 1);
    writeAll(cachePath(), cache);
    LogCapture log;
    restart(false);
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("unit \"Hall Motion\" (unit 101): the data file's last record is dated")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.countPart(QStringLiteral("its startup cache entry is dropped")), 1);
}

// A settings file that is not a whole document is kept under a name of its
// own, never saved over; the unit goes on with the cache's copy of its
// settings, or with the defaults when there is none.
TEST_F(StartupCacheTest, ADamagedSettingsFileIsLoggedAndKeptAside)
{
    const QString settings = path(cDatabase::SettingsFileName(101));
    const struct {
        const char* label;
        std::function<QByteArray(const QByteArray&)> damage;
    } damages[] = {
        {"cut in half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
        {"emptied", [](const QByteArray&) { return QByteArray(); }},
        // Its length is the cache's: only its change after the cache tells.
        {"its mark overwritten", [](const QByteArray& b) { return QByteArray(4, 'x') + b.mid(4); }},
    };
    for (const bool withCache : {true, false}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(d.label) + (withCache ? ", with a cache" : ", without a cache"));
            startAfresh();
            makeThreeUnits();
            catalogue.CommitAllData();
            if (!withCache)
                QFile::remove(cachePath());
            const QByteArray damaged = d.damage(readAll(settings));
            writeAll(settings, damaged);

            LogCapture log;
            restart(false);
            EXPECT_EQ(log.countPart(QStringLiteral("Hall Motion: settings file \"unit 101.Bxml\" could not be read; "
                                                   "it was kept as \"unit 101.Bxml.damaged ")),
                      1)
                << log.messages().join(QLatin1Char('\n')).toStdString();
            const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("unit 101.Bxml.damaged *")});
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(readAll(path(kept.first())), damaged);
            const auto unit = catalogue.GetDatabaseByID(101);
            EXPECT_EQ(unit->RecordCount, 1200u);
            CXML onDisk;
            if (withCache) {
                EXPECT_TRUE(log.containsPart(QStringLiteral("the settings of the startup cache are used and saved")));
                EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays"), -1), 12);
                EXPECT_EQ(onDisk.loadFromFile(FolderItem(settings)), CXMLLoadResult::Read);
                EXPECT_EQ(onDisk.GetIntegerValue(QStringLiteral("ReapDays"), -1), 12);
            } else {
                EXPECT_TRUE(log.containsPart(QStringLiteral("the unit goes on with the default settings")));
                EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays"), -1), -1);
                EXPECT_FALSE(QFile::exists(settings));
            }
        }
    }
}

// A catalogue id that is not a whole number would spell the file names of
// the unit whose id it rounds to: two units on one set of files.
TEST_F(StartupCacheTest, ACatalogueEntryWhoseIdDoesNotNameItsFilesIsLeftOut)
{
    makeThreeUnits();
    const auto expected = truth();
    const QByteArray catalogueFile = catalogueBytes();
    const QByteArray porchId = be64(102);
    const qsizetype at = catalogueFile.indexOf(QByteArray(1, char(5)) + QByteArrayLiteral("Porch") + porchId);
    ASSERT_GT(at, 0);
    const qsizetype idAt = at + 6;
    QByteArray flipped = porchId;
    flipped[7] = char(flipped[7] ^ 0x01);  // a damaged last byte
    const struct {
        const char* label;
        QByteArray id;
    } cases[] = {
        {"a flipped byte", flipped},
        {"not a number", be64(std::numeric_limits<double>::quiet_NaN())},
        {"infinite", be64(std::numeric_limits<double>::infinity())},
    };
    for (const bool withCache : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (withCache ? ", with a cache" : ", without a cache"));
            restart(false);
            QByteArray damaged = catalogueFile;
            damaged.replace(idAt, 8, c.id);
            writeAll(path(UnitCatalogueFormat::kCatalogueFileName), damaged);
            if (withCache)
                catalogue.CommitAllData();
            else
                QFile::remove(cachePath());
            LogCapture log;
            restart(false);
            EXPECT_EQ(log.countPart(QStringLiteral("the unit index file names unit \"Porch\" with id ")), 1);
            EXPECT_TRUE(log.containsPart(QStringLiteral("which does not name its own files; the entry is left out")));
            const double id = qFromBigEndian<double>(c.id.constData());
            EXPECT_EQ(catalogue.GetDatabaseByID(id), nullptr);
            // The unit comes back under its own id, bound to its own files:
            // from the cache, or without one from its files in the folder.
            EXPECT_NE(catalogue.GetDatabaseByID(102), nullptr);
            EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
            QSet<QString> files;
            for (const auto& [unitId, unit] : catalogue.gUnitIndexByID->entries()) {
                ASSERT_TRUE(unit->MyDataFolderitem) << unitId;
                EXPECT_FALSE(files.contains(unit->MyDataFolderitem->NativePath())) << unitId;
                files.insert(unit->MyDataFolderitem->NativePath());
            }
            EXPECT_EQ(summaryOf(*catalogue.GetDatabaseByID(101)), expected.at(101));
            // The catalogue was saved without the entry.
            EXPECT_EQ(catalogueBytes().indexOf(c.id), -1);
            writeAll(path(UnitCatalogueFormat::kCatalogueFileName), catalogueFile);
        }
    }
}

// A catalogue filled with zeros (a crash before its blocks reached the
// disk) reads as one entry with no name and the id 0, which no unit has: a
// new unit asked for with it gets an id of its own. Such entries are left
// out, told in one line, and the file saved without them; a unit the cache
// knows comes back from it, and without a cache from its files in the
// folder. A cache record an earlier run wrote of such an
// entry is left out too, and the rest of the cache serves. (A unit with an
// empty name and id 0 was entered, saved and never told.)
TEST_F(StartupCacheTest, EntriesThatNameNoUnitAreLeftOutAndTold)
{
    makeThreeUnits();
    const QByteArray good = catalogueBytes();
    QByteArray withGhost = good;
    qToBigEndian<qint32>(3, withGhost.data());  // four entries
    withGhost += QByteArray(1, char(5)) + QByteArrayLiteral("Ghost") + be64(0);
    const struct {
        const char* what;
        QByteArray catalogueFile;
        int entries;
    } cases[] = {
        {"a file of 4,096 zero bytes", QByteArray(4096, '\0'), 1},
        {"an entry with the id 0 after three good ones", withGhost, 1},
    };
    for (const bool withCache : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withCache ? ", with a cache" : ", without a cache"));
            writeAll(path(UnitCatalogueFormat::kCatalogueFileName), good);
            restart(false);
            if (withCache)
                catalogue.CommitAllData();
            else
                QFile::remove(cachePath());
            writeAll(path(UnitCatalogueFormat::kCatalogueFileName), c.catalogueFile);
            LogCapture log;
            restart(false);
            EXPECT_EQ(log.countPart(QStringLiteral("the unit index file holds %1 entry with the id 0, which names no "
                                                   "unit (as in a file filled with zeros); left out, and the file is "
                                                   "saved without them")
                                        .arg(c.entries)),
                      1)
                << log.messages().join(u'\n').toStdString();
            EXPECT_EQ(catalogue.GetDatabaseByID(0), nullptr);
            EXPECT_EQ(catalogue.GetDatabaseByName(QString()), nullptr);
            EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
            for (const double id : {101.0, 102.0, 103.0})
                EXPECT_NE(catalogue.GetDatabaseByID(id), nullptr) << id;
            LogCapture again;
            restart(false);
            EXPECT_FALSE(again.containsPart(QStringLiteral("names no unit"))) << "saved without the entry";
            EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
        }
    }

    writeAll(path(UnitCatalogueFormat::kCatalogueFileName), good);
    restart(false);
    QByteArray cache = committedCache();
    // A copy of the first record under the id 0, framed as the cache frames.
    const qint64 first = UnitCatalogueFormat::kStartupCacheHeaderSize;
    const qint64 length = qFromBigEndian<quint32>(cache.constData() + first);
    QByteArray record = cache.mid(first + 8, length);
    record.replace(UnitCatalogueFormat::kRecordIdOffset, 8, be64(0));
    writeAll(cachePath(), cache + frame(record));
    LogCapture log;
    restartUnchecked(false);
    EXPECT_EQ(log.countPart(QStringLiteral("of the startup cache has the id 0, which names no unit; it is left out")),
              1)
        << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(log.containsPart(QStringLiteral("startup cache file is damaged")));
    EXPECT_EQ(catalogue.GetDatabaseByID(0), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
}

TEST_F(StartupCacheTest, AUnitMissingFromTheCacheLoadsFromItsFilesAfterTheWindowCloses)
{
    makeThreeUnits();
    const auto expected = truth();
    const QByteArray cache = committedCache();
    // Only the first unit's record.
    writeAll(cachePath(), cache.left(frameAt(cache, 1)));
    bool closed = false;
    bool loadedBeforeClose = true;
    FakeLoadingProgress window;
    window.onClose = [&] {
        closed = true;
        loadedBeforeClose = catalogue.GetDatabaseByID(102)->Ready;
    };
    restart(false, &window);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(loadedBeforeClose);
    expectCatalogueHolds(expected);
}

TEST_F(StartupCacheTest, TheCatalogueFileThatCannotBeOpenedLoadsNothing)
{
    QDir(dir.path()).mkdir(UnitCatalogueFormat::kCatalogueFileName);
    LogCapture log;
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 0);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to access the unit index file, no data was loaded.")));
}

struct ProgressCase {
    int units;
    bool withCache;
    std::vector<qint64> values;
};

class LoadingProgressTest : public StartupCacheTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(LoadingProgressTest, TheBarMovesEvery25Units)
{
    for (int i = 1; i <= GetParam().units; ++i)
        makeUnit(QStringLiteral("U%1").arg(i), i);
    if (GetParam().withCache)
        catalogue.CommitAllData();
    std::vector<qint64> values;
    qint64 maximum = -1;
    QString label;
    FakeLoadingProgress window;
    window.onValue = [&](qint64 v) { values.push_back(v); };
    window.onMaximum = [&](qint64 v) { maximum = v; };
    window.onLabel = [&](const QString& t) { label = t; };
    restart(false, &window);
    EXPECT_EQ(values, GetParam().values);
    EXPECT_EQ(maximum, GetParam().units);
    EXPECT_EQ(label, QStringLiteral("Loading %1 unit Databases").arg(GetParam().units));
}

INSTANTIATE_TEST_SUITE_P(Window, LoadingProgressTest,
                         ::testing::Values(ProgressCase{50, false, {25, 50}}, ProgressCase{49, false, {25}},
                                           ProgressCase{50, true, {25, 50}}, ProgressCase{24, true, {}}),
                         [](const auto& info) {
                             return std::to_string(info.param.units) +
                                    (info.param.withCache ? "_units_from_the_cache" : "_units_without_a_cache");
                         });

TEST_F(StartupCacheTest, TheCommitWaitsForWorkersThatRewriteUnits)
{
    makeThreeUnits();
    bool stopAsked = false;
    int polls = 0;
    catalogue.unitRewriters().push_back({[&] { stopAsked = true; }, [&] { return !stopAsked || ++polls < 3; }});
    catalogue.CommitAllData();
    EXPECT_TRUE(stopAsked);
    EXPECT_GE(polls, 3);
    EXPECT_TRUE(QFile::exists(cachePath()));
}

TEST_F(StartupCacheTest, AWorkerThatDoesNotStopLeavesNoCache)
{
    makeThreeUnits();
    writeAll(cachePath(), QByteArray(1, char(3)));
    catalogue.gRewriterStopWaitMs = 30;
    catalogue.unitRewriters().push_back({[] {}, [] { return true; }});
    LogCapture log;
    catalogue.CommitAllData();
    EXPECT_FALSE(QFile::exists(cachePath()));
    EXPECT_TRUE(log.containsPart(QStringLiteral("startup cache not written")));
}

TEST_F(StartupCacheTest, AFailedCommitRaisesItsStepAndLeavesNoCacheToTrust)
{
    const struct {
        const char* name;
        bool previousCache;
        std::function<void()> fault;
        const char* raised;
    } cases[] = {
        {"flush to disk refused", false,
         [this] {
             fileLayer.sync = [](const QString& path) {
                 return path.endsWith(UnitCatalogueFormat::kStartupCacheTempName.suffix) ? EIO : 0;
             };
         },
         "IndexSupport.CommitAllData: cannot flush \""},
        // The previous cache describes the files of an earlier quit.
        {"exchange refused: the previous cache goes", true,
         [this] { fileLayer.exchange = [](const QString&, const QString&) { return EIO; }; },
         "IndexSupport.CommitAllData: cannot replace \""},
        // The new cache took the name, but a crash may bring the previous
        // one back.
        {"folder flush refused: the new cache goes as well", true,
         [this] { fileLayer.sync = FakeFileLayer::FailSyncOf(QFileInfo(cachePath()).absolutePath()); },
         "IndexSupport.CommitAllData: cannot flush the folder of \""},
    };
    makeThreeUnits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cachePath());
        if (c.previousCache)
            writeAll(cachePath(), QByteArray(1, char(3)));
        c.fault();
        try {
            catalogue.CommitAllData();
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.raised, 0), 0u) << e.what();
        }
        fileLayer.exchange = nullptr;
        fileLayer.sync = nullptr;
        EXPECT_FALSE(QFile::exists(cachePath()));
        for (const QString& f : folderFiles())
            EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();
    }
}

TEST_F(StartupCacheTest, AUnitsAppendedValuesAreInTheCacheOfTheQuit)
{
    makeThreeUnits();
    truth();
    catalogue.GetDatabaseByID(103)->AppendDatapoint(3.2e9, 4.25, false);
    const Summary live = summaryOf(*catalogue.GetDatabaseByID(103));
    restart(true);
    EXPECT_EQ(summaryOf(*catalogue.GetDatabaseByID(103)), live);
    EXPECT_EQ(catalogue.GetDatabaseByID(103)->CurrentValue(), 4.25);
}

// The change time the file system gave `file`.
timespec changeTimeOf(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_ctim;
}
bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
// Rewrites `file` in place until the file system stamps it later than `t`
// (a tick of up to 2 s) and the coarse clock has passed `t` too, so that
// what is written next in its folder has a later change time, and a time
// read from the clock is later. Returns the change time it reached.
timespec rewriteUntilChangedAfter(const QString& file, const QByteArray& bytes, const timespec& t)
{
    timespec changed{};
    timespec now{};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writeAll(file, bytes);
        changed = changeTimeOf(file);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (!before(t, changed) || !before(t, now));
    return changed;
}

// A change made after the cache was written is found however coarse the
// file system's change times are: the cache's time is a change time of the
// same file system, and a change in the same tick counts as later. With a
// 1 s tick (ext4 with 128-byte inodes, HFS+), a change in the cache's
// second used to seem older than a time read from the clock; the change is
// made early in a second so that it falls in the cache's.
TEST_F(StartupCacheTest, AChangeInTheTickOfTheCachesTimeIsFound)
{
    for (const qint64 granule : {qint64(0), qint64(1'000'000'000)}) {
        SCOPED_TRACE(granule);
        startAfresh();
        makeThreeUnits();
        catalogue.gChangeTimeGranuleNs = granule;
        timespec now{};
        do {
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
        } while (now.tv_nsec > 200'000'000);
        const QByteArray cache = committedCache();
        changeHallsLastRecordInPlace();
        const QString settingsFile = path(cDatabase::SettingsFileName(101));
        writeAll(settingsFile, readAll(settingsFile).left(readAll(settingsFile).size() / 2));
        writeAll(cachePath(), cache);
        LogCapture log;
        restart(false);
        EXPECT_TRUE(
            log.containsPart(QStringLiteral("unit \"Hall Motion\" (unit 101): the data file's last record is dated")))
            << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.containsPart(QStringLiteral("settings file \"unit 101.Bxml\" could not be read")))
            << "the settings file cut in half was not looked at";
        // The next cache describes the files as they are now.
        LogCapture next;
        restart(true);
        EXPECT_FALSE(next.containsPart(QStringLiteral("its startup cache entry is dropped")));
        EXPECT_EQ(catalogue.GetDatabaseByID(101)->LastRecordDate->TotalSeconds(),
                  qFromBigEndian<double>(readAll(dataPath(101)).constData() + 1199 * 16));
    }
}

// Where a program can set a file's change time (FAT and exFAT take it from
// the modification time, a FUSE daemon reports its own) or another machine's
// clock stamps it (NFS, SMB), the cache's time vouches for no file: every
// restored unit gets the whole check. The data file's last record is
// changed before the cache is written, as a change whose time was set back
// would seem; on ext4 its file is taken on the cache's word.
TEST_F(StartupCacheTest, OnFileSystemsWithForeignChangeTimesEveryFileIsChecked)
{
    const struct {
        const char* label;
        qint64 type;
        bool checked;
    } cases[] = {
        {"vfat", 0x4d44, true},     {"exFAT", 0x2011BAB0, true}, {"FUSE", 0x65735546, true}, {"NFS", 0x6969, true},
        {"CIFS", 0xFF534D42, true}, {"SMB2", 0xFE534D42, true},  {"type unknown", -1, true}, {"ext4", 0xEF53, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        startAfresh();
        makeThreeUnits();
        catalogue.gFileSystemType = [&c](const QByteArray&) { return c.type; };
        changeHallsLastRecordInPlace();
        rewriteUntilChangedAfter(path(QStringLiteral("clock")), "x", changeTimeOf(dataPath(101)));
        QFile::remove(path(QStringLiteral("clock")));
        catalogue.CommitAllData();
        LogCapture log;
        restart(false);
        EXPECT_EQ(
            log.containsPart(QStringLiteral("unit \"Hall Motion\" (unit 101): the data file's last record is dated")),
            c.checked)
            << log.messages().join(QLatin1Char('\n')).toStdString();
    }
    catalogue.gFileSystemType = nullptr;
}

// A settings file whose length is not the cache's is read again even where
// its change time is older than the cache: the length tells a file cut or
// replaced that the change times cannot.
TEST_F(StartupCacheTest, ASettingsFileOfAnotherLengthThanTheCachesIsReadAgain)
{
    makeThreeUnits();
    const QString settingsFile = path(cDatabase::SettingsFileName(101));
    writeAll(settingsFile, readAll(settingsFile).left(readAll(settingsFile).size() / 2));
    rewriteUntilChangedAfter(path(QStringLiteral("clock")), "x", changeTimeOf(settingsFile));
    QFile::remove(path(QStringLiteral("clock")));
    catalogue.CommitAllData();
    LogCapture log;
    restart(false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("settings file \"unit 101.Bxml\" could not be read")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

// Writing the cache, and putting it in its place, changed the folder after
// the cache's time. A folder that last changed before that time tells of a
// clock set back since and caught up again, with files made or removed
// meanwhile: the unit files changed then would seem older than the cache,
// so it vouches for none.
TEST_F(StartupCacheTest, ACacheTimeLaterThanTheFoldersLastChangeVouchesForNoFile)
{
    makeThreeUnits();
    QByteArray cache = committedCache();
    changeHallsLastRecordInPlace();
    const timespec folderChanged = changeTimeOf(dir.path());
    const timespec dataChanged = changeTimeOf(dataPath(101));
    // The cache rewritten in place, the folder untouched, until its time
    // can be one that the folder's and the data file's precede.
    const timespec stamp =
        rewriteUntilChangedAfter(cachePath(), cache, before(folderChanged, dataChanged) ? dataChanged : folderChanged);
    qToBigEndian<qint64>(qint64(stamp.tv_sec), cache.data() + 1);
    qToBigEndian<quint32>(quint32(stamp.tv_nsec), cache.data() + 9);
    writeAll(cachePath(), cache);
    ASSERT_FALSE(before(folderChanged, changeTimeOf(dir.path())) || before(changeTimeOf(dir.path()), folderChanged));
    LogCapture log;
    restart(false);
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("unit \"Hall Motion\" (unit 101): the data file's last record is dated")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// A unit whose data file cannot be opened at the start (something else has
// its name): the load logs it once and goes on with the others, and the quit
// writes no record of it. Loaded at the quit instead, its record held the
// dates of nothing loaded beside the count of the file, and the next start
// dropped it.
TEST_F(StartupCacheTest, AUnitThatCannotBeLoadedIsLoggedTheOthersLoadAndTheQuitWritesNothingOfIt)
{
    makeThreeUnits();
    const auto expected = truth();
    const QByteArray porch = readAll(dataPath(102));
    ASSERT_TRUE(QFile::remove(dataPath(102)));
    ASSERT_TRUE(QDir().mkdir(dataPath(102)));
    LogCapture log;
    EXPECT_NO_THROW(restart(false));
    EXPECT_EQ(log.countPart(QStringLiteral("error loading unit database: Porch")), 1)
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(catalogue.GetDatabaseByID(101)->Ready);
    EXPECT_TRUE(catalogue.GetDatabaseByID(103)->Ready);
    EXPECT_FALSE(catalogue.GetDatabaseByID(102)->Ready);

    ASSERT_TRUE(QDir().rmdir(dataPath(102)));
    writeAll(dataPath(102), porch);
    log.clear();
    restart(true);
    EXPECT_TRUE(log.containsPart(QStringLiteral("valid startup cache file found")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("its startup cache entry is dropped")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    expectCatalogueHolds(expected);
}

// A load that raised before it read the catalogue's units: a catalogue file
// saved from what it left (a unit the host made meanwhile) would list that
// unit alone, and the quit's cache would stand for the whole home.
TEST_F(StartupCacheTest, ALoadThatRaisedWritesNeitherTheCatalogueNorTheCache)
{
    makeThreeUnits();
    catalogue.FlushPendingSaves();
    const QByteArray listed = readAll(path(UnitCatalogueFormat::kCatalogueFileName));
    FakeLoadingProgress window;
    window.onMaximum = [](qint64) { throw RuntimeException("the loading window could not be shown"); };
    EXPECT_THROW(restart(false, &window), RuntimeException);
    catalogue.MakeNewDatabaseWithName(QStringLiteral("Attic"), 104);
    catalogue.FlushPendingSaves();
    LogCapture log;
    catalogue.CommitAllData();
    EXPECT_EQ(readAll(path(UnitCatalogueFormat::kCatalogueFileName)), listed);
    EXPECT_FALSE(QFileInfo::exists(cachePath()));
    EXPECT_TRUE(log.containsPart(QStringLiteral("neither the unit index file nor the startup cache is written")));

    // The next start lists the home's units; the host's next report of the
    // new one finds its files.
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
}

}  // namespace
