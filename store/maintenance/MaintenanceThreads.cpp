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

namespace MaintenanceThreads {

std::shared_ptr<cReapThread> gReapThread;
std::shared_ptr<cVerifyAndRebuildThread> gVerifyAndRebuildThread;
int gWaitLookMs = 5000;

namespace {

std::vector<std::shared_ptr<cThread>>& kept()
{
    static std::vector<std::shared_ptr<cThread>> threads;
    return threads;
}

void pruneEnded()
{
    std::erase_if(kept(),
                  [](const std::shared_ptr<cThread>& t) { return t->State() == cThread::ThreadState::NotRunning; });
}

}  // namespace

void Keep(const std::shared_ptr<cThread>& thread)
{
    pruneEnded();
    kept().push_back(thread);
}

bool StartReap()
{
    if (gReapThread)
        return false;
    auto thread = std::make_shared<cReapThread>();
    gReapThread = thread;
    Keep(thread);
    thread->Start();
    return true;
}

void ReapNow()
{
    if (!StartReap())
        MaintenanceLinks::ShowMessage(QStringLiteral("A background reap process is already running"));
}

bool StartVerifyAndRebuild(bool doVerify, std::function<void(bool completed)> finished)
{
    if (gVerifyAndRebuildThread)
        return false;
    auto thread = std::make_shared<cVerifyAndRebuildThread>();
    thread->doVerify = doVerify;
    thread->finished = std::move(finished);
    gVerifyAndRebuildThread = thread;
    Keep(thread);
    thread->Start();
    return true;
}

void RebuildAllData()
{
    if (!StartVerifyAndRebuild(false))
        MaintenanceLinks::ShowMessage(QStringLiteral("it seems a verify or rebuild thread is already running."));
}

std::shared_ptr<cVerifyAndRebuildThread> StartOneUnitRebuild(const std::shared_ptr<cDatabase>& unit)
{
    auto thread = std::make_shared<cVerifyAndRebuildThread>();
    thread->justOneUnit = unit;
    thread->doVerify = false;
    Keep(thread);
    thread->Start();
    return thread;
}

bool AnyRunning()
{
    return std::any_of(kept().begin(), kept().end(), [](const std::shared_ptr<cThread>& t) {
        return t->State() != cThread::ThreadState::NotRunning;
    });
}

void RequestStopAll()
{
    for (const std::shared_ptr<cThread>& t : kept())
        if (auto* job = dynamic_cast<cMaintenanceThread*>(t.get()); job && job->progress())
            job->progress()->doCancel = true;
}

bool VerifyRunProvider::active()
{
    return gVerifyAndRebuildThread != nullptr;
}

void VerifyRunProvider::showWindow()
{
    if (!gVerifyAndRebuildThread)
        return;
    const std::shared_ptr<BackgroundProgress> window = gVerifyAndRebuildThread->myStatusWindow;
    if (window && window->bringToFront)
        window->bringToFront();
}

void VerifyRunProvider::start(std::function<void(bool completed)> finished)
{
    StartVerifyAndRebuild(true, std::move(finished));
}

void Reset()
{
    RequestStopAll();
    while (AnyRunning()) {
        BatonRelease letThemRun;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kept().clear();
    gReapThread.reset();
    gVerifyAndRebuildThread.reset();
    gWaitLookMs = 5000;
}

}  // namespace MaintenanceThreads
