#include "platform/Baton.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Baton {
namespace detail {
std::atomic<int> gWaiting{0};
}

namespace {

using Clock = std::chrono::steady_clock;

struct Waiter {
    std::condition_variable cond;
    bool granted = false;
};

std::mutex gMutex;
bool gTaken = false;            // guarded by gMutex
std::deque<Waiter*> gQueue;     // guarded by gMutex
// Start of the holder's slice; written only by the thread that just got the
// baton, read only by the holder.
std::atomic<Clock::rep> gSliceStart{0};

thread_local bool tHolding = false;

void StartSlice()
{
    tHolding = true;
    gSliceStart.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

// With gMutex held: give the baton to the first waiter, or free it.
void PassLocked()
{
    if (gQueue.empty()) {
        gTaken = false;
        return;
    }
    Waiter* next = gQueue.front();
    gQueue.pop_front();
    detail::gWaiting.store(static_cast<int>(gQueue.size()), std::memory_order_relaxed);
    next->granted = true;
    next->cond.notify_one();
}

// With gMutex held through lock: queue and wait until granted.
void WaitLocked(std::unique_lock<std::mutex>& lock)
{
    Waiter self;
    gQueue.push_back(&self);
    detail::gWaiting.store(static_cast<int>(gQueue.size()), std::memory_order_relaxed);
    self.cond.wait(lock, [&] { return self.granted; });
}

}  // namespace

void Acquire()
{
    if (tHolding)
        return;
    std::unique_lock lock(gMutex);
    if (!gTaken && gQueue.empty())
        gTaken = true;
    else
        WaitLocked(lock);
    lock.unlock();
    StartSlice();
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
    detail::gWaiting.store(static_cast<int>(gQueue.size()), std::memory_order_relaxed);
    self.cond.wait(lock, [&] { return self.granted; });
    lock.unlock();
    StartSlice();
}

void detail::YieldSlow()
{
    if (!tHolding)
        return;
    const auto elapsed = Clock::now().time_since_epoch().count()
                         - gSliceStart.load(std::memory_order_relaxed);
    if (Clock::duration(elapsed) < std::chrono::milliseconds(kSliceMs))
        return;
    HandOn();
}

}  // namespace Baton

BatonRelease::BatonRelease()
    : mReleased(Baton::IsHeld())
{
    if (mReleased)
        Baton::Release();
}

BatonRelease::~BatonRelease()
{
    if (mReleased)
        Baton::Acquire();
}
