// The whole program asked to quit by a signal while a host streams unit
// changes to it: the quit is the orderly one (goodbye, commit, start-up
// cache), however the signal is repeated.

#include "tests/store/test_catalogue_support.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ProgramKillRun.h"

#include "core/CXML.h"
#include "store/UnitCatalogueFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <map>

namespace {

using namespace cattest;

#ifdef VEMO_PROGRAM

class QuitSignal : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(home.isValid());
    }

    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        StoreTest::TearDown();
    }

    // Starts the program with its folders in `home`, pointed at `host`.
    void startChild(const FakeHost& host)
    {
        database = programkill::StartProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port());
        ASSERT_FALSE(database.isEmpty());
    }

    // Every unit of the child's folder as a new start loads it.
    std::map<double, Summary> loadUnits()
    {
        catalogue.cache().ClearDiskCache(nullptr);
        catalogue.gUnitIndexByID.reset();
        catalogue.gUnitIndexByName.reset();
        catalogue.state().gDatabaseFolder = FolderItem(database);
        catalogue.LoadDatabase();
        std::map<double, Summary> out;
        for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i) {
            auto unit = catalogue.GetDatabaseByIndex(i);
            out[unit->UniqueID] = summaryOf(*unit);
        }
        return out;
    }

    QTemporaryDir home;
    QString database;
    QProcess child;
};

QString activityAt(int second)
{
    return QDateTime(QDate(2024, 5, 6), QTime(10, 0)).addSecs(second).toString(QStringLiteral("M/d/yyyy H:mm:ss"));
}

TEST_F(QuitSignal, EachQuitSignalCommitsEverythingAndLeavesACacheThatMatchesTheFiles)
{
    const struct {
        const char* name;
        int first;
        int second;  // sent during the quit; 0 for none
    } cases[] = {
        {"SIGTERM", SIGTERM, 0},
        {"SIGINT, then SIGTERM during the quit", SIGINT, SIGTERM},
        {"SIGHUP twice", SIGHUP, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath(QStringLiteral("data/Vemo"))).removeRecursively();
        FakeHost host;
        host.units = {{11, QStringLiteral("Hall"), 0.0, activityAt(0)},
                      {12, QStringLiteral("Porch"), 0.0, activityAt(0)},
                      {13, QStringLiteral("Garage"), 0.0, activityAt(0)}};
        startChild(host);
        ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 30000));

        // The host streams changes; the signal comes in the middle of them.
        int second = 1;
        const auto stream = [&](int lists) {
            for (int i = 0; i < lists && child.state() == QProcess::Running; ++i, ++second) {
                for (FakeHost::Unit& u : host.units) {
                    u.value = double(second % 17) + u.id;
                    u.lastActivity = activityAt(second);
                }
                host.SendUnitList(host.units);
                spinEventLoop(2);
            }
        };
        stream(150);
        // Taken once: a child that has already ended reports 0, and kill(0)
        // would signal this test's whole process group.
        const pid_t pid = pid_t(child.processId());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.first), 0);
        stream(3);
        if (c.second != 0 && child.state() != QProcess::NotRunning)
            ::kill(pid, c.second);
        stream(20);
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);

        ASSERT_TRUE(QFile::exists(database + QLatin1Char('/') + UnitCatalogueFormat::kStartupCacheFileName));
        LogCapture cached;
        const auto fromCache = loadUnits();
        EXPECT_TRUE(cached.containsPart(QStringLiteral("valid startup cache file found, fast loading 3 unit database "
                                                       "records.")));
        const auto fromFiles = loadUnits();
        ASSERT_EQ(fromCache.size(), 3u);
        EXPECT_EQ(fromCache, fromFiles);
        for (const auto& [id, summary] : fromFiles)
            EXPECT_GT(summary.count, 10u) << id;
        for (const QString& f : QDir(database).entryList(QDir::Files))
            EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();
    }
}

// The one-time validation of an older database runs at start-up with its
// progress window open; a quit asked then ends the program in order: the
// validation stops at its next safe point and the commit writes the cache.
TEST_F(QuitSignal, AQuitWhileTheStartUpValidationRunsEndsTheProgramInOrder)
{
    const QString folder = home.filePath(QStringLiteral("data/Vemo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    useEmptyDatabaseIn(catalogue, folder);
    constexpr int kUnits = 200;
    for (int i = 1; i <= kUnits; ++i) {
        const std::vector<Record> records = ascending(4000, 3.0e9 + i, 60);
        writeAll(folder + QLatin1Char('/') + cDatabase::DataFileName(i), encodeRecords(records));
        writeAll(folder + QLatin1Char('/') + cDatabase::IndexFileName(i), encodeIndex(indexFor(records)));
        catalogue.MakeNewDatabaseWithName(QStringLiteral("Unit ") + QString::number(i), i);
    }
    catalogue.FlushPendingSaves();
    useEmptyDatabaseIn(catalogue, dir.path());

    FakeHost host;
    host.units = {{1, QStringLiteral("Unit 1"), 0.0, activityAt(0)}};
    database = programkill::StartProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port(), false, 1);
    ASSERT_EQ(database, folder);
    // Start-up has ended once the unit list is asked for; the validation
    // runs on from there.
    ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 60000));
    const pid_t pid = pid_t(child.processId());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000))
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QStringList lines = host.LogLines();
    EXPECT_TRUE(lines.filter(QStringLiteral("Beginning database validation and repair due to database version change"))
                    .size() == 1);
    EXPECT_EQ(lines.filter(QStringLiteral("quit asked by signal 15")).size(), 1);

    ASSERT_TRUE(QFile::exists(database + QLatin1Char('/') + UnitCatalogueFormat::kStartupCacheFileName));
    const auto fromCache = loadUnits();
    const auto fromFiles = loadUnits();
    ASSERT_EQ(fromCache.size(), size_t(kUnits));
    EXPECT_EQ(fromCache, fromFiles);
}

#else
TEST(QuitSignal, NeedsTheProgram)
{
    GTEST_SKIP() << "the Vemo program is not built";
}
#endif

}  // namespace
