#pragma once
// The maintenance windows as the providers the store reaches: the floating
// progress window of the maintenance threads, the rebuild and loading
// windows: one object the composition root hands to the threads, the menu
// command and the store's part.

#include "ui/maintenance/BackgroundProgressWindow.h"
#include "ui/maintenance/LoadingProgressWindow.h"
#include "ui/maintenance/RebuildProgressWindow.h"

#include <QImage>

namespace MaintenanceWindows {

struct Windows {
    // The loading window shows `loadingIcon` (none: an empty canvas).
    explicit Windows(QImage loadingIcon = QImage()) : loading(std::move(loadingIcon)) {}

    BackgroundProgressWindows progress;
    RebuildProgressWindows rebuild;
    LoadingProgressWindows loading;
};

}  // namespace MaintenanceWindows
