#pragma once
// Starts the reap of old records once after each change of day: every 30
// seconds it compares today's day of the year with Globals::LastReapDay.

#include "platform/MainThread.h"

class Clock;

class MaintenanceThreads;

class cReapTimer {
public:
    static constexpr int kPeriodMs = 30'000;

    // Starts the repeating timer (main thread); its reaps start through
    // `threads`, and `clock` is what the ticks read; both outlive it.
    cReapTimer(MaintenanceThreads& threads, Clock& clock);
    // One tick; public so that a test can tick with the clock it handed in.
    void Event_Action();

private:
    MaintenanceThreads& mThreads;
    Clock& mClock;
    MainTimer m_timer;
};
