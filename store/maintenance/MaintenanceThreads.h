#pragma once
// The shared references that keep the maintenance threads apart, and the
// starters of the menu commands, the timers and the catalogue's
// validate-and-rebuild entry. Everything here runs on the main thread,
// except the threads' own clearing of their reference.
//
// One object for the run, made by the composition root and handed to what
// starts or watches the threads; each thread it starts keeps a reference to
// it, so it outlives them: its destruction stops them and waits.

#include "core/LogPrompts.h"
#include "platform/Services.h"
#include "store/StoreLinks.h"

#include <functional>
#include <memory>
#include <vector>

class IndexSupport;
class cDatabase;
class cReapThread;
class cThread;
class cVerifyAndRebuildThread;
namespace MaintenanceLinks {
class ProgressWindows;
}

class MaintenanceThreads {
public:
    static constexpr int kDefaultWaitLookMs = 5000;

    // `catalogue`: the units the threads walk. `waitLookMs`: how often a
    // thread waiting for the other looks again. `windows` (null: none) opens
    // each thread's progress window. `prompts` (null: the log) tells the user
    // that a run is refused. `clock` (null: the system's) is the now a reap
    // counts its days back from. All three outlive this object.
    explicit MaintenanceThreads(IndexSupport& catalogue, int waitLookMs = kDefaultWaitLookMs,
                                MaintenanceLinks::ProgressWindows* windows = nullptr, Prompts* prompts = nullptr,
                                Clock* clock = nullptr);
    // Asks running threads to stop and waits for them (main thread, holding
    // the baton).
    ~MaintenanceThreads();
    MaintenanceThreads(const MaintenanceThreads&) = delete;
    MaintenanceThreads& operator=(const MaintenanceThreads&) = delete;

    IndexSupport& catalogue;

    // The running reap thread and all-units verify-and-rebuild thread; null
    // when none runs.
    std::shared_ptr<cReapThread> gReapThread;
    std::shared_ptr<cVerifyAndRebuildThread> gVerifyAndRebuildThread;
    // How often a thread waiting for the other looks again (5,000 ms).
    int gWaitLookMs = kDefaultWaitLookMs;
    // Where the threads' progress windows open; null: nowhere.
    MaintenanceLinks::ProgressWindows* const progressWindows;
    // Where a refused run is told.
    Prompts& prompts;
    // What a reap reads now from, as it starts.
    Clock& clock;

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
        explicit VerifyRunProvider(MaintenanceThreads& threads) : mThreads(threads) {}
        bool active() override;
        void showWindow() override;
        void start(std::function<void(bool completed)> finished) override;

    private:
        MaintenanceThreads& mThreads;
    };
    // This object's provider of that run.
    VerifyRunProvider& verifyRun() { return mVerifyRun; }

    // Forgets every thread and reference, waiting for running threads to end
    // first. Main thread.
    void Reset();

    // Keeps a started thread alive until its run has ended.
    void Keep(const std::shared_ptr<cThread>& thread);

private:
    void pruneEnded();

    // The prompts when none were handed in: no windows to ask in.
    LogPrompts mNoWindows;
    // The clock when none was handed in.
    SystemClock mSystemClock;

    std::vector<std::shared_ptr<cThread>> mKept;
    VerifyRunProvider mVerifyRun{*this};
};
