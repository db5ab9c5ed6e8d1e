/*
 * Checks the clock every half hour and, at the first tick of a new day that falls at 02:00 or
 * later, starts validation of the units or logs that it is off.
 */
#include "store/maintenance/cScanTimer.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"

cScanTimer::cScanTimer(Clock& clock, StoreLinks::VerifyRun* run, const ProgramState& state)
    : mClock(clock), mRun(run), mState(state)
{
    // The starting day counts as scanned: made at 23:50, the timer passes over 00:20 to 01:50 and
    // acts at 02:20.
    LastScanDate = mClock.Now();
    m_timer.Start(kPeriodMs, MainTimer::Mode::Periodic, [this] { Event_Action(); });
}

void cScanTimer::Event_Action()
{
    const DateValue current = mClock.Now();
    if (current.DayOfYear() == LastScanDate.DayOfYear())
        return;
    if (current.Hour() < kFirstHour)
        return;
    // Set before the preference is read, so a night turned off is logged once, not at every tick.
    LastScanDate = current;
    const bool perform =
        !mState.PrefRoot || mState.PrefRoot->getBooleanValue(QStringLiteral("PerformNightlyValidation"), true);
    if (perform)
        IndexSupport::ValidateAndRebuild(mRun);
    else
        Globals::WriteLog(QStringLiteral("nightly database scan and log file processing is turned off in the "
                                         "preferences."),
                          Globals::kOrdinary);
}
