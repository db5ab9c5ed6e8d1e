#include "store/maintenance/MaintenanceStartup.h"

#include "core/App.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitRewriteLock.h"
#include "store/maintenance/cReapTimer.h"
#include "store/maintenance/cScanTimer.h"

namespace MaintenanceStartup {

namespace {

std::unique_ptr<cReapTimer> gReapTimer;
std::unique_ptr<cScanTimer> gScanTimer;
// Whose verify runs Install handed the store, so that Uninstall takes back
// only its own.
MaintenanceThreads* gInstalledThreads = nullptr;

class Maintenance : public AppMaintenance {
public:
    void createReapTimer() override { gReapTimer = std::make_unique<cReapTimer>(*threads, *clock); }
    void createScanTimer() override { gScanTimer = std::make_unique<cScanTimer>(*clock); }

    Maintenance(Clock& clock, MaintenanceThreads& threads) : clock(&clock), threads(&threads) {}

private:
    // What the timers read.
    Clock* clock;
    // Where the reaps start their threads.
    MaintenanceThreads* threads;
};

}  // namespace

std::unique_ptr<AppMaintenance> Install(Services& services, MaintenanceThreads& threads)
{
    gInstalledThreads = &threads;
    StoreLinks::setVerifyRun(&threads.verifyRun());
    // The start-up cache must describe the files as a rewrite leaves them:
    // the commit at quit asks the threads to stop and waits for them, and
    // for any unit still locked by a job on the main thread's behalf.
    threads.catalogue.unitRewriters().push_back(
        {[&threads] { threads.RequestStopAll(); },
         [&threads] { return threads.AnyRunning() || UnitRewriteLock::AnyHeld(); }});
    return std::make_unique<Maintenance>(services.clock, threads);
}

void Uninstall()
{
    if (gInstalledThreads && StoreLinks::verifyRun() == &gInstalledThreads->verifyRun())
        StoreLinks::setVerifyRun(nullptr);
    gInstalledThreads = nullptr;
    gReapTimer.reset();
    gScanTimer.reset();
}

cReapTimer* ReapTimer()
{
    return gReapTimer.get();
}
cScanTimer* ScanTimer()
{
    return gScanTimer.get();
}

}  // namespace MaintenanceStartup
