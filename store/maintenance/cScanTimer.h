#pragma once
// Starts the nightly validation and repair of every unit once a day, at the
// first 30-minute tick from 02:00, unless the preference
// "PerformNightlyValidation" (default on) turns it off.

#include "platform/DateValue.h"
#include "platform/MainThread.h"

class Clock;
class ProgramState;
namespace StoreLinks {
class VerifyRun;
}

class cScanTimer {
public:
    static constexpr int kPeriodMs = 1'800'000;
    static constexpr int kFirstHour = 2;

    // Starts the repeating timer (main thread). `clock` is what the timer
    // reads, `run` (null: none) the validation it starts and `state` the
    // program's, whose preferences may turn it off; all outlive the timer.
    cScanTimer(Clock& clock, StoreLinks::VerifyRun* run, const ProgramState& state);
    void Event_Action();

    // When the timer last started the nightly validation; until it first
    // has, when it was made.
    DateValue LastScanDate;

private:
    Clock& mClock;
    StoreLinks::VerifyRun* mRun;
    const ProgramState& mState;
    MainTimer m_timer;
};
