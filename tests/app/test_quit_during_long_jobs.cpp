// The whole program asked to quit by a signal while "Rebuild All Indexes"
// runs: the job keeps the event loop, which serves the quit, waiting, so it
// stops between two units; the quit that follows is the orderly one, and
// the indexes it did not reach are rebuilt when their units next load.
// And the unit list's changes to the selected units' settings, whose files
// wait on a disk that takes its time: the scripts are answered meanwhile,
// and the quit stops the files from taking their places.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "platform/QuitSignals.h"
#include "platform/SafeReplace.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/UnitFileFormat.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/QuitPath.h"
#include "tests/support/ScriptClient.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/menus/AboutBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace testsupport;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `units` units of 1,600 records in `database`, with their good index files
// (by id; none at 0).
std::vector<QByteArray> makeUnits(const QString& database, int units)
{
    const auto unitPath = [&](const QString& name) { return database + QLatin1Char('/') + name; };
    std::vector<QByteArray> goodIndex(size_t(units) + 1);
    IndexSupport maker;
    useEmptyDatabaseIn(maker, database);
    for (int id = 1; id <= units; ++id) {
        const std::vector<storetest::Record> records = storetest::ascending(1600, 3.0e9 + id, 60);
        goodIndex[size_t(id)] = storetest::encodeIndex(storetest::indexFor(records));
        storetest::writeAll(unitPath(cDatabase::DataFileName(id)), storetest::encodeRecords(records));
        storetest::writeAll(unitPath(cDatabase::IndexFileName(id)), goodIndex[size_t(id)]);
        maker.MakeNewDatabaseWithName(QStringLiteral("Unit ") + QString::number(id), id);
    }
    maker.FlushPendingSaves();
    return goodIndex;
}

// The user's input as the window system hands it in: events for
// QCoreApplication::postEvent, which takes them.
using PostedInput = std::vector<std::pair<QObject*, QEvent*>>;

void post(const PostedInput& input)
{
    for (const auto& [receiver, event] : input)
        QCoreApplication::postEvent(receiver, event);
}

PostedInput keysTo(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    return {{window, new QKeyEvent(QEvent::KeyPress, key, modifiers)},
            {window, new QKeyEvent(QEvent::KeyRelease, key, modifiers)}};
}

// A click of the left button at `at` in `widget`.
PostedInput clickAt(QWidget* widget, QPointF at)
{
    const QPointF global = widget->mapToGlobal(at);
    return {
        {widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier)},
        {widget,
         new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier)}};
}

// The shortcut of `action`, once Qt has matched it in a window's menu bar.
PostedInput matchedShortcut(QAction* action)
{
    return {{action, new QShortcutEvent(QKeySequence(), 0)}};
}

// The job's own command given again, in or to the job's window.
using OwnCommand = std::function<PostedInput(QWidget* window)>;

// What the person does while a long job runs, tried on each of them.
struct InputDuringJob {
    const char* name;
    // `window` is the job's, which has the keyboard.
    std::function<PostedInput(QWidget* window, const OwnCommand& own)> input;
    bool quits;
};

std::vector<InputDuringJob> inputDuringJob(MenuBar1& bar)
{
    QAction* about = bar.item(QStringLiteral("AboutMenuitem")).action();
    QAction* quit = bar.item(QStringLiteral("FileQuit")).action();
    QMenu* fileMenu = bar.item(QStringLiteral("FileMenu")).menu();
    // A click on `action` in the File menu, opened as the status-area icon's
    // menu opens it.
    const auto chosenInMenu = [fileMenu](QAction* action) {
        fileMenu->popup(QPoint(0, 0));
        return clickAt(fileMenu, fileMenu->actionGeometry(action).center());
    };
    return {
        {"Ctrl+Q", [](QWidget* w, const OwnCommand&) { return keysTo(w, Qt::Key_Q, Qt::ControlModifier); }, true},
        {"Q alone", [](QWidget* w, const OwnCommand&) { return keysTo(w, Qt::Key_Q, Qt::NoModifier); }, false},
        {"Ctrl+W", [](QWidget* w, const OwnCommand&) { return keysTo(w, Qt::Key_W, Qt::ControlModifier); }, false},
        {"the job's own command and About, as matched shortcuts",
         [about](QWidget* w, const OwnCommand& own) {
             PostedInput input = own(w);
             for (const auto& shortcut : matchedShortcut(about))
                 input.push_back(shortcut);
             return input;
         },
         false},
        {"Quit chosen in the menu", [=](QWidget*, const OwnCommand&) { return chosenInMenu(quit); }, true},
        {"About chosen in the menu", [=](QWidget*, const OwnCommand&) { return chosenInMenu(about); }, false},
        {"a click on the job's window",
         [](QWidget* w, const OwnCommand&) { return clickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }, false},
    };
}

// What is left of the input waits for no one: the next job would take it.
void dropInputLeft(MenuBar1& bar)
{
    for (const QEvent::Type type :
         {QEvent::Shortcut, QEvent::KeyPress, QEvent::KeyRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::removePostedEvents(nullptr, type);
    bar.item(QStringLiteral("FileMenu")).menu()->hide();
    if (bar.aboutBox)
        bar.aboutBox->close();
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
    const std::vector<QByteArray> goodIndex = makeUnits(database, kUnits);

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

// Runs the job `start` starts in the program's loop, which ends with it
// unless the input quits, then delivers what the loop would still deliver
// of the input. Whether the loop ended within a minute.
bool runJob(const std::function<void()>& start, bool quits)
{
    const bool ended = runProgramLoop(
        [&] {
            start();
            if (!quits)
                QCoreApplication::exit(0);
        },
        60000);
    QCoreApplication::processEvents();
    return ended;
}

// The user's input while "Rebuild All Indexes" runs, as the window system
// hands it in (posted to the window that has the keyboard, while the job
// holds the loop): the Quit command's key ends the job between two units and
// the program quits in order; the rest is kept out, and no other command
// runs in the middle of the job. So it is for input that comes after the
// job's last look between two units (during its last unit): it was typed
// during the job, and neither runs a command once the job is over nor
// keeps the Quit command's key from quitting.
TEST(QuitDuringLongJobs, OnlyTheQuitCommandsKeyGetsIntoRebuildAllIndexes)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    const QString database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    constexpr int kUnits = 30;
    constexpr int kInputAfter = 5;
    makeUnits(database, kUnits);

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);

    QAction* rebuild = program->bar.item(QStringLiteral("RebuildItem")).action();
    const OwnCommand rebuildAgain = [rebuild](QWidget*) { return matchedShortcut(rebuild); };
    const std::vector<InputDuringJob> cases = inputDuringJob(program->bar);
    for (const int inputAfter : {kInputAfter, kUnits})
        for (const InputDuringJob& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(inputAfter == kUnits ? "during the last unit" : "in the middle of the job");
            const bool stopsBetweenUnits = c.quits && inputAfter < kUnits;
            LogCapture log;
            int rebuilt = 0;
            bool aboutDuringJob = false;
            const auto hook =
                QObject::connect(&program->catalogue.events(), &UnitEvents::recordsChanged, [&](double, quint32) {
                    ++rebuilt;
                    if (rebuilt == inputAfter) {
                        QWidget* window = nullptr;
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->objectName() == QLatin1String("RebuildProgressWindow") && w->isVisible())
                                window = w;
                        ASSERT_TRUE(window);
                        post(c.input(window, rebuildAgain));
                        // The job lets the window system in once per time slice.
                        if (inputAfter < kUnits)
                            QThread::msleep(cApplication::kJobServeMs + 10);
                    } else if (rebuilt == kUnits - 1) {
                        aboutDuringJob = program->bar.aboutBox != nullptr;
                    }
                });
            const bool ended = runJob([&] { program->bar.dispatch(QStringLiteral("RebuildItem")); }, c.quits);
            QObject::disconnect(hook);
            EXPECT_TRUE(ended);
            EXPECT_EQ(cApplication::Quitting(), c.quits);
            EXPECT_EQ(log.countPart(QStringLiteral("Rebuilding indexes on ")), 1);
            if (stopsBetweenUnits) {
                EXPECT_EQ(rebuilt, kInputAfter);
                EXPECT_TRUE(log.containsPart(
                    QStringLiteral("rebuilding indexes stopped for the quit after 5 of 30 databases")));
            } else {
                EXPECT_EQ(rebuilt, kUnits);
                EXPECT_EQ(log.countPart(QStringLiteral("finished rebuilding all indexes...")), 1);
                // No other command ran in the middle of the job, nor after it.
                EXPECT_FALSE(aboutDuringJob);
                EXPECT_FALSE(program->bar.aboutBox);
            }
            dropInputLeft(program->bar);
            if (c.quits)
                endQuit();
        }
    app.Event_Close();
    program.reset();
    endQuit();
}

// The other two long jobs that serve the window system between units, the
// orphaned units' deletions and the unit list's changes to the selected
// units' settings, with the same input coming during their last unit, after
// their last look between two units: it was typed during the job, and runs
// no command once the job is over (About, the job's own command again),
// while the Quit command's key and item still quit in order.
TEST(QuitDuringLongJobs, InputDuringTheLastUnitOfTheDeletionsOrTheSelectedUnitsSettingsRunsNoCommandAfterThem)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    constexpr int kUnits = 20;
    // The host reports every unit the home holds: only the units the test
    // adds later are orphaned.
    for (int id = 1; id <= kUnits; ++id)
        host.units.push_back({double(id), QStringLiteral("Unit ") + QString::number(id)});
    const QString database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    makeUnits(database, kUnits);

    FakeServices services;
    // One flush of the file system for each run of a selection command,
    // failing with `flushError`.
    int flushes = 0;
    int flushError = 0;
    services.files.syncFileSystem = [&](const QString&) {
        ++flushes;
        return flushError;
    };
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);
    ASSERT_TRUE(waitUntil([&] { return program->link.UnitListArrivedOnThisConnection(); }, 20000));

    // One run of a job: its window, which has the keyboard, and the number
    // of units it goes through.
    struct Run {
        QWidget* window;
        int units;
    };
    struct Job {
        const char* name;
        // Opens the job's window and chooses its units.
        std::function<Run()> prepare;
        // Raised as the job is done with each unit.
        void (UnitEvents::*perUnit)(double);
        std::function<void(const Run&)> start;
        OwnCommand ownCommand;
        // How many times the job's command has run.
        std::function<int()> runs;
        // Whether the job still serves the window system after its last
        // unit: a quit typed then stops it, and says so.
        bool servesAfterLastUnit = false;
        // Without `perUnit`: the input comes as the unit index file's save
        // fails, which ends the job before any unit.
        bool catalogueSaveFails = false;
    };
    constexpr int kOrphans = 6;
    double nextOrphan = 1000;
    const auto deleteButton = [](QWidget* window) { return static_cast<OrphanedUnitsWindow*>(window)->DeleteButton(); };
    const auto activated = [](QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    };
    QAction* disable = program->bar.item(QStringLiteral("DisableSelectedMenuitem")).action();
    const OwnCommand disableAgain = [disable](QWidget*) { return matchedShortcut(disable); };
    const auto selectAll = [&] {
        program->bar.ShowDatabaseListWindow();
        UnitListWindow* window = UnitListWindow::gDatabaseListWindow(program->bar);
        if (!window)
            return Run{nullptr, 0};
        std::vector<int> all;
        for (int row = 0; row < window->UnitListbox()->rowCount(); ++row)
            all.push_back(row);
        window->UnitListbox()->selectRows(all);
        return Run{activated(window), int(all.size())};
    };
    const auto orphans = [&] {
        for (int i = 0; i < kOrphans; ++i, ++nextOrphan)
            program->catalogue.MakeNewDatabaseWithName(QStringLiteral("Gone ") + QString::number(nextOrphan),
                                                       nextOrphan);
        program->bar.links.showOrphanedUnits();
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("OrphanedUnitsWindow") && w->isVisible())
                window = w;
        if (!window)
            return Run{nullptr, 0};
        EXPECT_EQ(static_cast<OrphanedUnitsWindow*>(window)->Listbox1()->rowCount(), kOrphans);
        services.prompts.answerYesNo(true);
        return Run{activated(window), kOrphans};
    };
    const auto deleteAgain = [&](QWidget* window) {
        QPushButton* button = deleteButton(window);
        return clickAt(button, QPointF(button->width() / 2.0, button->height() / 2.0));
    };
    const auto deletionsAsked = [&] {
        return int(std::count_if(services.prompts.asked.begin(), services.prompts.asked.end(),
                                 [](const auto& q) { return q.kind == ScriptedPrompts::Kind::YesNo; }));
    };
    const Job jobs[] = {
        {"the orphaned units' deletions", orphans, &UnitEvents::deleted,
         [&](const Run& run) { deleteButton(run.window)->click(); }, deleteAgain, deletionsAsked},
        {"the orphaned units' deletions when the unit index file cannot be saved", orphans, nullptr,
         [&](const Run& run) { deleteButton(run.window)->click(); }, deleteAgain, deletionsAsked, false, true},
        // Typed during the last unit, the input meets the job's wait for
        // the disk's flush, which serves it through the same gate.
        {"Disable Selected Units", selectAll, &UnitEvents::settingsChanged,
         [&](const Run&) {
             flushError = 0;
             program->bar.dispatch(QStringLiteral("DisableSelectedMenuitem"));
         },
         disableAgain, [&] { return flushes; }, true},
        // The input comes as the last unit gets its setting back, after
        // the job's last serving of the window system.
        {"Disable Selected Units on a disk that cannot flush",
         [&] {
             Run run = selectAll();
             run.units *= 2;
             return run;
         },
         &UnitEvents::settingsChanged,
         [&](const Run&) {
             flushError = EIO;
             // The disk's refusal is told, not raised to whoever gave the
             // command.
             EXPECT_NO_THROW(program->bar.dispatch(QStringLiteral("DisableSelectedMenuitem")));
             flushError = 0;
         },
         disableAgain, [&] { return flushes; }},
    };
    for (const Job& job : jobs) {
        for (const InputDuringJob& c : inputDuringJob(program->bar)) {
            SCOPED_TRACE(job.name);
            SCOPED_TRACE(c.name);
            const Run run = job.prepare();
            ASSERT_TRUE(run.window);
            LogCapture log;
            const int runsBefore = job.runs();
            int done = 0;
            QMetaObject::Connection hook;
            if (job.perUnit) {
                hook = QObject::connect(&program->catalogue.events(), job.perUnit, [&](double) {
                    if (++done == run.units)
                        post(c.input(run.window, job.ownCommand));
                });
            } else if (job.catalogueSaveFails) {
                services.files.sync = [&](const QString& path) {
                    if (!path.endsWith(UnitCatalogueFormat::kCatalogueTempName.suffix))
                        return 0;
                    post(c.input(run.window, job.ownCommand));
                    return EIO;
                };
            }
            const bool ended = runJob([&] { job.start(run); }, c.quits);
            QObject::disconnect(hook);
            services.files.sync = nullptr;
            EXPECT_TRUE(ended);
            if (job.perUnit) {
                EXPECT_GE(done, run.units);
            }
            EXPECT_EQ(cApplication::Quitting(), c.quits);
            EXPECT_FALSE(program->bar.aboutBox);
            if (!c.quits) {
                EXPECT_EQ(job.runs() - runsBefore, 1);
            }
            // A quit typed after the job's last serving comes after the
            // job: it stopped nothing, whatever the disk did.
            EXPECT_FALSE(log.containsPart(QStringLiteral("orphaned units: deleting stopped")));
            if (!job.servesAfterLastUnit) {
                EXPECT_FALSE(log.containsPart(QStringLiteral("unit list: changing the selected units stopped")));
            }
            dropInputLeft(program->bar);
            if (job.catalogueSaveFails) {
                // The units kept, and their window, go before the next case.
                std::vector<IndexSupport::UnitRef> left;
                for (double id = 1000; id < nextOrphan; ++id)
                    if (const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByID(id))
                        left.push_back(unit);
                program->catalogue.DeleteUnits(left, {});
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("OrphanedUnitsWindow") && w->isVisible())
                        w->close();
            }
            if (c.quits)
                endQuit();
        }
    }
    app.Event_Close();
    program.reset();
    endQuit();
}

// A disk call held until the test lets it go, as a disk busy with a flush
// holds it: the call waits on the thread that made it.
class HeldDiskCall {
public:
    // The call's wait; 0 once let go (or after a minute).
    int hold()
    {
        std::unique_lock lock(mMutex);
        mHeld = true;
        mChanged.notify_all();
        mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return mLetGo; });
        return 0;
    }
    // Whether a call waits (or waited) within `ms`.
    bool held(int ms)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mHeld; });
    }
    void letGo()
    {
        std::lock_guard lock(mMutex);
        mLetGo = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mLetGo = false;
};

// Runs `call` on the main thread and waits for it there, from another
// thread; false when the main thread did not run it within `ms`.
bool onMainThread(const std::function<void()>& call, int ms = 10000)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, ran] {
            call();
            ran->store(true);
        },
        Qt::QueuedConnection);
    for (int waited = 0; waited < ms && !ran->load(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ran->load();
}

// Set Reap Timer > forever over every unit of the whole program, with the
// disk's flush of the settings files (or, in the last case, one of their
// exchanges) held as a slow disk holds it. Meanwhile a script asks a unit's
// last record date through the program's socket with the real client, the
// host queries a unit's records, and the person quits with Ctrl+Q (as QTest types it), with the Quit item of
// the menus (which the status-area icon's menu holds), or a quit signal
// comes. Both are answered while the disk still holds the flush, under
// the wait cursor; a quit calls off the files that have not taken their
// places (during the flush without waiting for it; during the exchanges
// after the one under way), and each unit is then saved or untouched, in
// its file and in memory alike, the program ending in order.
TEST(QuitDuringLongJobs, ASlowDiskUnderTheSelectedUnitsSettingsHoldsNeitherTheScriptsNorTheQuit)
{
    const QString client = scriptClientPath();
    if (client.isEmpty())
        GTEST_SKIP() << "the client program is not built";
    enum class Input { None, CtrlQ, QuitInMenu, Signal };
    enum class Held { Flush, Exchange };
    struct Case {
        const char* name;
        Held held;
        Input input;
    };
    constexpr int kUnits = 40;
    // The exchange held in the last case: the settings files before it and
    // its own take their places, the rest do not.
    constexpr int kHeldExchange = 15;
    const Case cases[] = {
        {"nothing else: every unit is saved", Held::Flush, Input::None},
        {"Ctrl+Q during the flush", Held::Flush, Input::CtrlQ},
        {"Quit chosen in the menu during the flush", Held::Flush, Input::QuitInMenu},
        {"SIGTERM during the flush", Held::Flush, Input::Signal},
        {"Ctrl+Q during the exchanges", Held::Exchange, Input::CtrlQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        ASSERT_TRUE(home.valid());
        FakeHost host;
        const QString database = programkill::PrepareHome(home.path(), host.Port());
        ASSERT_FALSE(database.isEmpty());
        makeUnits(database, kUnits);
        FakeServices services;
        auto program = CompositionRoot::InstallSubsystems(services.services);
        App& app = *program->app;
        app.Event_Open();
        ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);
        auto scripts = CompositionRoot::OpenScriptAccess(app);
        ASSERT_TRUE(scripts);
        // Connected to the host, which asks for the units.
        ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 20000));
        std::unique_ptr<QuitSignals> quitSignals;
        if (c.input == Input::Signal)
            quitSignals = CompositionRoot::InstallQuitSignals();
        // Each unit with its settings file, as in a home that has run a while.
        std::vector<QByteArray> before(kUnits + 1);
        for (int id = 1; id <= kUnits; ++id) {
            const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByID(id);
            ASSERT_TRUE(unit && unit->MyXML && unit->DictionaryFile);
            unit->MyXML->SetStringValue(QStringLiteral("Name"), unit->name);
            ASSERT_TRUE(unit->MyXML->SaveToFile(*unit->DictionaryFile));
            before[size_t(id)] = fileBytes(unit->DictionaryFile->NativePath());
        }
        program->bar.ShowDatabaseListWindow();
        UnitListWindow* window = UnitListWindow::gDatabaseListWindow(program->bar);
        ASSERT_TRUE(window);
        std::vector<int> all;
        // The command takes the units in the list's order, by name.
        std::vector<int> rowOf(kUnits + 1);
        for (int row = 0; row < window->UnitListbox()->rowCount(); ++row) {
            all.push_back(row);
            rowOf[size_t(window->UnitListbox()->cellTag(row, 0).toInt())] = row;
        }
        window->UnitListbox()->selectRows(all);

        HeldDiskCall disk;
        std::atomic<int> exchanges{0};
        if (c.held == Held::Flush) {
            services.files.syncFileSystem = [&](const QString&) { return disk.hold(); };
        } else {
            services.files.syncFileSystem = [](const QString&) { return 0; };
            services.files.exchange = [&](const QString&, const QString& target) {
                if (target.endsWith(UnitFileFormat::kSettingsSuffix) && ++exchanges == kHeldExchange)
                    disk.hold();
                return EINVAL;  // renamed over instead, as where the system cannot exchange
            };
        }
        LogCapture log;
        // The script's client and the person, on a thread of their own while
        // the main thread runs the command.
        bool answeredWhileHeld = false;
        bool hostAnsweredWhileHeld = false;
        bool returnedWhileHeld = false;
        std::atomic<bool> returned{false};
        bool busyCue = false;
        ClientRun answer;
        std::thread person([&] {
            const auto letGo = qScopeGuard([&] { disk.letGo(); });
            if (!disk.held(30000))
                return;
            QProcess script;
            script.start(client, {QStringLiteral("--socket"), scripts->SocketPath(), QStringLiteral("MRnt"),
                                  QStringLiteral("----=Unit 7")});
            if (script.waitForFinished(10000)) {
                answer.exitCode = script.exitCode();
                answer.out = QString::fromUtf8(script.readAllStandardOutput());
                answeredWhileHeld = answer.exitCode == 0;
            } else {
                script.kill();
                script.waitForFinished(5000);
            }
            // The host's query of a unit's records, and its answer.
            quint32 query = 0;
            onMainThread([&] {
                auto request = std::make_shared<CXML>();
                request->SetDate(QStringLiteral("startDate"), DateValue(1904, 1, 1, 0, 0, 0));
                request->SetDate(QStringLiteral("endDate"), DateValue(2030, 1, 1, 0, 0, 0));
                query = host.SendQuery(7, request);
            });
            for (int tries = 0; tries < 1000 && !hostAnsweredWhileHeld; ++tries) {
                const bool asked = onMainThread([&] {
                    for (const auto& p : host.received)
                        if (cTargetCommand::SameCode(p->Command, QStringLiteral("QSRq")) &&
                            quint32(p->PacketID) == query)
                            hostAnsweredWhileHeld = true;
                });
                if (!asked)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            onMainThread([&] {
                const QCursor* cursor = QApplication::overrideCursor();
                busyCue = cursor && cursor->shape() == Qt::WaitCursor;
            });
            switch (c.input) {
            case Input::None:
                break;
            case Input::CtrlQ:
                onMainThread([&] {
                    if (QPointer<UnitListWindow> w = UnitListWindow::gDatabaseListWindow(program->bar))
                        QTest::keyClick(w->UnitListbox(), Qt::Key_Q, Qt::ControlModifier);
                });
                break;
            case Input::QuitInMenu:
                onMainThread([&] {
                    QMenu* fileMenu = program->bar.item(QStringLiteral("FileMenu")).menu();
                    QAction* quit = program->bar.item(QStringLiteral("FileQuit")).action();
                    fileMenu->popup(QPoint(0, 0));
                    const QPoint at = fileMenu->actionGeometry(quit).center();
                    QTest::mouseClick(fileMenu, Qt::LeftButton, Qt::NoModifier, at);
                });
                break;
            case Input::Signal:
                std::raise(SIGTERM);
                break;
            }
            if (c.input == Input::None)
                return;
            // A quit during the flush does not wait for it; one during the
            // exchanges waits for the exchange under way, let go once what
            // was typed has been served.
            if (c.held == Held::Flush) {
                for (int waited = 0; waited < 10000 && !returned; waited += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                returnedWhileHeld = returned;
            } else {
                onMainThread([] {});
            }
        });
        const bool quits = c.input != Input::None;
        const bool ended = runProgramLoop(
            [&] {
                window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("forever"));
                returned = true;
                if (!quits)
                    QCoreApplication::exit(0);
            },
            60000);
        person.join();
        // The flush a quit did not wait for ends on its own.
        EXPECT_TRUE(SafeReplace::BackgroundBatch::WaitForAbandoned(10000));
        EXPECT_TRUE(ended);
        EXPECT_EQ(returnedWhileHeld, quits && c.held == Held::Flush);
        EXPECT_EQ(cApplication::Quitting(), quits);
        EXPECT_TRUE(answeredWhileHeld) << "exit " << answer.exitCode;
        EXPECT_TRUE(hostAnsweredWhileHeld);
        EXPECT_FALSE(answer.out.trimmed().isEmpty());
        EXPECT_TRUE(busyCue);
        EXPECT_FALSE(QApplication::overrideCursor());

        // Saved, or untouched in the file and in memory alike.
        const int saved = !quits ? kUnits : c.held == Held::Exchange ? kHeldExchange : 0;
        for (int id = 1; id <= kUnits; ++id) {
            const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByID(id);
            CXML inFile;
            inFile.loadFromFile(*unit->DictionaryFile);
            if (rowOf[size_t(id)] < saved) {
                EXPECT_EQ(inFile.GetIntegerValue(QStringLiteral("ReapDays"), 0), -1) << "unit " << id;
                EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays"), 0), -1) << "unit " << id;
            } else {
                EXPECT_EQ(fileBytes(unit->DictionaryFile->NativePath()), before[size_t(id)]) << "unit " << id;
                EXPECT_FALSE(unit->MyXML->ObjectExists(QStringLiteral("ReapDays"))) << "unit " << id;
            }
        }
        if (quits)
            EXPECT_TRUE(log.containsPart(QStringLiteral("unit list: changing the selected units stopped for the quit "
                                                        "after ") +
                                         QString::number(saved) + QStringLiteral(" of 40")));
        else
            EXPECT_FALSE(log.containsPart(QStringLiteral("stopped for the quit")));
        for (const QString& f : QDir(database).entryList(QDir::Files))
            EXPECT_FALSE(CXML::IsTempFileName(f)) << f.toStdString();
        services.files.syncFileSystem = nullptr;
        services.files.exchange = nullptr;
        EXPECT_NO_THROW(app.Event_Close());
        scripts.reset();
        program.reset();
        quitSignals.reset();
        for (const int number : QuitSignals::kSignals)
            std::signal(number, SIG_DFL);
        endQuit();
    }
}

}  // namespace
