#include "store/maintenance/cReapTimer.h"

#include "core/ProgramState.h"
#include "platform/Services.h"
#include "store/maintenance/MaintenanceThreads.h"

cReapTimer::cReapTimer(MaintenanceThreads& threads, Clock& clock, ProgramState& state)
    : mThreads(threads), mClock(clock), mState(state)
{
    m_timer.Start(kPeriodMs, MainTimer::Mode::Periodic, [this] { Event_Action(); });
}

void cReapTimer::Event_Action()
{
    const int day = mClock.Now().DayOfYear();
    if (day == mState.LastReapDay)
        return;
    // The day counts as done even when a reap still runs from before.
    mState.LastReapDay = day;
    mThreads.StartReap();
}
