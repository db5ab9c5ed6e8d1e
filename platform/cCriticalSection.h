#pragma once

// A critical section on a one-permit cSemaphore. It is re-entrant: the thread
// that owns it may enter again, and it is free once that thread has left as
// many times as it entered.

#include "platform/cSemaphore.h"

#include <thread>

class cCriticalSection {
public:
    cCriticalSection();

    // Enters, waiting (baton handed on) while another thread owns it.
    void Enter();
    // Enters when that needs no wait.
    bool TryEnter();
    // Leaves once. Throws std::logic_error when the caller does not own it.
    void Leave();

    bool IsOwnedByCurrentThread() const;

private:
    cSemaphore mSemaphore;
    std::thread::id mOwner;
    int mDepth = 0;
};
