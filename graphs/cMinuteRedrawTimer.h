#pragma once
// The minute redraw timer: every second it starts again any redraw thread
// whose run has ended; at the first tick of each clock minute it has every
// meta unit compute when due and queues the shown graphs whose window
// follows the clock ("LastHour", and "24" without a fixed day), so they are
// redrawn at least once a minute without new values. It runs on the main
// thread for the life of the program and only queues: it never draws and
// wakes no thread.

#include "platform/MainThread.h"

#include <QtGlobal>

class Clock;
class GraphingModule;
class metadata;

class cMinuteRedrawTimer {
public:
    // The timer of `graphs`; `clock` is what a tick reads; `metaUnits` (none:
    // no meta units) compute at each new minute. All outlive it.
    cMinuteRedrawTimer(GraphingModule& graphs, Clock& clock, metadata* metaUnits)
        : mGraphs(graphs), mClock(clock), mMetaUnits(metaUnits)
    {}

    static constexpr int kPeriodMs = 1000;

    // Arms the timer: repeating, every second.
    void Constructor();
    // One tick.
    void Event_Action();

    // Minute of the hour (0..59, local) of the last minute pass.
    qint64 lastMinuteValue = 0;

private:
    GraphingModule& mGraphs;
    Clock& mClock;
    metadata* mMetaUnits;
    MainTimer mTimer;
};
