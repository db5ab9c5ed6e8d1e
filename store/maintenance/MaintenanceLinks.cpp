/*
 * Hands jobs their shared progress object and sends their lines to the log.
 */
#include "store/maintenance/MaintenanceLinks.h"

#include "core/Log.h"

namespace MaintenanceLinks {

std::shared_ptr<BackgroundProgress> OpenProgressWindow(ProgressWindows* windows, const QString& title)
{
    auto progress = std::make_shared<BackgroundProgress>();
    if (windows)
        windows->open(progress);
    // Set after open(), so the window picks it up by timer.
    progress->title = title;
    return progress;
}

void Log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

}  // namespace MaintenanceLinks
