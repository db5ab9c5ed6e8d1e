#include "platform/Baton.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Baton {
namespace detail {
std::atomic<int> gWaiting{0};
std::atomic<bool> gSliceOver{false};
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(kSliceMs);

struct Waiter {
    std::condition_variable cond;
    bool granted = false;
};

std::mutex gMutex;
bool gTaken = false;         // guarded by gMutex
std::deque<Waiter*> gQueue;  // guarded by gMutex
// When the holder got the baton; guarded by gMutex. The slice is timed by
// the first waiter, not by the holder, so it is set when the baton is given.
Clock::time_point gSliceStart;

thread_local bool tHolding = false;

// With gMutex held: a new slice begins for the thread the baton goes to.
void StartSliceLocked()
{
    gSliceStart = Clock::now();
    detail::gSliceOver.store(false, std::memory_order_relaxed);
}

void PublishQueueLength()
{
    detail::gWaiting.store(static_cast<int>(gQueue.size()), std::memory_order_relaxed);
}

// With gMutex held: give the baton to the first waiter, or free it. The
// waiter now first in line is woken to time the new slice.
void PassLocked()
{
    if (gQueue.empty()) {
        gTaken = false;
        return;
    }
    Waiter* next = gQueue.front();
    gQueue.pop_front();
    PublishQueueLength();
    StartSliceLocked();
    next->granted = true;
    next->cond.notify_one();
    if (!gQueue.empty())
        gQueue.front()->cond.notify_one();
}

// With gMutex held through lock and `self` queued: waits until granted. While
// first in line, the waiter sleeps until the holder's slice ends and then
// raises gSliceOver, which the holder's next yield sees; the others sleep
// until they move up.
void AwaitGrantLocked(std::unique_lock<std::mutex>& lock, Waiter& self)
{
    while (!self.granted) {
        if (gQueue.front() != &self || detail::gSliceOver.load(std::memory_order_relaxed)) {
            self.cond.wait(lock);
            continue;
        }
        const Clock::time_point sliceEnd = gSliceStart + kSlice;
        if (Clock::now() >= sliceEnd)
            detail::gSliceOver.store(true, std::memory_order_relaxed);
        else
            self.cond.wait_until(lock, sliceEnd);
    }
}

// With gMutex held through lock: queue and wait until granted.
void WaitLocked(std::unique_lock<std::mutex>& lock)
{
    Waiter self;
    gQueue.push_back(&self);
    PublishQueueLength();
    AwaitGrantLocked(lock, self);
}

}  // namespace

void Acquire()
{
    if (tHolding)
        return;
    std::unique_lock lock(gMutex);
    if (!gTaken && gQueue.empty()) {
        gTaken = true;
        StartSliceLocked();
    } else {
        WaitLocked(lock);
    }
    tHolding = true;
}

void Release()
{
    if (!tHolding)
        return;
    tHolding = false;
    std::lock_guard lock(gMutex);
    PassLocked();
}

bool IsHeld()
{
    return tHolding;
}

int Waiting()
{
    return detail::gWaiting.load(std::memory_order_relaxed);
}

void HandOn()
{
    if (!tHolding)
        return;
    std::unique_lock lock(gMutex);
    if (gQueue.empty())
        return;
    tHolding = false;
    // Queue first, then pass: with a waiter present the pass never frees the
    // baton, so nobody can slip in between.
    Waiter self;
    gQueue.push_back(&self);
    PassLocked();
    PublishQueueLength();
    AwaitGrantLocked(lock, self);
    tHolding = true;
}

void detail::YieldSlow()
{
    if (!tHolding || !gSliceOver.load(std::memory_order_relaxed))
        return;
    HandOn();
}

}  // namespace Baton

BatonRelease::BatonRelease() : mReleased(Baton::IsHeld())
{
    if (mReleased)
        Baton::Release();
}

BatonRelease::~BatonRelease()
{
    if (mReleased)
        Baton::Acquire();
}
