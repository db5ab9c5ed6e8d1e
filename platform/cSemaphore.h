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

// One permit of a semaphore, given back when the permit goes out of scope,
// on every path out (a return, a break, an exception). A permit moves but is
// never copied, so it is given back exactly once. An empty permit (none was
// free, or there was no semaphore) gives nothing back.
class SemaphorePermit {
public:
    SemaphorePermit() = default;
    // Takes a permit, waiting (baton handed on) until one is free.
    explicit SemaphorePermit(cSemaphore& semaphore);
    // A permit when one is free at once, else an empty one; never waits.
    // For the code that polls: it tries again until its own deadline.
    static SemaphorePermit TryTake(cSemaphore* semaphore);

    SemaphorePermit(SemaphorePermit&& other) noexcept;
    SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
    SemaphorePermit(const SemaphorePermit&) = delete;
    SemaphorePermit& operator=(const SemaphorePermit&) = delete;
    ~SemaphorePermit() { giveBack(); }

    bool held() const { return mSemaphore != nullptr; }
    explicit operator bool() const { return held(); }

private:
    explicit SemaphorePermit(cSemaphore* taken) : mSemaphore(taken) {}
    void giveBack() noexcept;

    cSemaphore* mSemaphore = nullptr;
};
