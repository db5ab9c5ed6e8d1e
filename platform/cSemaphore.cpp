/*
 * Permits change hands under mMutex, through mPermits when nobody waits, otherwise by setting
 * granted on a queued Waiter. A Waiter lives on the stack of its blocked Signal, so Release
 * unqueues it before granting. SemaphorePermit holds a semaphore pointer as its claim to one
 * Release.
 */
#include "platform/cSemaphore.h"

#include "platform/Baton.h"
#include "platform/cThread.h"

#include <utility>

cSemaphore::cSemaphore(int permits) : mPermits(permits) {}

void cSemaphore::Signal()
{
    std::unique_lock lock(mMutex);
    if (mPermits > 0 && mWaiters.empty()) {
        --mPermits;
        return;
    }
    Waiter self;
    mWaiters.push_back(&self);
    lock.unlock();

    cThread* thread = cThread::Current();
    if (thread)
        thread->SetState(cThread::ThreadState::Waiting);
    {
        // Queued before the baton goes, so a Release by the next holder
        // cannot be missed.
        BatonRelease released;
        lock.lock();
        self.cond.wait(lock, [&] { return self.granted; });
        // Unlocked before the baton is taken back, or a baton holder calling Release would block
        // on mMutex while this thread waits for the baton.
        lock.unlock();
    }
    if (thread)
        thread->SetState(cThread::ThreadState::Running);
}

bool cSemaphore::TrySignal()
{
    std::lock_guard lock(mMutex);
    if (mPermits > 0 && mWaiters.empty()) {
        --mPermits;
        return true;
    }
    return false;
}

void cSemaphore::Release()
{
    std::lock_guard lock(mMutex);
    if (mWaiters.empty()) {
        ++mPermits;
        return;
    }
    // mPermits is left alone: with one permit and one waiter it stays 0.
    Waiter* next = mWaiters.front();
    mWaiters.pop_front();
    next->granted = true;
    // Notified under the lock, since the waiter may destroy cond as soon as it can return.
    next->cond.notify_one();
}

int cSemaphore::Permits() const
{
    std::lock_guard lock(mMutex);
    return mPermits;
}

SemaphorePermit::SemaphorePermit(cSemaphore& semaphore)
{
    semaphore.Signal();
    mSemaphore = &semaphore;
}

SemaphorePermit SemaphorePermit::TryTake(cSemaphore* semaphore)
{
    return SemaphorePermit(semaphore && semaphore->TrySignal() ? semaphore : nullptr);
}

SemaphorePermit::SemaphorePermit(SemaphorePermit&& other) noexcept
    : mSemaphore(std::exchange(other.mSemaphore, nullptr))
{}

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept
{
    if (this != &other) {
        giveBack();
        mSemaphore = std::exchange(other.mSemaphore, nullptr);
    }
    return *this;
}

void SemaphorePermit::giveBack() noexcept
{
    // Cleared first, so a second call gives nothing back.
    if (cSemaphore* semaphore = std::exchange(mSemaphore, nullptr))
        semaphore->Release();
}
