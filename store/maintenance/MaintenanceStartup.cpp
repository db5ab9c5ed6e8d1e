#include "store/maintenance/MaintenanceStartup.h"

#include "core/App.h"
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
    void createReapTimer() override
    {
        if (threads)
            gReapTimer = std::make_unique<cReapTimer>(*threads);
    }
    void createScanTimer() override { gScanTimer = std::make_unique<cScanTimer>(); }

    MaintenanceThreads* threads = nullptr;
};

Maintenance gPart;

}  // namespace

void Install(App& app, MaintenanceThreads& threads)
{
    gPart.threads = &threads;
    app.parts.maintenance = &gPart;
    StoreLinks::setVerifyRun(&threads.verifyRun());
    // The start-up cache must describe the files as a rewrite leaves them:
    // the commit at quit asks the threads to stop and waits for them, and
    // for any unit still locked by a job on the main thread's behalf.
    IndexSupport::unitRewriters().push_back(
        {[&threads] { threads.RequestStopAll(); },
         [&threads] { return threads.AnyRunning() || UnitRewriteLock::AnyHeld(); }});
}

void Uninstall()
{
    if (gPart.threads && StoreLinks::verifyRun() == &gPart.threads->verifyRun())
        StoreLinks::setVerifyRun(nullptr);
    gPart.threads = nullptr;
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
