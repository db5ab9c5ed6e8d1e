#pragma once

// A counting semaphore for cooperative threads. A blocking Signal hands the
// baton on while it waits, so the permit's holder can run and release it.
// Waiters are served first come, first served: a released permit goes
// straight to the longest waiter, so a TrySignal poll never overtakes a
// thread that is already waiting.

#include <condition_variable>
#include <deque>
#include <mutex>

class cSemaphore {
public:
    explicit cSemaphore(int permits = 1);
    cSemaphore(const cSemaphore&) = delete;
    cSemaphore& operator=(const cSemaphore&) = delete;

    // Takes a permit, waiting (baton handed on) until one is free.
    void Signal();
    // Takes a permit when one is free at once; never waits.
    bool TrySignal();
    // Returns a permit: to the first waiter, else to the pool.
    void Release();

    int Permits() const;

private:
    struct Waiter {
        std::condition_variable cond;
        bool granted = false;
    };
    mutable std::mutex mMutex;
    int mPermits;
    std::deque<Waiter*> mWaiters;
};
