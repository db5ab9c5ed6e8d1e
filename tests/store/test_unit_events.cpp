// Unit events reach every listener, stop reaching a listener once it is
// destroyed, and arrive on the main thread in the order a worker raised them;
// those still on their way when their object goes are dropped.

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/cThread.h"
#include "store/UnitEvents.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnitEventLog.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

TEST(UnitEvents, EveryLiveListenerHearsAndADestroyedOneStopsWithoutBeingDisconnected)
{
    UnitEvents events;
    UnitEventLog listWindow(events);
    auto detailWindow = std::make_unique<UnitEventLog>(events);

    events.RaiseRecordsChanged(7, 10);
    events.RaiseRenamed(7, QStringLiteral("Lamp"), QStringLiteral("Porch"));
    const QStringList both = {QStringLiteral("records 7 10"), QStringLiteral("renamed 7 Lamp->Porch")};
    EXPECT_EQ(listWindow.lines, both);
    EXPECT_EQ(detailWindow->lines, both);

    // The detail window closes; nothing is undone by hand.
    detailWindow.reset();
    events.RaiseRekeyed(7, 8);
    events.RaiseDeleted(8);
    events.RaiseUnitListChanged();
    const QStringList after = {QStringLiteral("rekeyed 7->8"), QStringLiteral("deleted 8"),
                               QStringLiteral("list changed")};
    EXPECT_EQ(listWindow.lines, both + after);
}

// Raises numbered record events from a worker, yielding between them.
class RaisingThread : public cThread {
public:
    RaisingThread(UnitEvents& events, int count) : mEvents(events), mCount(count) {}
    std::atomic<bool> done{false};

protected:
    void Run() override
    {
        for (int i = 1; i <= mCount; ++i) {
            mEvents.RaiseRecordsChanged(1, quint32(i));
            YieldToNextThread();
        }
        done = true;
    }

private:
    UnitEvents& mEvents;
    int mCount;
};

TEST(UnitEvents, EventsOfAWorkerArriveOnTheMainThreadInOrder)
{
    constexpr int kEvents = 300;
    std::vector<quint32> counts;
    bool allOnMainThread = true;
    UnitEvents events;
    QObject window;
    QObject::connect(&events, &UnitEvents::recordsChanged, &window, [&](double, quint32 count) {
        allOnMainThread = allOnMainThread && Globals::isMainThread() && Baton::IsHeld();
        counts.push_back(count);
    });

    RaisingThread worker(events, kEvents);
    worker.Start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.done && counts.size() == size_t(kEvents); }));
    EXPECT_TRUE(allOnMainThread);
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(counts[i], quint32(i + 1)) << "event " << i;
    testsupport::waitUntil([&] { return worker.State() == cThread::ThreadState::NotRunning; });
}

// A catalogue may go while a worker's events to it are still queued for the
// main thread: they must reach nothing, not the freed object.
TEST(UnitEvents, EventsQueuedForAnObjectThatHasGoneAreDropped)
{
    auto events = std::make_unique<UnitEvents>();
    RaisingThread worker(*events, 50);
    worker.Start();
    // The worker runs while the main thread waits without turning its event
    // loop, so every event it raises is still queued when the object goes.
    Baton::Release();
    QElapsedTimer waited;
    waited.start();
    while (!worker.done && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Baton::Acquire();
    ASSERT_TRUE(worker.done);
    events.reset();
    testsupport::spinEventLoop(20);
    testsupport::waitUntil([&] { return worker.State() == cThread::ThreadState::NotRunning; });
}

}  // namespace
