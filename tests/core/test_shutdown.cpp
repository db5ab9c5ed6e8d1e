// Shut-down: the order of its steps, what is skipped when start-up got only
// part of the way, the wait for each redraw thread, and the Apple-event entry.

#include "core/RuntimeException.h"
#include "core/Wendrel.h"
#include "platform/Baton.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/cThread.h"
#include "tests/core/AppTestFixture.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Stands in for a redraw thread: loops with sleeps until asked to quit.
class LoopingThread : public cThread {
public:
    std::atomic<bool> doQuit{false};
    ~LoopingThread() override
    {
        waitUntil([this] { return State() == ThreadState::NotRunning; });
    }

protected:
    void Run() override
    {
        while (!doQuit)
            Sleep(3);
    }
};

// A redraw thread in the middle of a drawing that runs long (the baton
// released, as a picture is rasterised): it looks at its stop request only
// once the drawing is done.
class LongDrawingThread : public LoopingThread {
public:
    std::atomic<bool> drawingDone{false};
    ~LongDrawingThread() override
    {
        // Ended here, not in the base's destructor: the run reads this
        // object's own members until it ends.
        drawingDone = true;
        doQuit = true;
        waitUntil([this] { return State() == ThreadState::NotRunning; });
    }

protected:
    void Run() override
    {
        while (!drawingDone) {
            BatonRelease released;
            QThread::msleep(2);
        }
        LoopingThread::Run();
    }
};

class ShutdownTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app.Event_Open();  // a database folder and preferences to save
        m_log.lines.clear();
        m_log.onLine = [this](const QString& line) { steps << QStringLiteral("log:") + line; };
    }

    void recordAllShutdownHooks(std::vector<std::unique_ptr<LoopingThread>>& threads)
    {
        auto& s = fake.shutdown;
        s.hostSocketExists = [] { return true; };
        s.pollHostSocket = record("poll");
        s.stopHostLink = record("stopHostLink");
        s.commitAllData = [this] {
            steps << QStringLiteral("commitAllData");
            m_savedBeforeCommit =
                readPreferences(app.state.gDatabaseFolder.NativePath())->ObjectExists(QStringLiteral("saved at quit"));
        };
        s.redrawThreadCount = [&threads] { return int(threads.size()); };
        s.askRedrawThreadToQuit = [this, &threads](int i) {
            // The previous thread has ended before the next is asked.
            if (i > 0) {
                EXPECT_EQ(threads[i - 1]->State(), cThread::ThreadState::NotRunning);
            }
            steps << QStringLiteral("quit redraw %1").arg(i);
            threads[i]->doQuit = true;
        };
        s.redrawThreadRunning = [&threads](int i) { return threads[i]->State() != cThread::ThreadState::NotRunning; };
        s.endActivity = [this](const App::ProcessActivity&) {
            steps << QStringLiteral("endActivity");
            m_watchdogAtEndActivity = Wendrel::gWendrel() != nullptr;
        };
    }

    bool m_savedBeforeCommit = false;
    bool m_watchdogAtEndActivity = false;
};

}  // namespace

TEST_F(ShutdownTest, StepsRunInTheirOrder)
{
    std::vector<std::unique_ptr<LoopingThread>> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(std::make_unique<LoopingThread>());
        threads.back()->Start();
    }
    recordAllShutdownHooks(threads);
    app.CurrentNSProcessActivity = std::make_shared<int>(1);
    {
        // An idle watchdog driver, so that its removal can be seen.
        Wendrel::startFixing(Wendrel::Settings{.macOS = OSInfo::MacVersion{10, 14}});
    }
    ASSERT_NE(Wendrel::gWendrel(), nullptr);
    app.state.PrefRoot->SetStringValue(QStringLiteral("saved at quit"), QStringLiteral("yes"));

    app.Event_Close();

    const QStringList expected = {
        QStringLiteral("log:Shutting Down..."),
        QStringLiteral("poll"),
        QStringLiteral("poll"),
        QStringLiteral("poll"),
        QStringLiteral("stopHostLink"),
        QStringLiteral("commitAllData"),
        QStringLiteral("quit redraw 0"),
        QStringLiteral("quit redraw 1"),
        QStringLiteral("quit redraw 2"),
        QStringLiteral("endActivity"),
    };
    EXPECT_EQ(steps, expected);
    for (const auto& t : threads)
        EXPECT_EQ(t->State(), cThread::ThreadState::NotRunning);
    EXPECT_FALSE(app.RedrawThreadsLeftRunning());
    EXPECT_FALSE(app.CurrentNSProcessActivity);
    // The watchdog is told last.
    EXPECT_TRUE(m_watchdogAtEndActivity);
    EXPECT_EQ(Wendrel::gWendrel(), nullptr);
    // The preferences were saved after the store was committed.
    EXPECT_FALSE(m_savedBeforeCommit);
    EXPECT_EQ(readPreferences(app.state.gDatabaseFolder.NativePath())->GetStringValue(QStringLiteral("saved at quit")),
              QStringLiteral("yes"));
}

TEST_F(ShutdownTest, WithoutSocketThereAreNoLastWordsButTheStoreAndPreferencesAreWritten)
{
    std::vector<std::unique_ptr<LoopingThread>> threads;
    threads.push_back(std::make_unique<LoopingThread>());  // never started: the wait ends at once
    recordAllShutdownHooks(threads);
    fake.shutdown.hostSocketExists = [] { return false; };
    app.state.PrefRoot->SetStringValue(QStringLiteral("k"), QStringLiteral("v"));

    app.Event_Close();

    EXPECT_EQ(steps, (QStringList{QStringLiteral("stopHostLink"), QStringLiteral("commitAllData"),
                                  QStringLiteral("quit redraw 0")}));
    EXPECT_EQ(readPreferences(app.state.gDatabaseFolder.NativePath())->GetStringValue(QStringLiteral("k")),
              QStringLiteral("v"));
}

// A step that fails (a commit on a full or read-only disk, above all) is
// logged in one line and the steps after it still run: the preferences are
// written and the redraw threads stopped, which would otherwise go on
// drawing from objects that end with the program.
TEST_F(ShutdownTest, AFailingStepIsLoggedInOneLineAndTheLaterStepsStillRun)
{
    const struct {
        const char* name;
        std::function<void(FakeAppParts::Shutdown&)> fail;
        QString failedStep;
    } cases[] = {
        {"the last words",
         [](FakeAppParts::Shutdown& s) { s.pollHostSocket = [] { throw RuntimeException("socket gone"); }; },
         QStringLiteral("saying goodbye to the host")},
        {"the host link",
         [](FakeAppParts::Shutdown& s) { s.stopHostLink = [] { throw std::runtime_error("close failed"); }; },
         QStringLiteral("stopping the host link")},
        {"the commit",
         [](FakeAppParts::Shutdown& s) {
             s.commitAllData = [] { throw RuntimeException("IndexSupport.CommitAllData: read-only file system"); };
         },
         QStringLiteral("committing the unit data")},
        {"the process activity",
         [](FakeAppParts::Shutdown& s) { s.endActivity = [](const App::ProcessActivity&) { throw 42; }; },
         QStringLiteral("ending the process activity")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        std::vector<std::unique_ptr<LoopingThread>> threads;
        for (int i = 0; i < 2; ++i) {
            threads.push_back(std::make_unique<LoopingThread>());
            threads.back()->Start();
        }
        recordAllShutdownHooks(threads);
        c.fail(fake.shutdown);
        app.CurrentNSProcessActivity = std::make_shared<int>(1);
        app.state.PrefRoot->SetStringValue(QStringLiteral("k"), QString::fromLatin1(c.name));
        Wendrel::startFixing(Wendrel::Settings{.macOS = OSInfo::MacVersion{10, 14}});
        m_log.lines.clear();

        EXPECT_NO_THROW(app.Event_Close());

        // Every thread was asked and has ended; the preferences are written.
        EXPECT_TRUE(steps.contains(QStringLiteral("quit redraw 1")));
        for (const auto& t : threads)
            EXPECT_EQ(t->State(), cThread::ThreadState::NotRunning);
        EXPECT_EQ(readPreferences(app.state.gDatabaseFolder.NativePath())->GetStringValue(QStringLiteral("k")),
                  QString::fromLatin1(c.name));
        EXPECT_EQ(Wendrel::gWendrel(), nullptr) << "the watchdog, last, is told";
        int failureLines = 0;
        for (const auto& line : m_log.lines)
            failureLines += line.message.startsWith(QStringLiteral("shut-down: "));
        EXPECT_EQ(failureLines, 1);
        EXPECT_TRUE(m_log.containsPart(QStringLiteral("shut-down: ") + c.failedStep + QStringLiteral(" failed")));
        for (auto& t : threads)
            t->doQuit = true;
        Wendrel::stopFixing();
    }
}

// Shut-down's save of the preferences is the last: one that fails there is
// logged, and the retry of start-up's failed save does not write the file
// once the program is being taken apart.
TEST_F(ShutdownTest, NoPreferencesSaveIsTriedAfterTheFinalOne)
{
    app.state.preferencesRetry.intervalMs = 20;
    const QString folder = app.state.gDatabaseFolder.NativePath();
    const QByteArray before = readFile(folder + QStringLiteral("/Preferences"));
    {
        ReadOnlyFolder readOnly(folder);
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        // Start-up's new colour table could not be saved.
        app.state.PrefRoot->removeContainer(app.state.gColorXML);
        EXPECT_THROW(Globals::MakeColors(app.state), std::exception);
        ASSERT_TRUE(Globals::PreferencesSaveRetrying(app.state));

        app.Event_Close();
        EXPECT_EQ(m_log.countPart(QStringLiteral("shut-down: saving the preferences failed")), 1);
        EXPECT_FALSE(Globals::PreferencesSaveRetrying(app.state));
    }
    spinEventLoop(150);
    EXPECT_EQ(readFile(folder + QStringLiteral("/Preferences")), before);
    EXPECT_FALSE(m_log.containsPart(QStringLiteral("the preferences were saved")));
}

// Preferences that may not be saved (an unreadable file that could not be
// kept aside) are not saved at quit either, and the quit says so.
TEST_F(ShutdownTest, ABlockedPreferencesSaveIsToldAtQuit)
{
    const QString file = app.state.gDatabaseFolder.NativePath() + QStringLiteral("/Preferences");
    const QByteArray before = readFile(file);
    app.state.preferencesSavesBlocked = true;
    app.Event_Close();
    EXPECT_EQ(m_log.countPart(QStringLiteral("shut-down: saving the preferences failed")), 1);
    EXPECT_EQ(readFile(file), before);
}

// A drawing that runs on does not hold the quit: the threads are waited
// for within a bound, the steps after them run, and the program is told
// to end without tearing down what the drawing reads.
TEST_F(ShutdownTest, AQuitEndsWithoutWaitingForADrawingThatRunsOn)
{
    std::vector<std::unique_ptr<LoopingThread>> threads;
    auto drawing = std::make_unique<LongDrawingThread>();
    LongDrawingThread& longDrawing = *drawing;
    threads.push_back(std::move(drawing));
    threads.push_back(std::make_unique<LoopingThread>());
    for (const auto& t : threads)
        t->Start();
    recordAllShutdownHooks(threads);
    fake.shutdown.askRedrawThreadToQuit = [this, &threads](int i) {
        steps << QStringLiteral("quit redraw %1").arg(i);
        threads[i]->doQuit = true;
    };
    app.CurrentNSProcessActivity = std::make_shared<int>(1);
    // Should the quit wait for the drawing after all, the drawing ends by
    // itself long after any bound, and the quit returns behind it.
    std::mutex m;
    std::condition_variable cv;
    bool testDone = false;
    std::thread drawingEnd([&] {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return testDone; });
        longDrawing.drawingDone = true;
    });

    app.Event_Close();
    const bool drawingRanOn = !longDrawing.drawingDone;

    {
        std::lock_guard lock(m);
        testDone = true;
    }
    cv.notify_all();
    drawingEnd.join();
    EXPECT_TRUE(drawingRanOn) << "the quit waited for the drawing to end";
    EXPECT_TRUE(app.RedrawThreadsLeftRunning());
    EXPECT_TRUE(m_log.containsPart(QStringLiteral("shut-down: redraw thread 0 is still drawing")));
    // The idle thread, asked only after the drawing used up the bound, still
    // had time to see its request: it is not reported as drawing.
    EXPECT_FALSE(m_log.containsPart(QStringLiteral("shut-down: redraw thread 1 is still drawing")));
    EXPECT_EQ(threads[1]->State(), cThread::ThreadState::NotRunning);
    // Every thread was asked, and the steps after the threads ran.
    EXPECT_TRUE(steps.contains(QStringLiteral("quit redraw 1")));
    EXPECT_TRUE(steps.contains(QStringLiteral("endActivity")));
    EXPECT_FALSE(app.CurrentNSProcessActivity);
}

TEST_F(ShutdownTest, AppleEventsOfTheProgramsClassGoToScripting)
{
    QStringList seen;
    fake.suiteEvents = [&](const QString& cls, const QString& id, AppleEvent&) {
        seen << cls + QLatin1Char('/') + id;
        return true;
    };
    // The entry only passes the event on; no descriptor is looked at here.
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("GGLs"));
    EXPECT_TRUE(app.Event_HandleAppleEvent(event, QStringLiteral("Vemo"), QStringLiteral("GGLs")));
    EXPECT_TRUE(app.Event_HandleAppleEvent(event, QStringLiteral("vEMO"), QStringLiteral("Qury")));
    EXPECT_FALSE(app.Event_HandleAppleEvent(event, QStringLiteral("aevt"), QStringLiteral("quit")));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Vemo/GGLs"), QStringLiteral("vEMO/Qury")}));
}
