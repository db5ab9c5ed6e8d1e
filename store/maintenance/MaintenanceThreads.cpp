/*
 * Starts the reap and verify-and-rebuild threads and follows them until they end. A reap and an
 * all-units run are each held in a shared reference, and a second start is refused while it is
 * set; a one-unit rebuild sets none. Threads started here also go into mKept, which the stop
 * request and the wait walk. Stopping is cooperative: a flag is set in a thread's progress, and
 * Reset waits until the states say that the runs are over.
 */
#include "store/maintenance/MaintenanceThreads.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/MainThread.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/cReapThread.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

MaintenanceThreads::MaintenanceThreads(IndexSupport& catalogue, int waitLookMs,
                                       MaintenanceLinks::ProgressWindows* windows, Prompts* prompts, Clock* clock)
    : catalogue(catalogue), gWaitLookMs(waitLookMs), progressWindows(windows), prompts(prompts ? *prompts : mNoWindows),
      clock(clock ? *clock : mSystemClock)
{}

MaintenanceThreads::~MaintenanceThreads()
{
    Reset();
}

void MaintenanceThreads::pruneEnded()
{
    std::erase_if(mKept,
                  [](const std::shared_ptr<cThread>& t) { return t->State() == cThread::ThreadState::NotRunning; });
}

void MaintenanceThreads::Keep(const std::shared_ptr<cThread>& thread)
{
    // Pruning comes before the push because the new thread is not started yet, and the prune goes
    // by state. Between starts, ended threads stay in the list.
    pruneEnded();
    mKept.push_back(thread);
}

bool MaintenanceThreads::StartReap()
{
    if (gReapThread)
        return false;
    auto thread = std::make_shared<cReapThread>(*this, clock.Now());
    // Set before Start(): the thread clears this reference itself, and an assignment after a quick
    // run would leave it set and refuse later reaps.
    gReapThread = thread;
    Keep(thread);
    thread->Start();
    return true;
}

void MaintenanceThreads::ReapNow()
{
    if (!StartReap())
        prompts.showMessage(nullptr, QStringLiteral("A background reap process is already running"));
}

bool MaintenanceThreads::StartVerifyAndRebuild(bool doVerify, std::function<void(bool completed)> finished)
{
    if (gVerifyAndRebuildThread)
        return false;
    auto thread = std::make_shared<cVerifyAndRebuildThread>(*this);
    thread->doVerify = doVerify;
    thread->finished = std::move(finished);
    gVerifyAndRebuildThread = thread;
    Keep(thread);
    thread->Start();
    return true;
}

void MaintenanceThreads::RebuildAllData()
{
    if (!StartVerifyAndRebuild(false))
        prompts.showMessage(nullptr, QStringLiteral("it seems a verify or rebuild thread is already running."));
}

std::shared_ptr<cVerifyAndRebuildThread> MaintenanceThreads::StartOneUnitRebuild(const std::shared_ptr<cDatabase>& unit)
{
    auto thread = std::make_shared<cVerifyAndRebuildThread>(*this);
    thread->justOneUnit = unit;
    thread->doVerify = false;
    Keep(thread);
    thread->Start();
    return thread;
}

bool MaintenanceThreads::AnyRunning()
{
    // Goes by state, not by the shared references: those miss one-unit rebuilds, and a thread
    // clears its own while it is still running.
    return std::any_of(mKept.begin(), mKept.end(), [](const std::shared_ptr<cThread>& t) {
        return t->State() != cThread::ThreadState::NotRunning;
    });
}

void MaintenanceThreads::RequestStopAll()
{
    for (const std::shared_ptr<cThread>& t : mKept)
        if (auto* job = dynamic_cast<cMaintenanceThread*>(t.get()); job && job->progress())
            job->progress()->doCancel = true;
}

bool MaintenanceThreads::VerifyRunProvider::active()
{
    return mThreads.gVerifyAndRebuildThread != nullptr;
}

void MaintenanceThreads::VerifyRunProvider::showWindow()
{
    if (!mThreads.gVerifyAndRebuildThread)
        return;
    const std::shared_ptr<BackgroundProgress> window = mThreads.gVerifyAndRebuildThread->myStatusWindow;
    if (window && window->bringToFront)
        window->bringToFront();
}

void MaintenanceThreads::VerifyRunProvider::start(std::function<void(bool completed)> finished)
{
    mThreads.StartVerifyAndRebuild(true, std::move(finished));
}

void MaintenanceThreads::Reset()
{
    RequestStopAll();
    while (AnyRunning()) {
        // Gives up the baton for the sleep and takes it back at the end of the pass, so the
        // threads can run on to their end while the list is read with the baton held.
        BatonRelease letThemRun;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mKept.clear();
    gReapThread.reset();
    gVerifyAndRebuildThread.reset();
}
