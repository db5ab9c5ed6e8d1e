#pragma once
// The shared references that keep the maintenance threads apart, and the
// starters of the menu commands, the timers and the catalogue's
// validate-and-rebuild entry. Everything here runs on the main thread,
// except the threads' own clearing of their reference.

#include "store/StoreLinks.h"

#include <functional>
#include <memory>

class cDatabase;
class cReapThread;
class cThread;
class cVerifyAndRebuildThread;

namespace MaintenanceThreads {

// The running reap thread and all-units verify-and-rebuild thread; null
// when none runs.
extern std::shared_ptr<cReapThread> gReapThread;
extern std::shared_ptr<cVerifyAndRebuildThread> gVerifyAndRebuildThread;
// How often a thread waiting for the other looks again (5,000 ms).
extern int gWaitLookMs;

// Starts a reap unless one runs; false when one does.
bool StartReap();
// "Reap Old Records Now": tells the user when a reap runs already.
void ReapNow();
// Starts an all-units run unless one runs; false when one does.
bool StartVerifyAndRebuild(bool doVerify, std::function<void(bool completed)> finished = {});
// "Rebuild All Data": every unit's data rebuilt, without validating.
void RebuildAllData();
// A unit window's rebuild of its unit; the window keeps the thread.
std::shared_ptr<cVerifyAndRebuildThread> StartOneUnitRebuild(const std::shared_ptr<cDatabase>& unit);

// Whether any maintenance thread still runs; asks them all to stop.
bool AnyRunning();
void RequestStopAll();

// The catalogue's validate-and-rebuild run (StoreLinks::VerifyRun).
class VerifyRunProvider : public StoreLinks::VerifyRun {
public:
    bool active() override;
    void showWindow() override;
    void start(std::function<void(bool completed)> finished) override;
};

// Forgets every thread and reference, waiting for running threads to end
// first. Tests; main thread.
void Reset();

// Keeps a started thread alive until its run has ended.
void Keep(const std::shared_ptr<cThread>& thread);

}  // namespace MaintenanceThreads
