#include "platform/cCriticalSection.h"

#include <stdexcept>

cCriticalSection::cCriticalSection() : mSemaphore(1) {}

// mOwner and mDepth are only touched by the thread holding the baton, and the
// owner is the only thread that changes them while the section is taken.
void cCriticalSection::Enter()
{
    if (IsOwnedByCurrentThread()) {
        ++mDepth;
        return;
    }
    mSemaphore.Signal();
    mOwner = std::this_thread::get_id();
    mDepth = 1;
}

bool cCriticalSection::TryEnter()
{
    if (IsOwnedByCurrentThread()) {
        ++mDepth;
        return true;
    }
    if (!mSemaphore.TrySignal())
        return false;
    mOwner = std::this_thread::get_id();
    mDepth = 1;
    return true;
}

void cCriticalSection::Leave()
{
    if (!IsOwnedByCurrentThread())
        throw std::logic_error("cCriticalSection::Leave: the calling thread does not own the section");
    if (--mDepth > 0)
        return;
    mOwner = std::thread::id();
    mSemaphore.Release();
}

bool cCriticalSection::IsOwnedByCurrentThread() const
{
    return mDepth > 0 && mOwner == std::this_thread::get_id();
}
