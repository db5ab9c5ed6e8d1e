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

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

TEST(QuitOnFailingDisk, EveryShutDownStepRunsAndTheRedrawThreadsAreStopped)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    host.units = {{11, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")},
                  {12, QStringLiteral("Porch"), 2.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_TRUE(QDir().mkpath(home.database()));
    {
        CXML preferences;
        preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        preferences.SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
        ASSERT_TRUE(preferences.SaveToFile(FolderItem(home.database() + QStringLiteral("/Preferences"))));
    }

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

}  // namespace
