#pragma once
// One job at a time rewrites a unit: the reap, the data rebuild (all units or
// one unit window's), validation with its repair, the deletes and the copy
// all hold the unit's rewrite lock while they work on it. The lock belongs
// to the thread that took it and may be taken again by that thread (the
// verify thread holds it across a validation and the rebuild that follows).
//
// A worker waits for the lock, handing the baton on; the main thread never
// waits (it would hold up the event loop and the workers' own progress): it
// asks with TryLock and refuses the job when the unit is busy.

#include <QtGlobal>

class cDatabase;

class UnitRewriteLock {
public:
    // Worker thread: waits until the unit is free. Main thread: takes it only
    // when free; owns() tells.
    explicit UnitRewriteLock(cDatabase& unit);
    ~UnitRewriteLock();
    UnitRewriteLock(const UnitRewriteLock&) = delete;
    UnitRewriteLock& operator=(const UnitRewriteLock&) = delete;

    bool owns() const { return m_owned; }

    // Whether another thread holds the unit's lock.
    static bool BusyElsewhere(const cDatabase& unit);
    // Whether any unit is locked: the commit at quit waits while one is.
    static bool AnyHeld();

private:
    cDatabase& m_unit;
    bool m_owned = false;
};

// The unit's writes are suspended for the life of the scope, so that values
// arriving meanwhile are queued, not written into a file being replaced.
// The suspension ends on every way out: on the main thread at once (queued
// values appended), elsewhere through the unit's 10 ms main-thread timer.
class WriteSuspension {
public:
    explicit WriteSuspension(cDatabase& unit);
    ~WriteSuspension();
    WriteSuspension(const WriteSuspension&) = delete;
    WriteSuspension& operator=(const WriteSuspension&) = delete;

private:
    cDatabase& m_unit;
};
