#pragma once
// Reaps every unit of the catalogue on a worker thread, one unit after the
// other, each by its own retention, with a floating progress window. One
// runs at a time: the MaintenanceThreads object's gReapThread names it (a
// starter sets it before starting the thread, the thread clears it when it
// ends).

#include "platform/DateValue.h"
#include "store/maintenance/cMaintenanceThread.h"

#include <memory>

class MaintenanceThreads;

class cReapThread : public cMaintenanceThread {
public:
    static inline const QString kTitle = QStringLiteral("Reaping Old Database Records");

    // Main thread: opens the progress window. `threads` registers the run
    // and outlives it; `now` is this machine's clock as the run starts.
    cReapThread(MaintenanceThreads& threads, DateValue now);

protected:
    void Run() override;

private:
    void Event_Run();
    // A verification that is at work (not itself waiting for a reap).
    bool verificationAtWork() const;

    // The moment each unit's retention counts back from: now, unless this
    // machine's clock is more than a day past the host's newest record,
    // which is told. The host's newest record is the catalogue's newest date
    // of a value the host reported, or before the host's first value the
    // newest record of the units no script stored a value in: a script's
    // values are dated by this machine's clock.
    double countFrom() const;

    MaintenanceThreads& mThreads;
    DateValue mNow;
};
