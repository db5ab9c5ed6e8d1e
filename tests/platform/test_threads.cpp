// Cooperative threads on the baton: no interleaving between yield points,
// FIFO hand-off, sleeps and Resume, workers running while the main thread
// waits in an event loop (modal ones included), parallel work with the baton
// released, semaphores and critical sections, calls and timers on the main
// thread, and exceptions trapped at the thread edge.
//
// Nothing here asserts an upper bound on time: waits have generous deadlines
// that only a broken hand-off can reach.

#include "platform/Baton.h"
#include "platform/DisplayConnection.h"
#include "platform/MainThread.h"
#include "platform/cApplication.h"
#include "platform/cCriticalSection.h"
#include "platform/cSemaphore.h"
#include "platform/cThread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vemotest {
// Not derived from std::exception, so the trap has to find its type name without what(). It sits
// in a named namespace so that the name reads plainly as vemotest::BrokenRecord.
struct BrokenRecord {
    int index;
};
}  // namespace vemotest

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Shared by the waits and loops below as the point of giving up. It turns a hang into a failed
// check and is not a measure of speed.
constexpr auto kDeadline = 20s;

// Waits on the main thread with the baton handed on, so workers can run.
bool WaitUntil(const std::function<bool()>& done, Clock::duration limit = kDeadline)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        // Lives for one pass of the loop, so the baton is let go during the sleep and taken back
        // before done() is called again. Conditions can therefore read plain variables that
        // workers change under the baton, without atomics.
        BatonRelease released;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits, keeping the baton, until n threads are queued for it. Threads queue
// without needing the baton, so this cannot deadlock.
bool SpinUntilQueued(int n)
{
    const auto end = Clock::now() + kDeadline;
    while (Baton::Waiting() < n) {
        if (Clock::now() > end)
            return false;
        // Gives up the processor only, not the baton, so the queue builds up while no worker gets
        // to run.
        std::this_thread::yield();
    }
    return true;
}

// Lets a test give the thread's work as a lambda. The body receives the thread itself because
// Sleep may be called only from the thread it belongs to.
class FnThread : public cThread {
public:
    explicit FnThread(std::function<void(FnThread&)> body) : mBody(std::move(body)) {}
    // The wait has to happen here and not in a base destructor: by then mBody and this class's Run
    // would be gone while the worker might still use them. It also keeps locals declared before
    // the thread alive until the body has ended.
    ~FnThread() override
    {
        WaitUntil([&] { return State() == ThreadState::NotRunning; });
    }

    // Start sets the state to Running at once, so calling this straight after Start cannot take a
    // thread that has not had its turn for a finished one. On a thread that was never started it
    // returns true immediately.
    bool Finish()
    {
        return WaitUntil([&] { return State() == ThreadState::NotRunning; });
    }

protected:
    void Run() override { mBody(*this); }

private:
    std::function<void(FnThread&)> mBody;
};

// Runs loop until quit, with a safety timer; returns false when the safety
// timer ended it.
bool RunLoop(QEventLoop& loop)
{
    // Set only by the safety timer. The loop ends through quit() in either case, so this flag is
    // what tells a normal end from a hang.
    bool timedOut = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    safety.start(std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
    loop.exec();
    return !timedOut;
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called for an exception that leaves a thread's Run, a main thread call or an event
        // handler. The tests compare the collected type names.
        cThread::SetTrappedExceptionHandler(
            [this](std::exception_ptr, const std::string& type) { trapped.push_back(type); });
    }
    void TearDown() override
    {
        // Taken out first because the handler captures this fixture, which is about to be
        // destroyed.
        cThread::SetTrappedExceptionHandler({});
        EXPECT_TRUE(Baton::IsHeld()) << "the test main must get the baton back";
    }

    std::vector<std::string> trapped;
};

// --- Mutual exclusion ------------------------------------------------------

// Code between two yield points runs as one piece. The check uses only
// relaxed atomics, so it reports an interleaving instead of racing on it.
struct Region {
    // The number of whoever entered last; -1 stands for nobody and matches none of the callers,
    // which use 0, 1 and 2.
    std::atomic<int> owner{-1};
    std::atomic<long> counter{0};
    std::atomic<int> violations{0};

    // Two independent signs of an interleaving: another caller's number appearing in owner during
    // the loop, and a lost update of counter.
    void Enter(int me)
    {
        owner.store(me, std::memory_order_relaxed);
        const long before = counter.load(std::memory_order_relaxed);
        for (int i = 0; i < 300; ++i) {
            if (owner.load(std::memory_order_relaxed) != me)
                violations.fetch_add(1);
        }
        // A separate load and store in place of fetch_add, on purpose. If two callers both loaded
        // 10, both would store 11, and the total would end one short of the calls made.
        counter.store(before + 1, std::memory_order_relaxed);
    }
};

TEST_F(Threads, TwoWorkersAndMainNeverInterleaveBetweenYields)
{
    constexpr int kRounds = 4000;
    Region region;
    auto body = [&](int me) {
        return [&, me](FnThread& self) {
            for (int i = 0; i < kRounds; ++i) {
                region.Enter(me);
                // Mixes the two kinds of yield point: rounds 0, 16, 32 and so on go through
                // Sleep(0), the others through YieldToNextThread.
                if (i % 16 == 0)
                    self.Sleep(0);
                else
                    YieldToNextThread();
            }
        };
    };
    FnThread a(body(1)), b(body(2));
    a.Start();
    b.Start();

    long mainRounds = 0;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // Two entries with a yield between them, so the main thread also gives workers a chance in
        // the middle of a handler and not only between events.
        region.Enter(0);
        ++mainRounds;
        YieldToNextThread();
        region.Enter(0);
        ++mainRounds;
        // The states are checked with the baton held, and once both workers have ended nothing
        // else enters the region, so the totals below are final.
        if (a.State() == cThread::ThreadState::NotRunning && b.State() == cThread::ThreadState::NotRunning)
            loop.quit();
    });
    tick.start(0);
    ASSERT_TRUE(RunLoop(loop));

    EXPECT_EQ(region.violations.load(), 0);
    // Both workers make 4000 entries, so the counter must be 8000 plus the main thread's own
    // rounds.
    EXPECT_EQ(region.counter.load(), 2 * kRounds + mainRounds) << "an update was lost to an interleaving";
    EXPECT_GT(mainRounds, 0);
}

// --- Hand-off order --------------------------------------------------------

TEST_F(Threads, HandOffIsFirstComeFirstServed)
{
    std::vector<int> log;
    auto body = [&](int me) {
        return [&, me](FnThread& self) {
            log.push_back(me);
            self.Sleep(0);
            log.push_back(me);
        };
    };
    FnThread a(body(1)), b(body(2)), c(body(3));
    a.Start();
    // Waiting for each thread to queue before starting the next fixes the order as 1, 2, 3;
    // otherwise the system's thread start-up would decide it. The main thread keeps the baton
    // throughout, so none of them runs yet.
    ASSERT_TRUE(SpinUntilQueued(1));
    b.Start();
    ASSERT_TRUE(SpinUntilQueued(2));
    c.Start();
    ASSERT_TRUE(SpinUntilQueued(3));

    // The main thread goes behind a, b, c; each of them goes behind it again.
    Baton::HandOn();
    // The queue is a, b, c and then main. Each worker logs its number and its Sleep(0) puts it
    // behind main, so main returns after exactly one entry from each, with a, b, c queued again
    // for the second HandOn.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    Baton::HandOn();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(a.Finish() && b.Finish() && c.Finish());
}

TEST_F(Threads, YieldHandsOnOnlyToAWaiterOnceTheSliceHasRun)
{
    std::vector<int> log;
    FnThread a([&](FnThread&) { log.push_back(1); });
    FnThread renew([&](FnThread&) { log.push_back(2); });

    YieldToNextThread();  // nobody waits: keeps the baton, whatever the slice
    EXPECT_TRUE(Baton::IsHeld());
    EXPECT_FALSE(Baton::SliceOver());

    // A fresh slice: the baton goes to `renew` and comes back, so the main
    // thread's new slice begins after `before`.
    renew.Start();
    ASSERT_TRUE(SpinUntilQueued(1));
    // Taken before the hand-off, so it is earlier than the start of the main thread's new slice.
    // The time measured from here can be longer than the slice but not shorter, which is all the
    // check below needs.
    const auto before = Clock::now();
    Baton::HandOn();
    ASSERT_EQ(log, (std::vector<int>{2}));
    log.clear();

    // Yields with a waiter present keep the baton until the slice has run,
    // then the next one hands on.
    a.Start();
    ASSERT_TRUE(SpinUntilQueued(1));
    const auto end = Clock::now() + kDeadline;
    // The log stays empty until the worker gets the baton, so the loop ends at the first yield
    // that really hands on. The deadline only guards against one that never does.
    while (log.empty() && Clock::now() < end)
        YieldToNextThread();
    const auto handedOn = Clock::now();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_GE(handedOn - before, std::chrono::milliseconds(Baton::kSliceMs));
    EXPECT_FALSE(Baton::SliceOver()) << "a new slice began when the baton came back";
    EXPECT_TRUE(a.Finish() && renew.Finish());
}

// --- Thread state, Sleep and Resume -----------------------------------------

TEST_F(Threads, StateAndCurrentFollowTheRun)
{
    cThread* seenCurrent = nullptr;
    // On cSemaphore, Signal takes a permit and waits if there is none, while Release gives one
    // back. With no permits at the start, the body stops at the gate until the main thread
    // releases it.
    cSemaphore gate(0);
    FnThread a([&](FnThread& self) {
        seenCurrent = cThread::Current();
        gate.Signal();
    });
    EXPECT_EQ(cThread::Current(), nullptr) << "the main thread has no cThread";
    EXPECT_EQ(a.State(), cThread::ThreadState::NotRunning);
    a.Start();
    // The main thread has not let the baton go, so the body cannot have begun; Start itself sets
    // this state.
    EXPECT_EQ(a.State(), cThread::ThreadState::Running);
    EXPECT_THROW(a.Start(), std::logic_error);
    ASSERT_TRUE(WaitUntil([&] { return a.State() == cThread::ThreadState::Waiting; }));
    EXPECT_EQ(seenCurrent, &a);
    gate.Release();
    ASSERT_TRUE(a.Finish());

    // A finished thread can run again.
    seenCurrent = nullptr;
    // The permit is there before the second run starts, so this time the body passes the gate
    // without waiting.
    gate.Release();
    a.Start();
    ASSERT_TRUE(a.Finish());
    EXPECT_EQ(seenCurrent, &a);
    EXPECT_THROW(a.Sleep(0), std::logic_error) << "only the thread itself may sleep";
}

// Ending or restarting a thread whose Run has returned needs no wait for
// the baton, so it must not hand the baton on: a waiting worker would
// otherwise run in the middle of the caller's sequence.
enum class FinishedThreadAction { DestroyNeverStarted, DestroyFinished, RestartFinished };

class FinishedThread : public Threads, public ::testing::WithParamInterface<FinishedThreadAction> {};

TEST_P(FinishedThread, IsNoYieldPoint)
{
    std::vector<int> log;
    auto finished = std::make_unique<FnThread>([&](FnThread&) { log.push_back(2); });
    // A thread that was never started skips the run, so the destructor is also tried with no run
    // behind it. The other two actions need a completed run, whose entry is cleared from the log.
    if (GetParam() != FinishedThreadAction::DestroyNeverStarted) {
        finished->Start();
        ASSERT_TRUE(finished->Finish());
        log.clear();
    }
    FnThread waiter([&](FnThread&) { log.push_back(1); });
    waiter.Start();
    // From here on a worker is ready to take the baton at the first chance, so a hidden hand-on in
    // the next lines would show.
    ASSERT_TRUE(SpinUntilQueued(1));

    // The two zeros bracket the action. If it handed the baton on, the waiter's 1 would land
    // between them and the log would read 0, 1, 0.
    log.push_back(0);
    if (GetParam() == FinishedThreadAction::RestartFinished)
        finished->Start();
    else
        finished.reset();
    log.push_back(0);
    EXPECT_EQ(log, (std::vector<int>{0, 0}));

    ASSERT_TRUE(waiter.Finish());
    // Null after reset(), so only the restarted thread is waited for here.
    if (finished) {
        ASSERT_TRUE(finished->Finish());
        EXPECT_EQ(log, (std::vector<int>{0, 0, 1, 2})) << "the restarted run queues behind the waiter";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, FinishedThread,
                         ::testing::Values(FinishedThreadAction::DestroyNeverStarted,
                                           FinishedThreadAction::DestroyFinished,
                                           FinishedThreadAction::RestartFinished),
                         [](const auto& info) {
                             switch (info.param) {
                             case FinishedThreadAction::DestroyNeverStarted:
                                 return std::string("DestroyNeverStarted");
                             case FinishedThreadAction::DestroyFinished:
                                 return std::string("DestroyFinished");
                             default:
                                 return std::string("RestartFinished");
                             }
                         });

struct SleepCase {
    const char* name;
    // Passed to Sleep as its second argument: whether Resume may cut this sleep short.
    bool wakeEarly;
    bool resumeBeforeSleep;  // Resume while the thread still runs
    bool endsEarly;
};

class SleepAndResume : public Threads, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepAndResume, ResumeEndsOnlyAWakeableSleep)
{
    const SleepCase& c = GetParam();
    // When Resume should end the sleep, it is set to ten minutes, far beyond the 20 s deadline, so
    // a Resume without effect fails in Finish. Otherwise it is 150 ms, which must pass in full.
    const int sleepMs = c.endsEarly ? 600000 : 150;
    Clock::duration slept{};
    FnThread a([&](FnThread& self) {
        const auto start = Clock::now();
        self.Sleep(sleepMs, c.wakeEarly);
        slept = Clock::now() - start;
    });
    a.Start();
    if (c.resumeBeforeSleep) {
        // Start does not hand the baton on, so the body has not reached Sleep yet. A Resume that
        // was remembered would end the later sleep at once and fail the lower bound below.
        a.Resume();
    } else {
        // Resume must find the thread really asleep; without this wait, the case would turn into
        // the one above.
        ASSERT_TRUE(WaitUntil([&] { return a.State() == cThread::ThreadState::Sleeping; }));
        a.Resume();
    }
    ASSERT_TRUE(a.Finish());
    if (!c.endsEarly) {
        EXPECT_GE(slept, std::chrono::milliseconds(sleepMs));
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SleepAndResume,
                         ::testing::Values(SleepCase{"Wakeable", true, false, true},
                                           SleepCase{"NotWakeable", false, false, false},
                                           SleepCase{"ResumeBeforeSleepIsForgotten", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The main thread's event loops --------------------------------------------

enum class LoopKind { PlainLoop, ModalDialog, ModalDialogInsideAnEvent };

class WhileMainWaits : public Threads, public ::testing::WithParamInterface<LoopKind> {};

// The worker only yields, so it can progress only while the main thread has
// let the baton go; it ends the loop itself once it has done its work.
TEST_P(WhileMainWaits, AWorkerProgressesAndTheMainThreadGetsTheBatonBack)
{
    constexpr int kSteps = 2000;
    int steps = 0;
    bool heldInCall = false;
    bool heldAfterLoop = false;
    // Set in the switch before the worker starts, because how to end the loop depends on its kind.
    std::function<void()> quit;
    FnThread worker([&](FnThread&) {
        for (steps = 0; steps < kSteps; ++steps)
            YieldToNextThread();
        // Loops and dialogs belong to the main thread, so the worker asks for the end through a
        // posted call. The call also records that it ran with the baton and outside any cThread.
        CallOnMainThread([&] {
            heldInCall = Baton::IsHeld() && cThread::Current() == nullptr;
            quit();
        });
    });

    QEventLoop outer;
    QDialog dialog;
    bool finished = false;
    // exec() blocks in a loop of its own, and the worker gets its turns only if that loop lets the
    // baton go. The check after it shows that the baton has been taken back.
    auto runModal = [&] {
        worker.Start();
        dialog.exec();
        heldAfterLoop = Baton::IsHeld();
        finished = true;
    };
    switch (GetParam()) {
    case LoopKind::PlainLoop:
        quit = [&] { outer.quit(); };
        worker.Start();
        finished = RunLoop(outer);
        heldAfterLoop = Baton::IsHeld();
        break;
    case LoopKind::ModalDialog:
        quit = [&] { dialog.accept(); };
        // Closes the dialog with reject when the worker never ends it. That is why the result is
        // compared with Accepted: exec() returning alone does not prove success.
        QTimer::singleShot(kDeadline, &dialog, &QDialog::reject);
        runModal();
        finished = dialog.result() == QDialog::Accepted;
        break;
    case LoopKind::ModalDialogInsideAnEvent:
        quit = [&] { dialog.accept(); };
        QTimer::singleShot(kDeadline, &dialog, &QDialog::reject);
        // Starts the dialog from a handler of the outer loop, so one loop runs inside another's
        // event. The outer loop is quit only after the dialog has returned.
        QTimer::singleShot(0, &outer, [&] {
            runModal();
            outer.quit();
        });
        ASSERT_TRUE(RunLoop(outer));
        finished = finished && dialog.result() == QDialog::Accepted;
        break;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(steps, kSteps);
    EXPECT_TRUE(heldInCall) << "calls run on the main thread with the baton";
    EXPECT_TRUE(heldAfterLoop) << "code after a nested loop must hold the baton";
    EXPECT_TRUE(worker.Finish());
}

INSTANTIATE_TEST_SUITE_P(Threads, WhileMainWaits,
                         ::testing::Values(LoopKind::PlainLoop, LoopKind::ModalDialog,
                                           LoopKind::ModalDialogInsideAnEvent),
                         [](const auto& info) {
                             switch (info.param) {
                             case LoopKind::PlainLoop:
                                 return std::string("PlainLoop");
                             case LoopKind::ModalDialog:
                                 return std::string("ModalDialog");
                             default:
                                 return std::string("ModalDialogInsideAnEvent");
                             }
                         });

TEST_F(Threads, EventHandlersRunWithTheBaton)
{
    bool held = false;
    QEventLoop loop;
    // The result is stored and checked after the loop, since an expectation inside the handler
    // would pass unnoticed if the handler never ran.
    QTimer::singleShot(1, &loop, [&] {
        held = Baton::IsHeld();
        loop.quit();
    });
    ASSERT_TRUE(RunLoop(loop));
    EXPECT_TRUE(held);
}

// --- Work with the baton released ------------------------------------------

TEST_F(Threads, TwoThreadsInsideBatonReleaseRunInParallel)
{
    // Grows but never shrinks. A thread adds itself and then waits to see 2, which can happen only
    // if the other gets in while this one is still inside. The counters are atomic because neither
    // thread holds the baton here.
    std::atomic<int> inside{0};
    std::atomic<int> overlapped{0};
    auto body = [&](FnThread&) {
        BatonRelease released;
        EXPECT_FALSE(Baton::IsHeld());
        inside.fetch_add(1);
        const auto end = Clock::now() + kDeadline;
        while (inside.load() < 2 && Clock::now() < end)
            std::this_thread::yield();
        if (inside.load() == 2)
            overlapped.fetch_add(1);
    };
    FnThread a(body), b(body);
    a.Start();
    b.Start();
    EXPECT_TRUE(a.Finish() && b.Finish());
    // Both threads must have seen the other. If the baton were still held, the first would wait
    // alone until its deadline and count nothing.
    EXPECT_EQ(overlapped.load(), 2);
}

// --- Semaphores and critical sections ----------------------------------------

TEST_F(Threads, SemaphoreCountsPermits)
{
    cSemaphore sem(2);
    EXPECT_TRUE(sem.TrySignal());
    EXPECT_TRUE(sem.TrySignal());
    // Both permits are taken, so the third try fails at once instead of waiting.
    EXPECT_FALSE(sem.TrySignal());
    sem.Release();
    EXPECT_EQ(sem.Permits(), 1);
    sem.Signal();  // a free permit: no wait
    EXPECT_EQ(sem.Permits(), 0);
}

TEST_F(Threads, SemaphoreServesWaitersInOrderAndAPollNeverOvertakes)
{
    cSemaphore sem(0);
    std::vector<int> log;
    auto body = [&](int me) {
        return [&, me](FnThread&) {
            sem.Signal();
            log.push_back(me);
        };
    };
    FnThread a(body(1)), b(body(2));
    a.Start();
    // The first thread must already be waiting on the semaphore before the second starts, so that
    // their order there is known.
    ASSERT_TRUE(WaitUntil([&] { return a.State() == cThread::ThreadState::Waiting; }));
    b.Start();
    ASSERT_TRUE(WaitUntil([&] { return b.State() == cThread::ThreadState::Waiting; }));

    sem.Release();
    // The main thread still holds the baton, so the first waiter has not run since the release.
    // The permit must already be set aside for it, or this poll would jump the queue.
    EXPECT_FALSE(sem.TrySignal()) << "the permit belongs to the first waiter";
    ASSERT_TRUE(a.Finish());
    EXPECT_EQ(log, std::vector<int>{1});
    // One release serves one waiter, so the second stays blocked until the next.
    EXPECT_EQ(b.State(), cThread::ThreadState::Waiting);
    sem.Release();
    ASSERT_TRUE(b.Finish());
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(Threads, MainThreadWaitingOnASemaphoreHandsTheBatonOn)
{
    cSemaphore sem(1);
    bool workerHeldPermit = false;
    FnThread worker([&](FnThread& self) {
        sem.Signal();
        workerHeldPermit = true;
        // Keeps the permit while asleep, so the main thread's Signal below finds none and really
        // has to wait.
        self.Sleep(20);
        sem.Release();
    });
    worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return workerHeldPermit; }));
    sem.Signal();  // only returns if the worker gets to run and release
    EXPECT_TRUE(Baton::IsHeld());
    sem.Release();
    EXPECT_TRUE(worker.Finish());
}

TEST_F(Threads, APermitGoesBackOnceOnEveryPathOut)
{
    cSemaphore sem(1);
    // Each way out starts with one free permit and must leave one behind, since the same semaphore
    // goes on to the next.
    const struct {
        const char* name;
        std::function<void()> leave;
    } paths[] = {
        {"the scope ends", [&] { const SemaphorePermit permit(sem); }},
        {"a return",
         [&] {
             const SemaphorePermit permit = SemaphorePermit::TryTake(&sem);
             if (permit)
                 return;
             // Reached only when the permit is empty; the return above is the way out being tried.
             ADD_FAILURE() << "a free permit was not taken";
         }},
        {"an exception",
         [&] {
             try {
                 const SemaphorePermit permit(sem);
                 EXPECT_EQ(sem.Permits(), 0);
                 // Unwinding destroys the permit before the catch block is entered, so the handler
                 // already sees it given back.
                 throw std::runtime_error("drawing failed");
             } catch (const std::runtime_error&) {
                 EXPECT_EQ(sem.Permits(), 1) << "given back before the handler runs";
             }
         }},
        {"moved on, then the new holder's scope ends",
         [&] {
             SemaphorePermit first(sem);
             {
                 // The move must empty the first holder. Otherwise both destructors would give the
                 // permit back and the count would rise to 2.
                 const SemaphorePermit second = std::move(first);
                 EXPECT_FALSE(first.held());
                 EXPECT_EQ(sem.Permits(), 0);
             }
             EXPECT_EQ(sem.Permits(), 1);
         }},
        {"assigned over: the old permit goes back, the new one stays",
         [&] {
             // Declared before the permit, so it is destroyed after it and is still there when the
             // permit lets go.
             cSemaphore other(1);
             SemaphorePermit permit(sem);
             permit = SemaphorePermit::TryTake(&other);
             EXPECT_EQ(sem.Permits(), 1);
             EXPECT_EQ(other.Permits(), 0);
             // Assigning an empty permit is a way to give one back before the scope ends.
             permit = SemaphorePermit();
             EXPECT_EQ(other.Permits(), 1);
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        path.leave();
        // A count of 0 would mean the permit was lost, and 2 that it was given back twice.
        EXPECT_EQ(sem.Permits(), 1) << "given back exactly once";
    }
}

TEST_F(Threads, ATryTakenPermitIsEmptyWhenNoneIsFree)
{
    cSemaphore sem(1);
    const SemaphorePermit holder = SemaphorePermit::TryTake(&sem);
    ASSERT_TRUE(holder.held());
    {
        const SemaphorePermit polled = SemaphorePermit::TryTake(&sem);
        EXPECT_FALSE(polled) << "never waits";
        // A null semaphore yields an empty permit, so callers may pass an optional semaphore
        // without testing it first.
        EXPECT_FALSE(SemaphorePermit::TryTake(nullptr).held());
    }
    // Both empty permits have been destroyed by now; had either given something back, the count
    // would be 1 while the holder still has its permit.
    EXPECT_EQ(sem.Permits(), 0) << "an empty permit gives nothing back";
}

TEST_F(Threads, APermitThatWaitsGetsTheOneItsHolderGivesBack)
{
    cSemaphore sem(1);
    bool workerHolds = false;
    bool workerDone = false;
    FnThread worker([&](FnThread& self) {
        const SemaphorePermit permit(sem);
        workerHolds = true;
        self.Sleep(20);
        // Set while the permit is still held, since the permit goes back only when the body's
        // scope ends. Whoever gets the permit next must therefore find this true.
        workerDone = true;
    });
    worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return workerHolds; }));
    {
        const SemaphorePermit mine(sem);  // waits, baton handed on
        EXPECT_TRUE(workerDone);
        EXPECT_EQ(sem.Permits(), 0);
    }
    EXPECT_EQ(sem.Permits(), 1);
    EXPECT_TRUE(worker.Finish());
}

TEST_F(Threads, CriticalSectionIsReentrantForItsOwner)
{
    cCriticalSection section;
    // Begins as true, so the later check for false also proves that the worker ran and was turned
    // away.
    bool triedWhileOwned = true;
    bool entered = false;
    FnThread worker([&](FnThread&) {
        triedWhileOwned = section.TryEnter();
        section.Enter();
        entered = true;
        section.Leave();
    });

    section.Enter();
    // The owner enters a second time without blocking, so the section now needs two calls of
    // Leave.
    EXPECT_TRUE(section.TryEnter());
    worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return worker.State() == cThread::ThreadState::Waiting; }));
    EXPECT_FALSE(triedWhileOwned);

    section.Leave();  // entered twice: still owned
    // The condition is never true, so this simply hands the baton on for 30 ms. That gives the
    // worker time to get in if the first Leave had wrongly freed the section.
    WaitUntil([] { return false; }, 30ms);
    EXPECT_FALSE(entered);
    EXPECT_EQ(worker.State(), cThread::ThreadState::Waiting);

    section.Leave();
    ASSERT_TRUE(worker.Finish());
    EXPECT_TRUE(entered);
    // The section has no owner now, and a Leave without an Enter is an error. The TryEnter after
    // it shows that the failed call left the section usable.
    EXPECT_THROW(section.Leave(), std::logic_error);
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

// --- Calls and timers on the main thread ------------------------------------

TEST_F(Threads, CallsRunOnTheMainThreadInPostingOrder)
{
    constexpr int kPerWorker = 300;
    std::vector<int> posted, ran;
    QEventLoop loop;
    auto post = [&](int token) {
        // Recording the token and posting the call happen with no yield point between them, so
        // posted holds the true posting order across all three threads.
        posted.push_back(token);
        CallOnMainThread([&, token] {
            // A -1 in the list makes the final comparison fail, so a call on the wrong thread or
            // without the baton is caught there.
            if (QThread::currentThread() != qApp->thread() || !Baton::IsHeld())
                ran.push_back(-1);
            ran.push_back(token);
            // Two workers post 300 calls each and the main thread one, 601 in all. The call that
            // completes the count ends the loop.
            if (ran.size() == posted.size() && posted.size() == 2 * kPerWorker + 1)
                loop.quit();
        });
    };
    auto body = [&](int base) {
        return [&, base](FnThread& self) {
            for (int i = 0; i < kPerWorker; ++i) {
                post(base + i);
                // Lets the other worker in after every seventh post, so the two mix their calls
                // and the order is not simply one block after the other.
                if (i % 7 == 0)
                    self.Sleep(0);
            }
        };
    };
    FnThread a(body(1000)), b(body(2000));
    a.Start();
    b.Start();
    post(0);
    EXPECT_TRUE(ran.empty()) << "a call from the main thread is not run at once";
    ASSERT_TRUE(RunLoop(loop));
    EXPECT_EQ(ran, posted);
    EXPECT_TRUE(a.Finish() && b.Finish());
}

// accepted is what CallOnMainThread returns at once. runs and refused tell which of the two
// callbacks is called later, when the turn comes.
struct TargetCase {
    const char* name;
    bool nullTarget;
    bool deleteBeforeTurn;
    bool accepted;
    bool runs;
    bool refused;
};

class CallTargets : public Threads, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CallTargets, ACallIsRefusedWhenItsTargetIsGone)
{
    const TargetCase& c = GetParam();
    auto* target = new QObject;
    bool ran = false, refused = false;
    // With a null target the call is turned down on the spot: it returns false, and neither
    // callback runs afterwards.
    const bool accepted = CallOnMainThread(
        c.nullTarget ? nullptr : target, [&] { ran = true; }, [&] { refused = true; });
    // The call has been accepted but the loop has not turned yet, so the target disappears while
    // the call is waiting.
    if (c.deleteBeforeTurn)
        delete target;

    QEventLoop loop;
    // Posted after the call under test. Calls run in posting order, so once this one quits the
    // loop, the first has had its turn.
    CallOnMainThread([&] { loop.quit(); });
    ASSERT_TRUE(RunLoop(loop));
    // The deleting cases are done with the target already; here it is freed so that it does not
    // leak.
    if (!c.deleteBeforeTurn)
        delete target;
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Threads, CallTargets,
                         ::testing::Values(TargetCase{"Alive", false, false, true, true, false},
                                           TargetCase{"DeletedBeforeItsTurn", false, true, true, false, true},
                                           TargetCase{"Null", true, false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Threads, ATimerArmedByAWorkerFiresOnTheMainThread)
{
    MainTimer timer;
    QEventLoop loop;
    bool onMain = false;
    FnThread worker([&](FnThread&) {
        // Armed from the worker, but the callback has to run in the main thread's loop, with the
        // baton and with no cThread as the current one.
        timer.Start(10, MainTimer::Mode::SingleShot, [&] {
            onMain = QThread::currentThread() == qApp->thread() && cThread::Current() == nullptr && Baton::IsHeld();
            loop.quit();
        });
    });
    worker.Start();
    ASSERT_TRUE(RunLoop(loop));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timer.IsArmed()) << "a single shot is spent once it has fired";
    EXPECT_TRUE(worker.Finish());
}

TEST_F(Threads, APeriodicTimerStoppedByAWorkerNeverFiresAgain)
{
    MainTimer timer;
    int fired = 0;
    int firedAtStop = -1;
    FnThread worker([&](FnThread& self) {
        // fired is a plain int: the callback and the worker's checks both run with the baton, so
        // they cannot overlap.
        timer.Start(2, MainTimer::Mode::Periodic, [&] { ++fired; });
        while (fired < 3)
            self.Sleep(1);
        // There is no yield point between stopping and copying the count, so a firing cannot slip
        // in between.
        timer.Stop();
        firedAtStop = fired;
    });
    worker.Start();
    // No event loop runs during WaitUntil, so the condition processes events itself; without that
    // the timer would not fire and the worker would wait for 3 for ever.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return worker.State() == cThread::ThreadState::NotRunning;
    }));
    QEventLoop loop;
    // 40 ms is room for about twenty periods of 2 ms, so a timer that was still armed would raise
    // the count above firedAtStop.
    QTimer::singleShot(40, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(firedAtStop, 3);
    EXPECT_EQ(fired, firedAtStop);
    EXPECT_FALSE(timer.IsArmed());
}

// --- Exceptions at the thread edge -------------------------------------------

TEST_F(Threads, AnExceptionEscapingRunReachesTheHandlerAndTheProcessGoesOn)
{
    FnThread a([](FnThread&) { throw std::runtime_error("disk gone"); });
    FnThread b([](FnThread&) { throw vemotest::BrokenRecord{7}; });
    a.Start();
    // The first thread has ended before the second starts, which fixes the order of the two names
    // in trapped.
    ASSERT_TRUE(a.Finish());
    b.Start();
    ASSERT_TRUE(b.Finish());
    EXPECT_EQ(trapped, (std::vector<std::string>{"std::runtime_error", "vemotest::BrokenRecord"}));
}

TEST_F(Threads, AnExceptionInAMainThreadCallOrEventIsTrappedAndLaterCallsRun)
{
    QEventLoop loop;
    bool laterRan = false;
    // Nothing runs before the loop starts. The call is delivered first, then the timer's handler,
    // and the trapped names below follow that order.
    CallOnMainThread([] { throw std::out_of_range("row 12"); });
    QTimer::singleShot(0, &loop, [] { throw std::invalid_argument("bad tag"); });
    // Posts one more call after both failures, to show that neither the queue of calls nor the
    // loop was stopped by an exception.
    QTimer::singleShot(5, &loop, [&] {
        CallOnMainThread([&] {
            laterRan = true;
            loop.quit();
        });
    });
    ASSERT_TRUE(RunLoop(loop));
    EXPECT_TRUE(laterRan);
    EXPECT_EQ(trapped, (std::vector<std::string>{"std::out_of_range", "std::invalid_argument"}));
}

}  // namespace

// Qt reports the display's loss from inside its event loop, outside any
// event delivery, and the program's orderly end runs right there: it closes
// windows and delivers posted events itself. It must hold the baton from its
// first step to its last, with no worker running in between (a worker woken
// there would run among objects being committed and torn down).
TEST(DisplayLoss, TheOrderlyEndHoldsTheBatonToItsLastStep)
{
    std::atomic<bool> stop{false};
    std::atomic<int> workerRuns{0};
    FnThread worker([&](FnThread& self) {
        while (!stop.load()) {
            workerRuns.fetch_add(1);
            // Puts the worker back in the queue after every count, so it is ready to take the
            // baton whenever the main thread lets go.
            self.Sleep(0);
        }
    });
    QWidget window;
    window.show();

    bool called = false;
    bool heldAfterClose = false;
    bool heldAtEnd = false;
    // Starts different from runsAtEnd, so the comparison at the end fails if the callback never
    // ran.
    int runsAtStart = -1;
    int runsAtEnd = -2;
    DisplayConnection::LossWatch watch([&] {
        called = true;
        // The callback does not begin inside an event handler, so it cannot count on having the
        // baton and takes it before touching anything. The worker's count is read only after that.
        Baton::Acquire();
        runsAtStart = workerRuns.load();
        window.close();
        heldAfterClose = Baton::IsHeld();
        // Past the slice: a delivery that offered the baton would hand it on.
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * Baton::kSliceMs));
        // An event of its own makes sure that ProcessEvents has at least one delivery to make, now
        // that the slice is over. postEvent takes ownership of the event.
        QObject target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        cApplication::ProcessEvents();
        heldAtEnd = Baton::IsHeld();
        runsAtEnd = workerRuns.load();
        // Ends exec() with 0, while the safety timer below ends it with 1, so rc tells which of
        // them did.
        QCoreApplication::exit(0);
    });

    worker.Start();
    ASSERT_TRUE(SpinUntilQueued(1));
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection once;
    // aboutToBlock is emitted by the dispatcher just before it sleeps, so a direct connection runs
    // the code inside the loop but outside any event.
    once = QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [&] {
            // Disconnected before the message is written, because the callback processes events
            // itself and could otherwise come back here.
            QObject::disconnect(once);
            // No connection really breaks: the text of this warning is what sets off the watch.
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        },
        Qt::DirectConnection);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(kDeadline);
    // The cast relies on the test program having created a cApplication as its application object.
    const int rc = static_cast<cApplication*>(QCoreApplication::instance())->exec();
    // The worker loops until it sees this, so it has to be set before Finish, which also gives it
    // the baton to see it.
    stop = true;
    EXPECT_TRUE(worker.Finish());

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(called);
    EXPECT_TRUE(heldAfterClose);
    EXPECT_TRUE(heldAtEnd);
    EXPECT_EQ(runsAtStart, runsAtEnd) << "a worker ran during the orderly end";
}

// Qt's threads and workers write messages at any moment, also while the
// watch comes and goes: each goes to the handler in place before the watch
// (none to Qt's default one, none lost),
// and none reaches a watch's freed state (seen by the sanitizer builds).
TEST(DisplayLoss, MessagesFromOtherThreadsWhileTheWatchComesAndGoes)
{
    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing. The store below resets it when the test is repeated in one process.
    static std::atomic<int> printed;
    printed.store(0);
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { printed.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    // Plain std::thread, so the writers take no part in the baton and can write at the very moment
    // a watch is set up or removed.
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i)
        writers.emplace_back([&] {
            while (!stop.load()) {
                qDebug("a message from another thread");
                // Counted after qDebug has returned, so once the writers are joined, each counted
                // message has already been through the handler.
                written.fetch_add(1);
            }
        });
    // The watch comes and goes at least 2,000 times, and until the writers
    // have had their turns: on two busy cores they may not have started
    // within the first 2,000.
    QElapsedTimer elapsed;
    elapsed.start();
    // The second part of the condition matters only after 2000 rounds, and stops waiting for a
    // first message after 20 s.
    for (int i = 0; i < 2000 || (written.load() == 0 && !elapsed.hasExpired(20000)); ++i) {
        // Installed and removed once per round, as the watch lives only for the loop body.
        const DisplayConnection::LossWatch watch([] {});
        std::this_thread::yield();
    }
    stop = true;
    // Joined before the old handler goes back; a message written later than that would miss the
    // counting one and the totals would differ.
    for (std::thread& writer : writers)
        writer.join();
    qInstallMessageHandler(before);
    EXPECT_GT(written.load(), 0);
    EXPECT_EQ(printed.load(), written.load()) << "messages went past the handler in place";
}

// A long job asks between its steps whether the display's connection broke,
// without reading from it: only the other end's close counts, never events
// waiting to be read, which stay where they are for Qt.
TEST(DisplayLoss, OnlyTheOtherEndsCloseCountsAsABrokenConnection)
{
    // The two endings differ in what stays open: after shutdown the other descriptor still exists
    // and only its sending side is closed.
    const struct {
        const char* end;
        void (*endIt)(int fd);
    } cases[] = {
        {"closed", [](int fd) { ::close(fd); }},
        {"shut for writing", [](int fd) { ::shutdown(fd, SHUT_WR); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        int ends[2];
        // A local socket pair takes the place of the display connection: ends[0] is the program's
        // side and ends[1] the display's.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        EXPECT_FALSE(DisplayConnection::PeerClosed(ends[0])) << "open, nothing waiting";
        ASSERT_EQ(::write(ends[1], "event", 5), 5);
        EXPECT_FALSE(DisplayConnection::PeerClosed(ends[0])) << "open, an event waiting";
        c.endIt(ends[1]);
        // The five bytes are still unread, so the close must be noticed even with data waiting in
        // front of it.
        EXPECT_TRUE(DisplayConnection::PeerClosed(ends[0]));
        char got[8] = {};
        // All five bytes arrive, which shows that none of the three PeerClosed calls consumed
        // anything.
        EXPECT_EQ(::read(ends[0], got, sizeof got), 5) << "what waited is left to its reader";
        ::close(ends[0]);
        // In the first case endIt has already closed this descriptor, and closing the number again
        // could hit another file that has since been given it.
        if (c.endIt != cases[0].endIt)
            ::close(ends[1]);
    }
}

// Offscreen there is no connection to break, and no quit is asked.
TEST(DisplayLoss, OffscreenNoConnectionIsBroken)
{
    // On a platform with a real display the answers would depend on its connection, so the check
    // is skipped there.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "on " << QGuiApplication::platformName().toStdString();
    EXPECT_FALSE(DisplayConnection::Broken());
    EXPECT_FALSE(cApplication::QuitAsked());
}
