#include "store/maintenance/MaintenanceStartup.h"

#include "core/App.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitRewriteLock.h"
#include "store/maintenance/cReapTimer.h"
#include "store/maintenance/cScanTimer.h"

namespace MaintenanceStartup {

namespace {

class Maintenance : public AppMaintenance {
public:
    void createReapTimer() override { reapTimer = std::make_unique<cReapTimer>(*threads, *clock, *state); }
    void createScanTimer() override { scanTimer = std::make_unique<cScanTimer>(*clock, &threads->verifyRun(), *state); }

    Maintenance(Clock& clock, MaintenanceThreads& threads, ProgramState& state)
        : clock(&clock), threads(&threads), state(&state)
    {}

private:
    // What the timers read.
    Clock* clock;
    // Where the reaps and the nightly validation start their threads.
    MaintenanceThreads* threads;
    // Where the reap timer keeps the day of the last reap; its preferences
    // may turn the nightly validation off.
    ProgramState* state;
    // Made at start-up, kept until the program quits.
    std::unique_ptr<cReapTimer> reapTimer;
    std::unique_ptr<cScanTimer> scanTimer;
};

}  // namespace

std::unique_ptr<AppMaintenance> Install(Services& services, MaintenanceThreads& threads, ProgramState& state)
{
    // The start-up cache must describe the files as a rewrite leaves them:
    // the commit at quit asks the threads to stop and waits for them, and
    // for any unit still locked by a job on the main thread's behalf.
    threads.catalogue.unitRewriters().push_back(
        {[&threads] { threads.RequestStopAll(); },
         [&threads] { return threads.AnyRunning() || UnitRewriteLock::AnyHeld(); }});
    return std::make_unique<Maintenance>(services.clock, threads, state);
}

}  // namespace MaintenanceStartup
