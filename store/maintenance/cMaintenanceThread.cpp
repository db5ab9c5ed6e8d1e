/*
 * Gives maintenance jobs their cancellable waiting and their hold on the progress window. Two
 * pointers share that window: letGoOfWindow drops one, while m_progress stays readable for cancel
 * checks and for whoever started the run.
 */
#include "store/maintenance/cMaintenanceThread.h"

#include "platform/MainThread.h"
#include "platform/cApplication.h"

#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"

#include <algorithm>

cMaintenanceThread::cMaintenanceThread(const QString& title, MaintenanceLinks::ProgressWindows* windows)
    : myStatusWindow(MaintenanceLinks::OpenProgressWindow(windows, title)), m_progress(myStatusWindow)
{}

void cMaintenanceThread::letGoOfWindow()
{
    if (myStatusWindow)
        myStatusWindow->done = true;
    myStatusWindow.reset();
}

qint64 cMaintenanceThread::showUnitCount(IndexSupport& catalogue)
{
    const qint64 count = catalogue.GetDatabaseCount();
    myStatusWindow->showProgress = true;
    myStatusWindow->progressMax = count;
    myStatusWindow->progressValue = 0;
    return count;
}

bool cMaintenanceThread::sleepUnlessCancelled(int ms)
{
    // Cancel is looked at before each slice and once after the last: 250 ms is slept as 100, 100
    // and 50.
    for (int slept = 0; slept < ms; slept += kCancelLookMs) {
        if (m_progress && m_progress->doCancel)
            return false;
        Sleep(std::min(kCancelLookMs, ms - slept));
    }
    return !(m_progress && m_progress->doCancel);
}

void cMaintenanceThread::LetMainThreadCatchUp(const BackgroundProgress* job)
{
    cThread* self = cThread::Current();
    if (!self)
        return;
    // Touched under the baton only, by this thread and by the posted call.
    struct Turn {
        bool ran = false;
        cThread* sleeper = nullptr;
    };
    // Shared with the posted call, which may run after this function has returned early on a
    // cancel or quit; clearing sleeper at the end keeps that late call from resuming a worker no
    // longer waiting here.
    auto turn = std::make_shared<Turn>();
    turn->sleeper = self;
    const bool posted = CallOnMainThread([turn] {
        turn->ran = true;
        if (turn->sleeper)
            turn->sleeper->Resume();
    });
    while (posted && !turn->ran && !(job && job->doCancel) && !cApplication::Quitting())
        self->Sleep(kCancelLookMs, true);
    turn->sleeper = nullptr;
}
