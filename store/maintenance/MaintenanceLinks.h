#pragma once
// What storage maintenance needs of the windows above the store: the
// floating progress window of the jobs on worker threads and the passive
// window of "Rebuild All Indexes" (handed to the threads and the command by
// whoever makes them). With no provider the jobs run all the same: progress
// goes nowhere. The message box and the yes/no question are the prompts
// handed to the threads and the delete calls (platform/Prompts.h).

#include "store/StoreLinks.h"
#include "store/maintenance/BackgroundProgress.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace MaintenanceLinks {

// Opens a floating progress window that follows `progress` until its job
// is done. Called on the main thread when a job is made.
class ProgressWindows {
public:
    virtual ~ProgressWindows() = default;
    virtual void open(const std::shared_ptr<BackgroundProgress>& progress) = 0;
};

// The passive window that "Rebuild All Indexes" drives: the same calls as
// the start-up load's window. Reached at every step, so a window the user
// closed meanwhile is made again.
using RebuildProgress = StoreLinks::LoadingProgress;

// A new job's progress, titled, with its window opened by `windows` (null:
// none). Main thread.
std::shared_ptr<BackgroundProgress> OpenProgressWindow(ProgressWindows* windows, const QString& title);
// A log line of storage maintenance: every one, errors included, in the
// ordinary colour.
void Log(const QString& line);

}  // namespace MaintenanceLinks
