#pragma once

// One process-wide baton makes our real threads behave like cooperative
// ones: program code runs only on the thread that holds it, and control
// passes only where the holder lets it go (yields, sleeps, lock waits, the
// main thread's event loop blocking). A sequence of code without such a point
// is therefore never interleaved with another thread's code.
//
// Hand-off is FIFO: a thread that lets the baton go while others wait goes to
// the back of the queue, and the first waiter gets it directly.
//
// Who holds it on the main thread: the code of main() outside the event loop
// (before and after cApplication::exec) and the test main while it runs the
// tests hold it; inside the loop the main thread takes it for every event it
// delivers and lets it go when the outermost delivery ends and whenever the
// loop is about to block (see cApplication).

#include <atomic>

namespace Baton {

// Length of a time slice: YieldToNextThread hands on only after the holder
// has run this long since it got the baton.
inline constexpr int kSliceMs = 4;

// Blocks until the calling thread holds the baton (FIFO); does nothing when it
// already does.
void Acquire();

// Gives the baton to the first waiter, or frees it. Does nothing when the
// calling thread does not hold it.
void Release();

// Whether the calling thread holds the baton.
bool IsHeld();

// Number of threads queued for the baton.
int Waiting();

// Unconditional hand-on: when anyone waits, the caller goes to the back of the
// queue and returns once it holds the baton again. Costs nothing otherwise.
// Does nothing when the caller does not hold the baton.
void HandOn();

namespace detail {
// Process-wide by nature: there is one baton for all the program's threads,
// and its yields are called from code that holds no context.
extern std::atomic<int> gWaiting;
// Set once a thread waits and the holder's slice has run kSliceMs; cleared
// when the baton passes. The first waiter sets it when its timed wait for
// the slice's end runs out, so the holder's yields never read a clock.
extern std::atomic<bool> gSliceOver;
void YieldSlow();
}  // namespace detail

// Whether a yield now would hand the baton on: another thread waits and the
// holder's slice has run. One relaxed load.
inline bool SliceOver()
{
    return detail::gSliceOver.load(std::memory_order_relaxed);
}

}  // namespace Baton

// Time-sliced yield, callable from any thread that holds the baton (the main
// thread included): hands the baton on only when another thread waits and the
// current slice has run Baton::kSliceMs; otherwise it costs one relaxed load,
// also while others wait (loops yield once per record, and a clock read per
// record made every holder slower exactly when others queued for it).
// Does nothing on a thread that does not hold the baton.
inline void YieldToNextThread()
{
    if (Baton::SliceOver())
        Baton::detail::YieldSlow();
}

// Releases the baton for the life of the scope and takes it back (FIFO, so
// behind any thread that queued meanwhile) when the scope ends. For heavy work
// on data private to the calling thread only: nothing shared may be touched
// inside the scope. Does nothing when the caller does not hold the baton.
class BatonRelease {
public:
    BatonRelease();
    ~BatonRelease();
    BatonRelease(const BatonRelease&) = delete;
    BatonRelease& operator=(const BatonRelease&) = delete;

private:
    bool mReleased;
};
