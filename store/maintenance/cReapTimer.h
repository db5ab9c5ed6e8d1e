#pragma once
// Starts the reap of old records once after each change of day: every 30
// seconds it compares today's day of the year with Globals::LastReapDay.

#include "platform/DateValue.h"
#include "platform/MainThread.h"

#include <functional>

class MaintenanceThreads;

class cReapTimer {
public:
    static constexpr int kPeriodMs = 30'000;

    // Starts the repeating timer (main thread); its reaps start through
    // `threads`, which outlives it.
    explicit cReapTimer(MaintenanceThreads& threads);
    // One tick; public so that a test can tick with the clock it set.
    void Event_Action();

    // The clock the ticks read; tests set it.
    std::function<DateValue()> now = [] { return DateValue::Now(); };

private:
    MaintenanceThreads& mThreads;
    MainTimer m_timer;
};
