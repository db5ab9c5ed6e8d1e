// The Database menu's runs reaching the store's maintenance work once the
// program has put them in: each item is enabled while its work may start,
// and choosing it does the work on the folder's files.

#include "tests/store/StoreTestSupport.h"
#include "tests/ui/MenuTestSupport.h"

#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "hostlink/QuenstarLink.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"
#include "ui/maintenance/BackgroundProgressWindow.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/maintenance/RebuildProgressWindow.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/MenuWorkLinks.h"
#include "ui/unitlist/UnitListStartup.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace storetest;

namespace {

class MenuWiringTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        useEmptyDatabaseIn(catalogue, dir.path());
        AppMenuCommands::Install(bar, catalogue, prompts, &threads.verifyRun());
        MenuWorkLinks::Install(bar, graphModel, threads, &windows.rebuild);
    }
    void TearDown() override
    {
        waitUntil([this] { return !threads.AnyRunning(); }, 20000);
        // A progress window stays up for seconds after its work ended and
        // refuses a close from outside: deleted here, before the test's end,
        // whether it has closed itself yet or not, so none outlives the
        // application object (a window left then is a leak report).
        spinEventLoop(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<BackgroundProgressWindow*>(w))
                delete w;
        MenuTest::TearDown();
    }

    QString path(double id, bool index) const
    {
        return dir.filePath(index ? cDatabase::IndexFileName(id) : cDatabase::DataFileName(id));
    }
    // A unit written with these records and entered in the catalogue, as the
    // start-up load enters it.
    std::shared_ptr<cDatabase> addUnit(double id, const QString& name, const std::vector<Record>& records)
    {
        writeAll(path(id, false), encodeRecords(records));
        writeAll(path(id, true), encodeIndex(indexFor(records)));
        auto unit = std::make_shared<cDatabase>();
        unit->UniqueID = id;
        unit->name = name;
        unit->loadFromFolder(catalogue.state().gDatabaseFolder);
        catalogue.gUnitIndexByID->insert(id, unit);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(name), unit);
        return unit;
    }
    // The maintenance threads have ended and their lines reached the log.
    bool ended()
    {
        const bool done = waitUntil([this] { return !threads.AnyRunning(); }, 20000);
        spinEventLoop(20);
        return done;
    }

    QTemporaryDir dir;
    GraphingModule graphModel{{.catalogue = &catalogue}};
    MaintenanceWindows::Windows windows;
    // A waiting run looks again soon.
    MaintenanceThreads threads{catalogue, 20, &windows.progress, &prompts};
};

// Midnight of today, in the store's seconds.
double todayMidnight()
{
    DateValue d = DateValue::Now();
    d.setHour(0);
    d.setMinute(0);
    d.setSecond(0);
    return d.TotalSeconds();
}

}  // namespace

TEST_F(MenuWiringTest, TheDatabaseRunsAreEnabledOnceTheirWorkIsInTheProgram)
{
    bar.DebugMenuItem().setVisible(true);
    bar.enablingPass();
    for (const char* name : {"ReapNowMenu", "RebuildItem", "RebuildData", "FileRepair", "DebugRebuildThreads"})
        EXPECT_TRUE(bar.item(name).enabled()) << name;
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap old database records now");
    // The windows' own commands are not this wiring's.
    for (const char* name : {"NewGraphMenuitem", "FileNewGauge", "PreferencesMenuitem"})
        EXPECT_FALSE(bar.item(name).enabled()) << name;
}

TEST_F(MenuWiringTest, ReapNowRemovesOldRecordsAndRefusesASecondRunMeanwhile)
{
    // One record an hour over the last ten days; the unit keeps one day.
    std::vector<Record> records;
    for (double t = todayMidnight() - 10 * 86400; t < todayMidnight() + 3600; t += 3600)
        records.emplace_back(t, 1);
    auto unit = addUnit(1, QStringLiteral("Porch"), records);
    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 1);

    ASSERT_TRUE(bar.dispatch("ReapNowMenu"));
    ASSERT_TRUE(threads.gReapThread);
    bar.enablingPass();
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "(database reap already running)");
    EXPECT_FALSE(bar.item("ReapNowMenu").enabled());
    EXPECT_TRUE(bar.dispatch("ReapNowMenu"));
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, "A background reap process is already running");

    ASSERT_TRUE(ended());
    EXPECT_EQ(decodeRecords(readAll(path(1, false))).size(), 24u + 1) << "yesterday and today's midnight kept";
    EXPECT_EQ(graphModel.state.LastReapDay, 0) << "the daily reap still follows the next change of day";
    bar.enablingPass();
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap old database records now");
    EXPECT_TRUE(bar.item("ReapNowMenu").enabled());
}

TEST_F(MenuWiringTest, RebuildAllDataAndScanAndRepairStartOneAllUnitsRunEach)
{
    const std::vector<Record> records = ascending(1200);
    addUnit(1, QStringLiteral("Porch"), records);

    struct Case {
        const char* item;
        bool verifies;
    };
    for (const Case& c : {Case{"RebuildData", false}, Case{"FileRepair", true}}) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(bar.dispatch(c.item));
        ASSERT_TRUE(threads.gVerifyAndRebuildThread);
        EXPECT_EQ(threads.gVerifyAndRebuildThread->doVerify, c.verifies);
        const auto running = threads.gVerifyAndRebuildThread;
        // A second choice leaves the running one alone.
        prompts.asked.clear();
        log.lines.clear();
        ASSERT_TRUE(bar.dispatch(c.item));
        EXPECT_EQ(threads.gVerifyAndRebuildThread, running);
        if (c.verifies)
            EXPECT_TRUE(log.contains("in ValidateAndRebuild database but a validate and rebuild process seems to be "
                                     "already running."));
        else
            EXPECT_EQ(prompts.asked.back().text, "it seems a verify or rebuild thread is already running.");
        ASSERT_TRUE(ended());
        EXPECT_FALSE(threads.gVerifyAndRebuildThread);
        EXPECT_EQ(decodeRecords(readAll(path(1, false))), records) << "nothing lost";
        EXPECT_EQ(decodeIndex(readAll(path(1, true))), indexFor(records));
    }
}

TEST_F(MenuWiringTest, RebuildAllIndexesMakesEveryIndexAgainWithItsWindowOpenMeanwhile)
{
    const std::vector<Record> porch = ascending(1200);
    const std::vector<Record> deck = ascending(30, 3.1e9);
    addUnit(1, QStringLiteral("Porch"), porch);
    addUnit(2, QStringLiteral("Deck"), deck);
    writeAll(path(1, true), encodeIndex({1, 2}));
    writeAll(path(2, true), QByteArray());

    ASSERT_TRUE(bar.dispatch("RebuildItem"));
    EXPECT_EQ(decodeIndex(readAll(path(1, true))), indexFor(porch));
    EXPECT_EQ(decodeIndex(readAll(path(2, true))), indexFor(deck));
    EXPECT_TRUE(log.contains("Rebuilding indexes on 2 databases..."));
    EXPECT_TRUE(log.contains("finished rebuilding all indexes..."));
    spinEventLoop(10);
    EXPECT_FALSE(windows.rebuild.isOpen());
}

TEST_F(MenuWiringTest, TheUnitListsCommandsComeWithTheUnitList)
{
    const QuenstarLink link{catalogue};
    UnitListStartup::Install(bar, catalogue, nullptr, link, prompts);
    bar.enablingPass();
    EXPECT_TRUE(bar.item("ListWindowMenuitem").enabled());
    ASSERT_TRUE(bar.dispatch("ListWindowMenuitem"));
    ASSERT_TRUE(bar.gDatabaseListWindow);
    EXPECT_TRUE(bar.gDatabaseListWindow->isVisible());

    // Before the host's unit list has arrived every unit is still unmarked,
    // so none of them counts as dropped yet.
    addUnit(1, QStringLiteral("Porch"), ascending(3))->isInQuenstar = false;
    ASSERT_FALSE(link.UnitListArrivedOnThisConnection());
    bar.enablingPass();
    EXPECT_FALSE(bar.item("DatabaseManageUnitsNoLongerinQuenstar").enabled());
    EXPECT_TRUE(bar.links.showOrphanedUnits);
}
