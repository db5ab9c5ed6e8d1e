#include "store/maintenance/cMaintenanceThread.h"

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
    for (int slept = 0; slept < ms; slept += kCancelLookMs) {
        if (m_progress && m_progress->doCancel)
            return false;
        Sleep(std::min(kCancelLookMs, ms - slept));
    }
    return !(m_progress && m_progress->doCancel);
}
