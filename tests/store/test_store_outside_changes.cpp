// A unit's files changed by a crash or by another program, before the start
// or under the running program: records no clock gave at the end of a data
// file, an index file cut, emptied, written over, renamed over or removed,
// a data file replaced while closed by one of the same length, the
// database folder removed. None may leave a record out of order or lose a
// later value, and each is told once for the home.

#include "FakeStoreLinks.h"
#include "StoreTestSupport.h"

#include "store/UnitFileFormat.h"
#include "store/UnitQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace storetest;

namespace {

void appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray record(double date, double value)
{
    return encodeRecords({{date, value}});
}

class OutsideChangeTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        catalogue.ResetCatalogue();
    }
    // Each case is the home's first change: told in full.
    void newEpisode() { catalogue.fileChanges() = UnitsRepeatReport(cDatabase::fileChangeTexts()); }
    // A unit loaded from the files in the folder and entered in the catalogue.
    std::shared_ptr<cDatabase> addUnitFromFolder(double id)
    {
        std::shared_ptr<cDatabase> unit(loadUnit(id).release());
        unit->catalogue = catalogue.handle();
        catalogue.gUnitIndexByID->insert(id, unit);
        return unit;
    }
    QStringList keptTails(double id) const
    {
        return QDir(dir.path()).entryList({cDatabase::DataFileName(id) + QStringLiteral(".tail *")}, QDir::Files);
    }
};

// What a power loss leaves (the length on disk, zeros in it) and noise
// another program adds, at the start or while the unit runs: the bytes are
// kept beside the unit's files, told once, and the values that follow go
// after the last record of the unit's own.
TEST_F(OutsideChangeTest, RecordsNoClockGaveAtTheEndAreKeptAsideAndLaterValuesGoAfterTheLastGoodOne)
{
    const QByteArray zeros(32, '\0');
    const QByteArray noise = record(1.0e15, 5) + record(2.0e15, -1) + QByteArray("\x13\x37\x42\x42\x07", 5);
    const struct {
        const char* what;
        enum { BeforeStart, FilesOpen, FilesClosed } when;
        QByteArray junk;
    } cases[] = {
        {"32 zero bytes before the start", decltype(cases[0].when)::BeforeStart, zeros},
        {"noise dated millions of years ahead before the start", decltype(cases[0].when)::BeforeStart, noise},
        {"37 bytes of noise with the files open", decltype(cases[0].when)::FilesOpen, noise},
        {"37 bytes of noise with the files closed", decltype(cases[0].when)::FilesClosed, noise},
        {"32 zero bytes with the files open", decltype(cases[0].when)::FilesOpen, zeros},
        {"a record dated before the last, with the files open", decltype(cases[0].when)::FilesOpen,
         record(3.0e9 - 5000, 9)},
    };
    double id = 5100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        id += 1;
        newEpisode();
        std::vector<Record> expected = ascending(700);
        std::shared_ptr<cDatabase> unit;
        LogCapture log;
        if (c.when == decltype(c.when)::BeforeStart) {
            writeUnitFiles(id, expected);
            appendBytes(dataPath(id), c.junk);
            unit = addUnitFromFolder(id);
            EXPECT_EQ(unit->RecordCount, expected.size());
            EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), expected.back().first);
            EXPECT_EQ(UnitQueries::mostRecent(*unit, 1, 0).valueCache, std::vector<double>{expected.back().second});
        } else {
            unit = addUnit(id, QStringLiteral("Lamp"), expected);
            expected.emplace_back(expected.back().first + 60, 1);
            unit->AppendDatapoint(expected.back().first, 1, false);
            if (c.when == decltype(c.when)::FilesClosed)
                unit->CloseFiles();
            appendBytes(dataPath(id), c.junk);
        }
        for (int i = 1; i <= 3; ++i) {
            expected.emplace_back(expected.back().first + 60, 10 + i);
            unit->AppendDatapoint(expected.back().first, expected.back().second, false);
        }
        EXPECT_EQ(recordsOnDisk(id), expected);
        EXPECT_EQ(unit->RecordCount, expected.size());
        EXPECT_EQ(indexOnDisk(id), indexFor(expected));
        EXPECT_EQ(unit->Validate(), 0);
        const QStringList tails = keptTails(id);
        ASSERT_EQ(tails.size(), 1) << log.messages().join('\n').toStdString();
        EXPECT_EQ(readAll(path(tails.front())), c.junk);
        EXPECT_EQ(log.countPart(QStringLiteral("that cannot be the unit's")), 1)
            << log.messages().join('\n').toStdString();
        unit->CloseFiles();
    }
}

// Records of a plausible history are not junk: out of order ones are the
// rebuild's, and a history all dated past the limit is this machine's clock
// put back, not records ahead.
TEST_F(OutsideChangeTest, AHistoryOfReadingsIsNotSetAside)
{
    const struct {
        const char* what;
        std::vector<Record> records;
    } cases[] = {
        {"out of order", {{3.0e9, 1}, {3.0e9 + 60, 2}, {3.0e9 - 60, 3}}},
        {"every record past the future-date limit", ascending(40, 9.0e9)},
        // This machine's clock put back more than the limit: a daily unit's
        // last months lie past it, one day after another.
        {"a daily history running on past the limit",
         ascending(400, UnitFileFormat::LatestPlausibleDate() - 100 * 86400.0, 86400)},
    };
    double id = 5200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        id += 1;
        writeUnitFiles(id, c.records);
        LogCapture log;
        auto unit = loadUnit(id);
        EXPECT_EQ(unit->RecordCount, c.records.size());
        EXPECT_EQ(recordsOnDisk(id), c.records);
        EXPECT_TRUE(keptTails(id).isEmpty());
        EXPECT_EQ(log.countPart(QStringLiteral("that cannot be the unit's")), 0);
    }
}

// The index file changed by another program, with the unit's files open or
// closed, then 501 values (a node to write): the index on disk describes the
// data file again, and the change is told once.
TEST_F(OutsideChangeTest, AnIndexFileChangedByAnotherProgramIsRebuiltAndTold)
{
    const std::vector<Record> records = ascending(1200);
    const QByteArray wrong = encodeIndex({1.0, 2.0, 3.0});
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"cut to 8 bytes", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 8)); }},
        {"emptied", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); }},
        {"zero-filled", [](const QString& p) { writeAll(p, QByteArray(readAll(p).size(), '\0')); }},
        {"renamed over",
         [&](const QString& p) {
             writeAll(p + QStringLiteral(".new"), wrong);
             ASSERT_EQ(std::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(),
                                   QFile::encodeName(p).constData()),
                       0);
         }},
        {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }},
    };
    double id = 5300;
    for (const auto& c : cases) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (open ? ", files open" : ", files closed"));
            id += 1;
            newEpisode();
            std::vector<Record> expected = records;
            auto unit = addUnit(id, QStringLiteral("Lamp"), expected);
            expected.emplace_back(expected.back().first + 60, 1);
            unit->AppendDatapoint(expected.back().first, 1, false);
            if (!open)
                unit->CloseFiles();
            c.change(indexPath(id));
            LogCapture log;
            for (int i = 0; i < 501; ++i) {
                expected.emplace_back(expected.back().first + 60, i);
                unit->AppendDatapoint(expected.back().first, i, false);
            }
            EXPECT_EQ(recordsOnDisk(id), expected);
            EXPECT_EQ(indexOnDisk(id), indexFor(expected));
            EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), indexFor(expected));
            EXPECT_EQ(log.countPart(QStringLiteral("by another program and no longer holds the unit's")), 1)
                << log.messages().join('\n').toStdString();
            unit->CloseFiles();
        }
    }
}

// A data file replaced while the unit held it closed by one of the same
// length whose records are later, or by a longer backup of earlier records:
// noticed at the next open, so the values that follow go after its last
// record, in order, and nothing of it is taken for junk.
TEST_F(OutsideChangeTest, ADataFileReplacedWhileClosedIsFollowed)
{
    const std::vector<Record> records = ascending(600);
    const struct {
        const char* what;
        std::vector<Record> replacement;
        bool renamed;
    } cases[] = {
        {"same length, later dates, renamed over", ascending(600, 3.0e9 + 86400), true},
        {"same length, later dates, written over in place", ascending(600, 3.0e9 + 86400), false},
        {"a longer backup of earlier dates, renamed over", ascending(900, 3.0e9 - 86400, 30), true},
    };
    double id = 5400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        id += 1;
        newEpisode();
        auto unit = addUnit(id, QStringLiteral("Lamp"), records);
        unit->CloseFiles();
        if (c.renamed) {
            writeAll(dataPath(id) + QStringLiteral(".new"), encodeRecords(c.replacement));
            ASSERT_EQ(std::rename(QFile::encodeName(dataPath(id) + QStringLiteral(".new")).constData(),
                                  QFile::encodeName(dataPath(id)).constData()),
                      0);
        } else {
            writeAll(dataPath(id), encodeRecords(c.replacement));
        }
        writeAll(indexPath(id), encodeIndex(indexFor(c.replacement)));
        LogCapture log;
        std::vector<Record> expected = c.replacement;
        const double after = std::max(c.replacement.back().first, records.back().first);
        for (int i = 1; i <= 3; ++i) {
            expected.emplace_back(after + 60 * i, i);
            unit->AppendDatapoint(expected.back().first, i, false);
        }
        EXPECT_EQ(recordsOnDisk(id), expected);
        EXPECT_EQ(indexOnDisk(id), indexFor(expected));
        EXPECT_EQ(unit->Validate(), 0);
        EXPECT_TRUE(keptTails(id).isEmpty());
        EXPECT_EQ(log.countPart(QStringLiteral("was replaced by another program while the unit held it closed")), 1)
            << log.messages().join('\n').toStdString();
        unit->CloseFiles();
    }
}

// The database folder removed under the running program, its units' files
// open or closed: told once, the folder and the catalogue are written again,
// and every value after the removal is stored.
TEST_F(OutsideChangeTest, TheDatabaseFolderRemovedIsMadeAgainAndNoLaterValueIsLost)
{
    constexpr int kUnits = 6;
    std::vector<std::shared_ptr<cDatabase>> units;
    for (int i = 0; i < kUnits; ++i) {
        units.push_back(addUnit(5500 + i, QStringLiteral("Unit %1").arg(i), ascending(30)));
        units.back()->AppendDatapoint(ascending(31).back().first, 1, false);
        if (i % 2 == 1)
            units.back()->CloseFiles();  // half of them held closed
    }
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    LogCapture log;
    const double from = 3.1e9;
    for (int round = 0; round < 3; ++round)
        for (const auto& unit : units)
            unit->AppendDatapoint(from + 60 * round, round, false);
    for (const auto& unit : units) {
        SCOPED_TRACE(unit->name.toStdString());
        EXPECT_EQ(recordsOnDisk(unit->UniqueID), (std::vector<Record>{{from, 0}, {from + 60, 1}, {from + 120, 2}}));
        EXPECT_EQ(indexOnDisk(unit->UniqueID), std::vector<double>{from});
        EXPECT_EQ(UnitQueries::mostRecent(*unit, 5, 0).valueCache, (std::vector<double>{0, 1, 2}));
        unit->CloseFiles();
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Unit Index.Vemoi"))));
    EXPECT_EQ(log.countPart(QStringLiteral("was removed while Vemo ran")), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.countPart(QStringLiteral("by another program")), 0) << log.messages().join('\n').toStdString();
}

// A database folder gone with the folder that held it (a disk unplugged,
// its mount point removed): not made anew elsewhere, told once, and nothing
// else is written; the values wait for the disk.
TEST_F(OutsideChangeTest, AFolderGoneWithItsParentIsNotMadeAgain)
{
    const QString parent = dir.path() + QStringLiteral("/disk");
    const QString folder = parent + QStringLiteral("/Vemo");
    ASSERT_TRUE(QDir().mkpath(folder));
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.ResetCatalogue();
    std::shared_ptr<cDatabase> unit(new cDatabase);
    unit->UniqueID = 5700;
    unit->name = QStringLiteral("Attic");
    unit->catalogue = catalogue.handle();
    writeAll(folder + QLatin1Char('/') + cDatabase::DataFileName(5700), encodeRecords(ascending(10)));
    writeAll(folder + QLatin1Char('/') + cDatabase::IndexFileName(5700), encodeIndex(indexFor(ascending(10))));
    unit->loadFromFolder(catalogue.state().gDatabaseFolder);
    catalogue.gUnitIndexByID->insert(5700, unit);
    unit->AppendDatapoint(ascending(11).back().first, 1, false);
    ASSERT_TRUE(QDir(parent).removeRecursively());
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        unit->AppendDatapoint(3.1e9 + 60 * i, i, false);
    EXPECT_FALSE(QFileInfo::exists(parent));
    EXPECT_EQ(log.countPart(QStringLiteral("is gone with its disk")), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.countPart(QStringLiteral("was removed while Vemo ran")), 0);
    unit->CloseFiles();
}

// A backup put back over every unit's data file: one line for the home, not
// one a unit.
TEST_F(OutsideChangeTest, ManyFilesReplacedAtOnceAreToldOnceForTheHome)
{
    std::vector<std::shared_ptr<cDatabase>> units;
    for (int i = 0; i < 50; ++i) {
        units.push_back(addUnit(5600 + i, QStringLiteral("Unit %1").arg(i), ascending(20)));
        units.back()->AppendDatapoint(ascending(21).back().first, 1, false);
    }
    for (const auto& unit : units) {
        const QString p = dataPath(unit->UniqueID);
        writeAll(p + QStringLiteral(".new"), encodeRecords(ascending(10)));
        ASSERT_EQ(std::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(), QFile::encodeName(p).constData()),
                  0);
    }
    LogCapture log;
    for (const auto& unit : units)
        unit->AppendDatapoint(3.1e9, 2, false);
    EXPECT_EQ(log.countPart(QStringLiteral("by another program")), 1) << log.messages().join('\n').toStdString();
    for (const auto& unit : units) {
        EXPECT_EQ(recordsOnDisk(unit->UniqueID).size(), 11u);
        unit->CloseFiles();
    }
}

}  // namespace
