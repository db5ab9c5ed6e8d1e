#pragma once
// Starts the nightly validation and repair of every unit once a day, at the
// first 30-minute tick from 02:00, unless the preference
// "PerformNightlyValidation" (default on) turns it off.

#include "platform/DateValue.h"
#include "platform/MainThread.h"

#include <functional>

class cScanTimer {
public:
    static constexpr int kPeriodMs = 1'800'000;
    static constexpr int kFirstHour = 2;

    // Starts the repeating timer (main thread). `now` is the clock the
    // timer reads (tests give their own).
    explicit cScanTimer(std::function<DateValue()> now = [] { return DateValue::Now(); });
    void Event_Action();

    // When the timer last started the nightly validation; until it first
    // has, when it was made.
    DateValue LastScanDate;
    std::function<DateValue()> now;

private:
    MainTimer m_timer;
};
