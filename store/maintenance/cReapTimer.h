#pragma once
// Starts the reap of old records once after each change of day: every 30
// seconds it compares today's day of the year with the program state's
// LastReapDay.

#include "platform/MainThread.h"

class Clock;

class MaintenanceThreads;
class ProgramState;

class cReapTimer {
public:
    static constexpr int kPeriodMs = 30'000;

    // Starts the repeating timer (main thread); its reaps start through
    // `threads`, `clock` is what the ticks read, and `state` holds the day
    // of the last reap; all three outlive it.
    cReapTimer(MaintenanceThreads& threads, Clock& clock, ProgramState& state);
    // One tick; public so that a test can tick with the clock it handed in.
    void Event_Action();

private:
    MaintenanceThreads& mThreads;
    Clock& mClock;
    ProgramState& mState;
    MainTimer m_timer;
};
