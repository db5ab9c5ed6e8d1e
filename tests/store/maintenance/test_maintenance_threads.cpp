// The reap thread, the verify-and-rebuild thread and the timers that start
// them: one run of each kind at a time, never waiting on each other for
// ever, every unit handled or its failure logged, and the window always
// told that the job is done.

#include "MaintenanceTestSupport.h"

#include "core/App.h"
#include "core/LogPrompts.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "platform/MainThread.h"
#include "platform/cThread.h"
#include "store/AppleScriptSupport.h"
#include "store/maintenance/MaintenanceStartup.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/UnitRewriteLock.h"
#include "store/maintenance/cReapThread.h"
#include "store/maintenance/cReapTimer.h"
#include "store/maintenance/cScanTimer.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"
#include "tests/store/FakeStoreLinks.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace maintenancetest;
using testsupport::ReadOnlyVolume;

namespace {

class ThreadTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        catalogue.ResetCatalogue();
    }
    void TearDown() override
    {
        // The threads end before the catalogue and the folder go.
        threads.Reset();
        MaintenanceTest::TearDown();
    }
    // A unit whose records span the last ten days, one an hour.
    std::shared_ptr<cDatabase> addDays(double id, const QString& name, qint64 reapDays)
    {
        std::vector<Record> records;
        for (double t = todayMidnight() - 10 * 86400; t < todayMidnight() + 3600; t += 3600)
            records.emplace_back(t, 1);
        auto unit = addUnit(id, name, records);
        unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), reapDays);
        return unit;
    }
    // The threads have ended and their log lines have reached the log.
    bool ended()
    {
        const bool done = waitUntil([this] { return !threads.AnyRunning(); }, 20000);
        spinEventLoop(20);
        return done;
    }
    // A waiting run looks again soon.
    MaintenanceThreads threads{catalogue, 20};
};

TEST_F(ThreadTest, ReapThreadReapsEveryUnitByItsOwnRetention)
{
    addDays(1, QStringLiteral("A"), 1);
    addDays(2, QStringLiteral("B"), -1);
    addDays(3, QStringLiteral("C"), 0);
    ASSERT_TRUE(threads.StartReap());
    EXPECT_FALSE(threads.StartReap()) << "one reap at a time";
    const std::shared_ptr<BackgroundProgress> window = threads.gReapThread->progress();
    EXPECT_EQ(window->title, cReapThread::kTitle);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(threads.gReapThread);
    EXPECT_TRUE(window->done);
    EXPECT_EQ(window->displayMessage, QStringLiteral("Database Reap Complete."));
    EXPECT_EQ(window->progressMax, 3);
    EXPECT_EQ(window->progressValue, 3);
    EXPECT_EQ(recordsOnDisk(1).size(), 24u + 1);  // yesterday and today's midnight
    EXPECT_EQ(recordsOnDisk(2).size(), 241u);
    EXPECT_EQ(recordsOnDisk(3).size(), 1u);
    EXPECT_EQ(log->countPart(QStringLiteral(" were reaped from the Vemo data for unit ")), 2);
}

// "Reap Old Records Now" while a reap runs is told through the prompts the
// threads were handed; with none, it goes to the log.
TEST_F(ThreadTest, ARefusedRunIsToldThroughTheHandedPromptsElseLogged)
{
    addDays(1, QStringLiteral("A"), 1);
    const QString busy = QStringLiteral("A background reap process is already running");
    {
        FakePrompts prompts;
        MaintenanceThreads asking{catalogue, 20, nullptr, &prompts};
        ASSERT_TRUE(asking.StartReap());
        asking.ReapNow();
        EXPECT_EQ(prompts.messages, QStringList{busy});
        ASSERT_TRUE(waitUntil([&] { return !asking.AnyRunning(); }, 20000));
    }
    ASSERT_TRUE(threads.StartReap());
    log->clear();
    threads.ReapNow();
    EXPECT_EQ(log->countPart(busy), 1);
    ASSERT_TRUE(ended());
}

TEST_F(ThreadTest, CancelStopsTheReapBeforeTheNextUnit)
{
    addDays(1, QStringLiteral("A"), 0);
    addDays(2, QStringLiteral("B"), 0);
    ASSERT_TRUE(threads.StartReap());
    const std::shared_ptr<BackgroundProgress> window = threads.gReapThread->progress();
    window->doCancel = true;  // before the thread has run at all
    ASSERT_TRUE(ended());
    EXPECT_TRUE(window->done);
    EXPECT_FALSE(threads.gReapThread);
    EXPECT_TRUE(log->contains(QStringLiteral("user cancelled database reap process")));
    EXPECT_EQ(recordsOnDisk(1).size(), 241u) << "no unit reaped";
}

// The threads hold a reference to the object that started them: it stops
// them and waits for them before it goes.
TEST_F(ThreadTest, TheThreadsEndBeforeTheObjectThatStartedThemGoes)
{
    addDays(1, QStringLiteral("A"), 0);
    addDays(2, QStringLiteral("B"), 0);
    std::shared_ptr<cThread> reap;
    {
        MaintenanceThreads own(catalogue, 20);
        ASSERT_TRUE(own.StartReap());
        reap = own.gReapThread;
    }
    EXPECT_EQ(reap->State(), cThread::ThreadState::NotRunning);
    EXPECT_FALSE(threads.gReapThread) << "another object's runs are its own";
    spinEventLoop(20);
    EXPECT_TRUE(log->contains(QStringLiteral("user cancelled database reap process")));
    EXPECT_EQ(recordsOnDisk(1).size(), 241u) << "no unit reaped";
}

TEST_F(ThreadTest, AFailingUnitIsLoggedAndTheOthersAreHandled)
{
    addDays(1, QStringLiteral("A"), 0);
    auto broken = addDays(2, QStringLiteral("B"), 0);
    addDays(3, QStringLiteral("C"), 0);
    broken->MyDataFolderitem = std::make_shared<FolderItem>(path(QStringLiteral("no such folder/unit 2.Vemod")));
    for (const bool reap : {true, false}) {
        log->clear();
        ASSERT_TRUE(reap ? threads.StartReap() : threads.StartVerifyAndRebuild(false));
        ASSERT_TRUE(ended());
        EXPECT_EQ(log->countPart(
                      reap ? QStringLiteral("there was an error reaping the database for unit \"B\"")
                           : QStringLiteral("there was an error verifying and rebuilding the data for unit \"B\"")),
                  1);
        EXPECT_EQ(recordsOnDisk(3).size(), 1u);
    }
    spinEventLoop(30);
    EXPECT_FALSE(broken->disableFileWrites()) << "writes resume after a failed job";
}

// The jobs over a home whose volume the kernel remounted read-only (after a
// disk error): the units that would be rewritten are passed over, which is
// told once for the run with how many and why, where each unit's failed
// rewrite logged three lines of its own at every midnight; nothing changes
// on the disk.
TEST_F(ThreadTest, AHomeThatCannotBeWrittenIsPassedOverAndToldOnceForTheRun)
{
    constexpr int kReaped = 5;
    ReadOnlyVolume volume(dir.path(), [&] {
        for (int i = 1; i <= kReaped; ++i)
            addDays(i, QStringLiteral("Unit %1").arg(i), 1);
        std::vector<Record> disordered = ascending(1200, 3e9);
        std::swap(disordered[10], disordered[11]);
        addUnit(kReaped + 1, QStringLiteral("Damaged"), disordered);
    });
    if (!volume.readOnly())
        GTEST_SKIP() << "this machine cannot mount a read-only tmpfs (mounting needs root)";
    const QByteArray damaged = readAll(dataPath(kReaped + 1));
    struct Job {
        const char* name;
        std::function<bool()> start;
        // The run's one line: its start, and how many units it passed over.
        const char* told;
    };
    const Job jobs[] = {
        {"reap", [&] { return threads.StartReap(); },
         "the reap passed over 5 units whose files cannot be written (Read-only file system, "},
        {"rebuild", [&] { return threads.StartVerifyAndRebuild(false); },
         "the data rebuild passed over 6 units whose files cannot be written (Read-only file system, "},
        {"verify", [&] { return threads.StartVerifyAndRebuild(true); },
         "the verify and rebuild passed over 1 unit whose files cannot be written (Read-only file system, "},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        log->clear();
        ASSERT_TRUE(job.start());
        ASSERT_TRUE(ended());
        const QString all = log->messages().join(QLatin1Char('\n'));
        EXPECT_EQ(log->countPart(QLatin1String(job.told)), 1) << all.toStdString();
        EXPECT_FALSE(log->containsPart(QStringLiteral("there was an error"))) << all.toStdString();
        EXPECT_FALSE(log->containsPart(QStringLiteral("error while swapping"))) << all.toStdString();
        for (int i = 1; i <= kReaped; ++i)
            EXPECT_EQ(recordsOnDisk(i).size(), 241u) << i;
        EXPECT_EQ(readAll(dataPath(kReaped + 1)), damaged);
    }
}

// Whether a unit is passed over, asked of the system for this process as it
// is now: a process running as root that set aside its power to write
// anything must pass over what it can no longer write, where asking for the
// real user (root) would answer that anything can be written.
TEST_F(ThreadTest, AUnitIsPassedOverWhenItsFilesOrItsFolderRefuseThisProcess)
{
    enum class Refusing { Nothing, Files, Folder };
    const struct {
        const char* what;
        Refusing refusing;
        int refused;
    } cases[] = {
        {"files and folder writable", Refusing::Nothing, 0},
        {"files opened for reading only", Refusing::Files, EACCES},
        {"folder refusing new files", Refusing::Folder, EACCES},
    };
    double id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeUnitFiles(++id, ascending(10, 3e9));
        std::optional<testsupport::ReadOnlyFiles> files;
        std::optional<testsupport::ReadOnlyFolder> folder;
        if (c.refusing == Refusing::Files) {
            files.emplace(QStringList{dataPath(id), indexPath(id)});
            ASSERT_TRUE(files->RefuseWriting());
        }
        const std::unique_ptr<cDatabase> unit = loadUnit(id);
        ASSERT_EQ(unit->writesRefused(), c.refusing == Refusing::Files);
        if (c.refusing == Refusing::Folder) {
            folder.emplace(dir.path());
            ASSERT_TRUE(folder->RefusesNewFiles());
        }
        EXPECT_EQ(UnitDataRewrite::RewriteRefused(*unit), c.refused);
        unit->CloseFiles();
    }
}

TEST_F(ThreadTest, VerifyRunRepairsWhatValidationFinds)
{
    auto sound = addUnit(1, QStringLiteral("Sound"), ascending(1200, 3e9));
    std::vector<Record> disordered = ascending(1200, 3e9);
    std::swap(disordered[10], disordered[11]);
    auto damaged = addUnit(2, QStringLiteral("Damaged"), disordered);
    auto badIndex = addUnit(3, QStringLiteral("Index"), ascending(1200, 3e9));
    badIndex->IndexDate[1] += 1;
    std::optional<bool> completed;
    IndexSupport::ValidateAndRebuild(&threads.verifyRun(), [&](bool c) { completed = c; });
    ASSERT_TRUE(threads.verifyRun().active());
    IndexSupport::ValidateAndRebuild(&threads.verifyRun());  // a second request only shows the window
    EXPECT_TRUE(log->contains(QStringLiteral(
        "in ValidateAndRebuild database but a validate and rebuild process seems to be already running.")));
    const std::shared_ptr<BackgroundProgress> window = threads.gVerifyAndRebuildThread->progress();
    ASSERT_TRUE(ended());
    EXPECT_EQ(completed, std::optional<bool>(true));
    EXPECT_FALSE(threads.gVerifyAndRebuildThread);
    EXPECT_EQ(window->displayMessage, QStringLiteral("Database Verify and Rebuild complete"));
    EXPECT_EQ(recordsOnDisk(2), ascending(1200, 3e9));
    EXPECT_EQ(std::vector<double>(badIndex->IndexDate.begin(), badIndex->IndexDate.end()),
              indexFor(ascending(1200, 3e9)));
    EXPECT_TRUE(log->contains(QStringLiteral("ERROR found in database \"Damaged\" it will be rebuilt")));
    EXPECT_TRUE(log->contains(QStringLiteral("Index is invalid in database \"Index\" it will be rebuilt")));
    EXPECT_FALSE(log->containsPart(QStringLiteral("\"Sound\"")));
}

// A unit whose repair fails (the disk fills while its rebuild writes) keeps
// the run from counting as complete, so that the start-up conversion waiting
// on it runs again at the next start instead of leaving the fault for good.
TEST_F(ThreadTest, ARunInWhichARepairFailsIsNotComplete)
{
    addUnit(1, QStringLiteral("Sound"), ascending(1200, 3e9));
    std::vector<Record> disordered = ascending(5000, 3e9);
    std::swap(disordered[10], disordered[11]);
    addUnit(2, QStringLiteral("Damaged"), disordered);
    const QByteArray before = readAll(dataPath(2));
    std::optional<bool> completed;
    bool done = false;
    {
        // The rewrite can grow its file to half the data only.
        const testsupport::FileSizeLimit limit{rlim_t(before.size() / 2)};
        IndexSupport::ValidateAndRebuild(&threads.verifyRun(), [&](bool c) { completed = c; });
        done = ended();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_EQ(readAll(dataPath(2)), before);
    EXPECT_EQ(log->countPart(QStringLiteral("there was an error verifying and rebuilding the data for unit "
                                            "\"Damaged\"")),
              1);

    // With room again, the next run repairs the unit and is complete.
    completed.reset();
    IndexSupport::ValidateAndRebuild(&threads.verifyRun(), [&](bool c) { completed = c; });
    ASSERT_TRUE(ended());
    EXPECT_EQ(completed, std::optional<bool>(true));
    EXPECT_EQ(recordsOnDisk(2), ascending(5000, 3e9));
}

// "Rebuild All Data" in the program's own event loop, where the main thread
// gets one delivery each time a worker hands the baton on: what the run
// posts there (its log lines, its timers) must reach it as the run goes, a
// unit's lines before the next unit is done and a long run of repeated
// dates' lines while their unit is still rebuilt, not all at the end.
TEST_F(ThreadTest, RebuildAllDataLetsTheMainThreadDeliverAsItGoes)
{
    constexpr int kUnits = 30;
    const QString repeatedName = QStringLiteral("Unit 12");
    std::vector<Record> repeated;  // 200 dates, each twice
    for (const Record& r : ascending(200, 3e9)) {
        repeated.push_back(r);
        repeated.push_back(r);
    }
    for (int k = 1; k <= kUnits; ++k) {
        const QString name = QStringLiteral("Unit %1").arg(k);
        addUnit(k, name, name == repeatedName ? repeated : ascending(50, 3e9));
    }
    QHash<QString, qint64> position;
    for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i)
        position.insert(catalogue.GetDatabaseByIndex(i)->name, i);
    ASSERT_TRUE(threads.StartVerifyAndRebuild(false));
    const std::shared_ptr<BackgroundProgress> window = threads.gVerifyAndRebuildThread->progress();
    // Each line, with the number of units the run had finished when the
    // line reached the main thread.
    std::vector<std::pair<QString, qint64>> arrived;
    log->onLine = [&](const QString& line) { arrived.emplace_back(line, window->progressValue); };
    ASSERT_TRUE(waitInProgramLoopUntil([&] { return !threads.AnyRunning(); }));
    spinEventLoop(20);
    log->onLine = nullptr;

    int completions = 0;
    std::optional<qint64> firstRepeat;
    for (const auto& [line, finished] : arrived) {
        if (line.startsWith(QStringLiteral("database rebuild for \""))) {
            ++completions;
            const QString name = line.section(QLatin1Char('"'), 1, 1);
            EXPECT_LE(finished, position.value(name))
                << line.toStdString() << " reached the main thread only after " << finished << " units";
        } else if (line == QStringLiteral("duplicate date removed from file") && !firstRepeat) {
            firstRepeat = finished;
        }
    }
    EXPECT_EQ(completions, kUnits);
    EXPECT_EQ(log->countPart(QStringLiteral("duplicate date removed from file")), 200);
    ASSERT_TRUE(firstRepeat);
    EXPECT_LT(*firstRepeat, position.value(repeatedName)) << "the repeated dates' lines came only after their unit";
    EXPECT_EQ(recordsOnDisk(12), ascending(200, 3e9));
}

// A rebuilt file's sync that takes long (a busy or failing disk) does not
// hold up the main thread: the run waits for the disk without the baton.
TEST_F(ThreadTest, TheMainThreadRunsWhileARebuiltFileGoesToDisk)
{
    auto unit = addUnit(1, QStringLiteral("A"), ascending(50, 3e9));
    std::atomic<int> fileSyncs{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> ranDuringSync{false};
    fileLayer.sync = [&](const QString& path) {
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("working_"))) {
            ++fileSyncs;
            CallOnMainThread([&ran] { ran = true; });
            // The disk keeps the run waiting until the main thread has run
            // the call; a run that holds the baton meanwhile would keep it
            // waiting for ever, so it gives up after a while.
            for (int i = 0; i < 10000 && !ran; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ranDuringSync = ran.load();
        }
        return 0;
    };
    threads.StartOneUnitRebuild(unit);
    ASSERT_TRUE(waitInProgramLoopUntil([&] { return !threads.AnyRunning(); }));
    EXPECT_EQ(fileSyncs, 1);
    EXPECT_TRUE(ranDuringSync) << "the main thread waited for the sync";
    EXPECT_EQ(recordsOnDisk(1), ascending(50, 3e9));
}

TEST_F(ThreadTest, OneUnitRebuildLeavesTheRegisteredRunAlone)
{
    std::vector<Record> disordered = ascending(50, 3e9);
    std::reverse(disordered.begin(), disordered.end());
    auto unit = addUnit(1, QStringLiteral("A"), disordered);
    auto thread = threads.StartOneUnitRebuild(unit);
    const std::shared_ptr<BackgroundProgress> window = thread->progress();
    ASSERT_TRUE(ended());
    EXPECT_EQ(window->displayMessage, QStringLiteral("Data Rebuild Complete"));
    EXPECT_TRUE(window->done);
    EXPECT_FALSE(threads.gVerifyAndRebuildThread);
    EXPECT_EQ(recordsOnDisk(1), ascending(50, 3e9));
}

TEST_F(ThreadTest, ReapAndVerifyStartedTogetherBothFinish)
{
    addDays(1, QStringLiteral("A"), 0);
    addDays(2, QStringLiteral("B"), 0);
    // Both registered before either has looked at the other.
    ASSERT_TRUE(threads.StartVerifyAndRebuild(true));
    ASSERT_TRUE(threads.StartReap());
    ASSERT_TRUE(ended()) << "neither waits for the other for ever";
    EXPECT_FALSE(threads.gReapThread);
    EXPECT_FALSE(threads.gVerifyAndRebuildThread);
    EXPECT_EQ(recordsOnDisk(1).size(), 1u);
}

TEST_F(ThreadTest, AThreadNotRegisteredRefusesToWork)
{
    addDays(1, QStringLiteral("A"), 0);
    auto reap = std::make_shared<cReapThread>(threads, threads.clock.Now());
    auto verify = std::make_shared<cVerifyAndRebuildThread>(threads);
    threads.Keep(reap);
    threads.Keep(verify);
    reap->Start();
    verify->Start();
    ASSERT_TRUE(ended());
    EXPECT_EQ(reap->progress()->displayMessage, QStringLiteral("more than one thread trying to reap."));
    EXPECT_EQ(verify->progress()->displayMessage, QStringLiteral("only one scan can run at a time"));
    EXPECT_TRUE(reap->progress()->done);
    EXPECT_TRUE(verify->progress()->done);
    EXPECT_EQ(recordsOnDisk(1).size(), 241u);
}

TEST_F(ThreadTest, AWorkerHoldingAUnitKeepsTheMainThreadsDeletesOut)
{
    auto unit = addUnit(1, QStringLiteral("A"), ascending(10, 3e9));
    struct Holder : cThread {
        cDatabase* unit = nullptr;
        bool release = false;
        void Run() override
        {
            UnitRewriteLock lock(*unit);
            while (!release)
                Sleep(5);
        }
    };
    auto holder = std::make_shared<Holder>();
    holder->unit = unit.get();
    FakePrompts prompts;
    holder->Start();
    ASSERT_TRUE(waitUntil([&] { return UnitRewriteLock::BusyElsewhere(*unit); }));
    unit->DeleteDataOutOfRange(3, 0, prompts);
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(recordsOnDisk(1).size(), 10u);
    holder->release = true;
    ASSERT_TRUE(waitUntil([&] { return holder->State() == cThread::ThreadState::NotRunning; }));
    unit->DeleteDataOutOfRange(3, 0, prompts);
    EXPECT_EQ(recordsOnDisk(1).size(), 7u);  // values 0..3 of 0,1,..,6,0,1,2
}

TEST_F(ThreadTest, ReapTimerStartsOnceAfterEachChangeOfDay)
{
    testsupport::FakeClock clock(DateValue(2025, 3, 10, 23, 59, 40));
    ProgramState state;
    state.LastReapDay = clock.now.DayOfYear();
    cReapTimer timer(threads, clock, state);
    timer.Event_Action();
    EXPECT_FALSE(threads.gReapThread);
    clock.now = DateValue(2025, 3, 11, 0, 0, 10);
    timer.Event_Action();
    ASSERT_TRUE(threads.gReapThread);
    const auto first = threads.gReapThread;
    timer.Event_Action();  // same day, reap still registered
    EXPECT_EQ(threads.gReapThread, first);
    ASSERT_TRUE(ended());
    timer.Event_Action();
    EXPECT_FALSE(threads.gReapThread) << "that day's reap is done";
    // A reap still running when the day changes: no second one, and the day
    // counts as done.
    ASSERT_TRUE(threads.StartReap());
    const auto running = threads.gReapThread;
    clock.now = DateValue(2025, 3, 12, 0, 0, 5);
    timer.Event_Action();
    EXPECT_EQ(threads.gReapThread, running);
    EXPECT_EQ(state.LastReapDay, clock.now.DayOfYear());
    ASSERT_TRUE(ended());
}

// The records are dated by the host's clock, the reap by this machine's. A
// clock here more than a day past the host's newest record (set a year
// ahead, or a day and an hour) counts each unit's days back from that
// record's date, and says why; a clock that is right counts from now. A unit
// quiet for a month is reaped by the host's newest record, not by its own.
// A script's value is dated by this machine's clock and says nothing of the
// host's: in a unit the script made or in one of the host's, stored since
// the start or before it (the host's values since the start tell its
// newest date then), it keeps the reap from counting from now.
// (A clock a year ahead reaped every record of every unit at its midnight;
// then, with the store's newest record standing for the host's now, one
// script value dated by that clock did the same.)
TEST_F(ThreadTest, AReapCountsBackFromTheHostsNewestRecordWhenThisMachinesClockRunsAhead)
{
    const auto tenDays = [](const DateValue& last) {
        std::vector<Record> records;
        for (double t = last.TotalSeconds() - 10 * 86400; t <= last.TotalSeconds(); t += 3600)
            records.emplace_back(t, 1);
        return records;
    };
    const struct Kept {
        double id;
        const char* name;
        qint64 reapDays;
        DateValue last;
    } units[] = {
        {1, "Lamp", 30, DateValue(2024, 12, 27, 6, 0, 0)},
        {2, "Fan", 3, DateValue(2024, 12, 27, 6, 0, 0)},
        {3, "Door", 30, DateValue(2024, 11, 30, 6, 0, 0)},
    };
    // Where a script's value, dated by this machine's clock, sits.
    enum class Script { None, MadeUnit, HostUnit, HostUnitBeforeStart };
    const QString scriptUnit = QStringLiteral("Porch Script");
    const DateValue aheadMidnight(2025, 12, 28), aheadTick(2025, 12, 28, 0, 0, 10);
    const DateValue rightMidnight(2024, 12, 28), rightTick(2024, 12, 28, 0, 0, 10);
    const DateValue aheadCutoffs[3] = {DateValue(2024, 11, 27), DateValue(2024, 12, 24), DateValue(2024, 11, 27)};
    const DateValue rightCutoffs[3] = {DateValue(2024, 11, 28), DateValue(2024, 12, 25), DateValue(2024, 11, 28)};
    const struct {
        const char* what;
        DateValue midnight;  // the reap starts at the first tick past it
        DateValue tick;
        Script script;
        bool hostSent;  // the host reported each unit's last record since the start
        bool told;
        const DateValue* cutoffs;  // each unit's records from it on stay
    } rows[] = {
        {"a year ahead", aheadMidnight, aheadTick, Script::None, false, true, aheadCutoffs},
        {"a day and an hour ahead", rightMidnight, DateValue(2024, 12, 28, 7, 0, 10), Script::None, false, true,
         aheadCutoffs},
        {"right", rightMidnight, rightTick, Script::None, false, false, rightCutoffs},
        {"a year ahead, a script's value in a unit it made", aheadMidnight, aheadTick, Script::MadeUnit, false, true,
         aheadCutoffs},
        {"a year ahead, a script's value in a host unit", aheadMidnight, aheadTick, Script::HostUnit, false, true,
         aheadCutoffs},
        {"a year ahead, the host's values and a script's in a host unit", aheadMidnight, aheadTick, Script::HostUnit,
         true, true, aheadCutoffs},
        {"a year ahead, a script's value in a host unit before the start, the host's values since", aheadMidnight,
         aheadTick, Script::HostUnitBeforeStart, true, true, aheadCutoffs},
        {"right, the host's values and a script's in a unit it made", rightMidnight, rightTick, Script::MadeUnit, true,
         false, rightCutoffs},
        {"right, the host's values and a script's in a host unit", rightMidnight, rightTick, Script::HostUnit, true,
         false, rightCutoffs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        catalogue.ResetCatalogue();
        const Record scriptRecord(row.tick.TotalSeconds(), 1);
        for (const Kept& unit : units) {
            std::vector<Record> records = tenDays(unit.last);
            if (row.script == Script::HostUnitBeforeStart && unit.id == 1)
                records.push_back(scriptRecord);
            addUnit(unit.id, QString::fromLatin1(unit.name), records)
                ->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), unit.reapDays);
        }
        if (row.hostSent)
            for (const Kept& unit : units)
                catalogue.HostValueDated(unit.last.TotalSeconds());
        // As a script that stores a value dated by this machine's clock.
        if (row.script == Script::MadeUnit || row.script == Script::HostUnit) {
            AppleScriptSupport::AddDatapoint(
                catalogue, row.script == Script::MadeUnit ? scriptUnit : QStringLiteral("Lamp"), 1, row.tick);
            catalogue.FlushPendingSaves();
            if (row.script == Script::MadeUnit)
                catalogue.GetDatabaseByName(scriptUnit)->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 30);
        }
        log->clear();
        testsupport::FakeClock clock(DateValue(row.midnight.TotalSeconds() - 20));
        MaintenanceThreads reaping{catalogue, 20, nullptr, nullptr, &clock};
        ProgramState state;
        state.LastReapDay = clock.now.DayOfYear();
        cReapTimer timer(reaping, clock, state);
        timer.Event_Action();
        clock.now = row.tick;
        timer.Event_Action();
        ASSERT_TRUE(reaping.gReapThread);
        ASSERT_TRUE(waitUntil([&] { return !reaping.AnyRunning(); }, 20000));
        spinEventLoop(20);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(units[i].name);
            std::vector<Record> kept;
            for (const Record& r : tenDays(units[i].last))
                if (r.first >= row.cutoffs[i].TotalSeconds())
                    kept.push_back(r);
            if (row.script != Script::None && row.script != Script::MadeUnit && units[i].id == 1)
                kept.push_back(scriptRecord);
            EXPECT_EQ(recordsOnDisk(units[i].id), kept);
        }
        if (row.script == Script::MadeUnit) {
            const IndexSupport::UnitRef made = catalogue.GetDatabaseByName(scriptUnit);
            ASSERT_TRUE(made);
            EXPECT_EQ(recordsOnDisk(made->UniqueID), std::vector<Record>{scriptRecord});
        }
        EXPECT_EQ(log->countPart(QStringLiteral(" were reaped from the Vemo data for unit ")),
                  row.script == Script::MadeUnit ? 4 : 3);
        const QString why = QStringLiteral("this machine's clock (") + row.tick.SQLDateTime() +
                            QStringLiteral(") is more than a day past the newest record held (2024-12-27 06:00:00): "
                                           "the days each unit keeps are counted back from that record's date");
        EXPECT_EQ(log->countPart(why), row.told ? 1 : 0);
    }
}

TEST_F(ThreadTest, ScanTimerRunsOnceADayFromTwoOClock)
{
    ProgramState state;
    state.PrefRoot = std::make_shared<CXML>();
    FakeVerifyRun fake;
    int started = 0;
    fake.begin = [&](auto) { ++started; };
    struct Row {
        DateValue made;
        std::vector<std::pair<DateValue, int>> ticks;  // clock, runs so far
    };
    const Row rows[] = {
        {DateValue(2025, 5, 1, 1, 0),
         {{DateValue(2025, 5, 1, 2, 30), 0},
          {DateValue(2025, 5, 2, 1, 59), 0},
          {DateValue(2025, 5, 2, 2, 0), 1},
          {DateValue(2025, 5, 2, 2, 30), 1},
          {DateValue(2025, 5, 3, 2, 10), 2}}},
        {DateValue(2025, 5, 1, 3, 0), {{DateValue(2025, 5, 1, 3, 30), 0}, {DateValue(2025, 5, 2, 2, 0), 1}}},
    };
    for (const Row& row : rows) {
        started = 0;
        testsupport::FakeClock clock(row.made);
        cScanTimer timer(clock, &fake, state);
        for (const auto& [at, runs] : row.ticks) {
            clock.now = at;
            timer.Event_Action();
            EXPECT_EQ(started, runs) << at.SQLDateTime().toStdString();
        }
    }
    state.PrefRoot->SetBooleanValue(QStringLiteral("PerformNightlyValidation"), false);
    testsupport::FakeClock clock(DateValue(2025, 5, 1, 12, 0));
    cScanTimer off(clock, &fake, state);
    clock.now = DateValue(2025, 5, 2, 2, 0);
    log->clear();
    off.Event_Action();
    off.Event_Action();
    EXPECT_EQ(log->messages(),
              (QStringList{
                  QStringLiteral("nightly database scan and log file processing is turned off in the preferences.")}));
}

TEST_F(ThreadTest, CommitAtQuitWaitsForTheRunningReap)
{
    LogPrompts prompts;
    SystemServices services(prompts);
    ProgramState state;
    const auto part = MaintenanceStartup::Install(services.services(), threads, state);
    App::Parts parts;
    parts.maintenance = part.get();
    App app(parts, state);
    EXPECT_TRUE(app.parts.maintenance);
    useEmptyDatabaseIn(catalogue, dir.path());
    auto first = addDays(1, QStringLiteral("A"), 0);
    addDays(2, QStringLiteral("B"), 0);
    ASSERT_TRUE(threads.StartReap());
    catalogue.CommitAllData();
    EXPECT_FALSE(threads.AnyRunning()) << "the commit waited for the reap";
    EXPECT_FALSE(log->containsPart(QStringLiteral("startup cache not written")));
    EXPECT_TRUE(QFile::exists(path(UnitCatalogueFormat::kStartupCacheFileName)));
    spinEventLoop(30);
    EXPECT_TRUE(log->contains(QStringLiteral("user cancelled database reap process")));
}

// A quit cancels the running job and waits for it: a job waiting for the
// other kind's run stops waiting at once, not after its next look.
TEST_F(ThreadTest, ACancelledJobStopsWaitingForTheOtherJob)
{
    addDays(1, QStringLiteral("A"), 0);
    threads.gWaitLookMs = 600000;
    for (const bool reapWaits : {true, false}) {
        SCOPED_TRACE(reapWaits ? "a reap waiting for a verification" : "a verification waiting for a reap");
        log->clear();
        // The other run, registered but never started: it would hold the
        // waiting one for ever.
        std::shared_ptr<cThread> other;
        if (reapWaits) {
            auto verify = std::make_shared<cVerifyAndRebuildThread>(threads);
            threads.gVerifyAndRebuildThread = verify;
            other = verify;
            ASSERT_TRUE(threads.StartReap());
        } else {
            auto reap = std::make_shared<cReapThread>(threads, threads.clock.Now());
            threads.gReapThread = reap;
            other = reap;
            ASSERT_TRUE(threads.StartVerifyAndRebuild(true));
        }
        const std::shared_ptr<BackgroundProgress> window =
            reapWaits ? threads.gReapThread->progress() : threads.gVerifyAndRebuildThread->progress();
        spinEventLoop(50);
        ASSERT_TRUE(threads.AnyRunning()) << "it waits";
        window->doCancel = true;
        ASSERT_TRUE(ended());
        EXPECT_TRUE(window->done);
        EXPECT_TRUE(log->contains(reapWaits ? QStringLiteral("user cancelled database reap process")
                                            : QStringLiteral("user cancelled database verify and repair process")));
        EXPECT_EQ(recordsOnDisk(1).size(), 241u) << "the unit was not touched";
        threads.gReapThread.reset();
        threads.gVerifyAndRebuildThread.reset();
    }
}

TEST_F(ThreadTest, StartUpRemovesOnlyTheRewritesOwnLeftovers)
{
    const QStringList ours = {QStringLiteral("working_1734400000000001._unit 42.Vemod")};
    const QStringList theirs = {QStringLiteral("working_abc_unit 42.Vemod"), QStringLiteral("working_17_unit 42.Vemod"),
                                QStringLiteral("unit 42.Vemod")};
    for (const QString& name : ours + theirs)
        writeAll(path(name), "x");
    catalogue.RemoveLeftoverTempFiles();
    for (const QString& name : ours)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    for (const QString& name : theirs)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}

}  // namespace
