// The program quit while its database folder cannot be written (a disk gone
// read-only or full): the shut-down runs every step, writes what it still
// can and leaves no redraw thread running into the program's end.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/CXML.h"
#include "graphs/cRedrawThread.h"
#include "store/UnitCatalogueFormat.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using namespace testsupport;

// A database folder whose preferences name the host.
void prepareDatabase(const TemporaryHome& home, const FakeHost& host)
{
    ASSERT_TRUE(QDir().mkpath(home.database()));
    CXML preferences;
    preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    preferences.SetIntegervalue(QStringLiteral("QSPort"), host.Port());
    preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
    ASSERT_TRUE(preferences.SaveToFile(FolderItem(home.database() + QStringLiteral("/Preferences"))));
}

TEST(QuitOnFailingDisk, EveryShutDownStepRunsAndTheRedrawThreadsAreStopped)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    host.units = {{11, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")},
                  {12, QStringLiteral("Porch"), 2.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_NO_FATAL_FAILURE(prepareDatabase(home, host));

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    LogCapture log;
    App& app = *program->app;
    app.Event_Open();
    ASSERT_TRUE(waitUntil([&] { return program->catalogue.GetDatabaseCount() == 2; }, 30000));
    ASSERT_EQ(program->graphs.gRedrawThreads.size(), 3u);
    for (const auto& thread : program->graphs.gRedrawThreads)
        ASSERT_NE(thread->State(), cThread::ThreadState::NotRunning);

    // The disk refuses every write from now on; the preferences, which the
    // system's own file layer writes, still reach their file.
    services.files.writeError = [](const QString&) { return EROFS; };
    app.state.PrefRoot->SetStringValue(QStringLiteral("written at quit"), QStringLiteral("yes"));
    log.clear();

    EXPECT_NO_THROW(app.Event_Close());

    for (const auto& thread : program->graphs.gRedrawThreads)
        EXPECT_EQ(thread->State(), cThread::ThreadState::NotRunning);
    CXML written;
    written.loadFromFile(FolderItem(home.database() + QStringLiteral("/Preferences")));
    EXPECT_EQ(written.GetStringValue(QStringLiteral("written at quit")), QStringLiteral("yes"));
    EXPECT_FALSE(QFile::exists(home.database() + QLatin1Char('/') + UnitCatalogueFormat::kStartupCacheFileName));
    EXPECT_EQ(log.countPart(QStringLiteral("shut-down: ")), 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("shut-down: committing the unit data failed")));

    // What main does after the shut-down: the program goes.
    program.reset();
}

// The names and ids a catalogue file lists.
std::map<double, QString> listedInCatalogue(const QString& path)
{
    QFile file(path);
    std::map<double, QString> listed;
    if (!file.open(QIODevice::ReadOnly))
        return listed;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 4; at < bytes.size();) {
        const int length = quint8(bytes.at(at));
        const QString name = QString::fromUtf8(bytes.constData() + at + 1, length);
        at += 1 + length;
        listed[qFromBigEndian<double>(bytes.constData() + at)] = name;
        at += 8;
    }
    return listed;
}

// The host reports a new unit while the disk is full: the catalogue's save
// fails. Space returns and the program quits: the catalogue must list the
// unit the start-up cache holds, so that the next start knows its name
// without the host.
TEST(QuitOnFailingDisk, AUnitMadeWhileTheDiskIsFullIsListedAfterSpaceReturnsAndTheQuit)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    host.units = {{11, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")},
                  {12, QStringLiteral("Porch"), 2.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_NO_FATAL_FAILURE(prepareDatabase(home, host));
    const QString catalogueFile = home.database() + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName;
    {
        FakeServices services;
        auto program = CompositionRoot::InstallSubsystems(services.services);
        LogCapture log;
        App& app = *program->app;
        app.Event_Open();
        ASSERT_TRUE(waitUntil([&] { return program->catalogue.GetDatabaseCount() == 2; }, 30000));

        services.files.writeError = [](const QString&) { return ENOSPC; };
        host.units.push_back({6001, QStringLiteral("Garage"), 3.0, QStringLiteral("5/6/2024 10:05:00")});
        host.SendUnitList(host.units);
        ASSERT_TRUE(
            waitUntil([&] { return log.containsPart(QStringLiteral("unable to write the unit index file")); }, 30000));
        EXPECT_EQ(listedInCatalogue(catalogueFile).count(6001), 0u);

        services.files.writeError = nullptr;
        app.Event_Close();
        program.reset();
    }
    const std::map<double, QString> listed = listedInCatalogue(catalogueFile);
    EXPECT_EQ(listed,
              (std::map<double, QString>{
                  {11, QStringLiteral("Hall")}, {12, QStringLiteral("Porch")}, {6001, QStringLiteral("Garage")}}));

    // The next start, before the host says anything.
    host.answerUnitRequests = false;
    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    LogCapture log;
    program->app->Event_Open();
    ASSERT_TRUE(waitUntil([&] { return log.containsPart(QStringLiteral("valid startup cache file found")); }, 30000));
    EXPECT_FALSE(log.containsPart(QStringLiteral("recovering unit")));
    ASSERT_NE(program->catalogue.GetDatabaseByID(6001), nullptr);
    EXPECT_EQ(program->catalogue.GetDatabaseByID(6001)->name, QStringLiteral("Garage"));
    program->app->Event_Close();
    program.reset();
}

}  // namespace
