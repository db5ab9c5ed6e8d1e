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

class Maintenance : public AppMaintenance {
public:
    void createReapTimer() override { gReapTimer = std::make_unique<cReapTimer>(*clock); }
    void createScanTimer() override { gScanTimer = std::make_unique<cScanTimer>(*clock); }

    explicit Maintenance(Clock& clock) : clock(&clock) {}

private:
    // What the timers read.
    Clock* clock;
};

MaintenanceThreads::VerifyRunProvider gVerifyRun;

}  // namespace

std::unique_ptr<AppMaintenance> Install(Services& services)
{
    StoreLinks::setVerifyRun(&gVerifyRun);
    // The start-up cache must describe the files as a rewrite leaves them:
    // the commit at quit asks the threads to stop and waits for them, and
    // for any unit still locked by a job on the main thread's behalf.
    IndexSupport::unitRewriters().push_back(
        {[] { MaintenanceThreads::RequestStopAll(); },
         [] { return MaintenanceThreads::AnyRunning() || UnitRewriteLock::AnyHeld(); }});
    return std::make_unique<Maintenance>(services.clock);
}

void Uninstall()
{
    if (StoreLinks::verifyRun() == &gVerifyRun)
        StoreLinks::setVerifyRun(nullptr);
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
