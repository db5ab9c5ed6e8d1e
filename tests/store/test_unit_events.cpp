// Unit events reach every listener, stop reaching a listener once it is
// destroyed, and arrive on the main thread in the order a worker raised them.

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/cThread.h"
#include "store/UnitEvents.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UnitEventLog.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(UnitEvents, EveryLiveListenerHearsAndADestroyedOneStopsWithoutBeingDisconnected)
{
    UnitEventLog listWindow;
    auto detailWindow = std::make_unique<UnitEventLog>();

    UnitEvents::RaiseRecordsChanged(7, 10);
    UnitEvents::RaiseRenamed(7, QStringLiteral("Lamp"), QStringLiteral("Porch"));
    const QStringList both = {QStringLiteral("records 7 10"), QStringLiteral("renamed 7 Lamp->Porch")};
    EXPECT_EQ(listWindow.lines, both);
    EXPECT_EQ(detailWindow->lines, both);

    // The detail window closes; nothing is undone by hand.
    detailWindow.reset();
    UnitEvents::RaiseRekeyed(7, 8);
    UnitEvents::RaiseDeleted(8);
    UnitEvents::RaiseUnitListChanged();
    const QStringList after = {QStringLiteral("rekeyed 7->8"), QStringLiteral("deleted 8"),
                               QStringLiteral("list changed")};
    EXPECT_EQ(listWindow.lines, both + after);
}

// Raises numbered record events from a worker, yielding between them.
class RaisingThread : public cThread {
public:
    explicit RaisingThread(int count) : mCount(count) {}
    std::atomic<bool> done{false};

protected:
    void Run() override
    {
        for (int i = 1; i <= mCount; ++i) {
            UnitEvents::RaiseRecordsChanged(1, quint32(i));
            YieldToNextThread();
        }
        done = true;
    }

private:
    int mCount;
};

TEST(UnitEvents, EventsOfAWorkerArriveOnTheMainThreadInOrder)
{
    constexpr int kEvents = 300;
    std::vector<quint32> counts;
    bool allOnMainThread = true;
    QObject window;
    QObject::connect(&UnitEvents::instance(), &UnitEvents::recordsChanged, &window, [&](double, quint32 count) {
        allOnMainThread = allOnMainThread && Globals::isMainThread() && Baton::IsHeld();
        counts.push_back(count);
    });

    RaisingThread worker(kEvents);
    worker.Start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.done && counts.size() == size_t(kEvents); }));
    EXPECT_TRUE(allOnMainThread);
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(counts[i], quint32(i + 1)) << "event " << i;
    testsupport::waitUntil([&] { return worker.State() == cThread::ThreadState::NotRunning; });
}

}  // namespace
