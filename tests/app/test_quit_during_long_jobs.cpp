// The whole program asked to quit by a signal while "Rebuild All Indexes"
// runs: the job keeps the event loop, which serves the quit, waiting, so it
// stops between two units; the quit that follows is the orderly one, and
// the indexes it did not reach are rebuilt when their units next load.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "platform/QuitSignals.h"
#include "platform/cApplication.h"
#include "store/UnitEvents.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/QuitPath.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"
#include "ui/menus/MenuBar1.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace testsupport;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(QuitDuringLongJobs, ASignalDuringRebuildAllIndexesStopsItBetweenUnitsAndTheQuitIsOrderly)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    const QString database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    constexpr int kUnits = 40;
    constexpr int kSignalAfter = 5;
    const auto unitPath = [&](const QString& name) { return database + QLatin1Char('/') + name; };
    const auto indexPath = [&](int id) { return unitPath(cDatabase::IndexFileName(id)); };
    std::vector<QByteArray> goodIndex(kUnits + 1);
    {
        IndexSupport maker;
        useEmptyDatabaseIn(maker, database);
        for (int id = 1; id <= kUnits; ++id) {
            const std::vector<storetest::Record> records = storetest::ascending(1600, 3.0e9 + id, 60);
            goodIndex[id] = storetest::encodeIndex(storetest::indexFor(records));
            storetest::writeAll(unitPath(cDatabase::DataFileName(id)), storetest::encodeRecords(records));
            storetest::writeAll(indexPath(id), goodIndex[id]);
            maker.MakeNewDatabaseWithName(QStringLiteral("Unit ") + QString::number(id), id);
        }
        maker.FlushPendingSaves();
    }

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);
    auto quitSignals = CompositionRoot::InstallQuitSignals();
    ASSERT_TRUE(quitSignals->Installed());
    // Every index file damaged after the load, as the user who asks for the
    // rebuild has found them: each the job reaches is made whole again.
    for (int id = 1; id <= kUnits; ++id)
        ASSERT_TRUE(QFile::resize(indexPath(id), 0));

    LogCapture log;
    int rebuilt = 0;
    QObject::connect(&program->catalogue.events(), &UnitEvents::recordsChanged, [&](double, quint32) {
        if (++rebuilt == kSignalAfter)
            std::raise(SIGTERM);
    });
    const bool ended = runProgramLoop([&] { program->bar.dispatch(QStringLiteral("RebuildItem")); }, 60000);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(cApplication::Quitting());
    // What main does after the loop.
    EXPECT_NO_THROW(app.Event_Close());
    program.reset();
    quitSignals.reset();
    // A served quit leaves the quit signals ignored, as the program's end
    // wants; this process goes on (and its children would inherit that).
    for (const int number : QuitSignals::kSignals)
        std::signal(number, SIG_DFL);

    EXPECT_EQ(rebuilt, kSignalAfter);
    EXPECT_TRUE(log.containsPart(QStringLiteral("rebuilding indexes stopped for the quit after 5 of 40 databases")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("finished rebuilding all indexes...")));
    EXPECT_EQ(log.countPart(QStringLiteral("quit asked by signal 15")), 1);
    // Stopped between units: each index is whole or untouched, none half made.
    int whole = 0;
    for (int id = 1; id <= kUnits; ++id) {
        const QByteArray bytes = fileBytes(indexPath(id));
        EXPECT_TRUE(bytes.isEmpty() || bytes == goodIndex[id]) << "unit " << id << ": " << bytes.size() << " bytes";
        whole += bytes == goodIndex[id] ? 1 : 0;
    }
    EXPECT_EQ(whole, kSignalAfter);
    for (const QString& f : QDir(database).entryList(QDir::Files))
        EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();

    // The next start loads from the start-up cache the quit wrote; every
    // unit whose index file disagrees with it is loaded from its files, and
    // its index rebuilt.
    IndexSupport next;
    useEmptyDatabaseIn(next, database);
    LogCapture nextLog;
    next.LoadDatabase();
    EXPECT_TRUE(nextLog.containsPart(QStringLiteral("valid startup cache file found")));
    next.CheckRestoredUnits();
    ASSERT_EQ(next.GetDatabaseCount(), kUnits);
    for (int id = 1; id <= kUnits; ++id) {
        EXPECT_EQ(fileBytes(indexPath(id)), goodIndex[id]) << "unit " << id;
        EXPECT_EQ(next.GetDatabaseByID(id)->RecordCount, 1600u) << "unit " << id;
    }
    endQuit();
}

}  // namespace
