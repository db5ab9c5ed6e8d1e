#include "ui/maintenance/MaintenanceWindows.h"

#include "store/StoreLinks.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "ui/common/Prompts.h"
#include "ui/maintenance/BackgroundProgressWindow.h"
#include "ui/maintenance/LoadingProgressWindow.h"
#include "ui/maintenance/RebuildProgressWindow.h"

namespace MaintenanceWindows {

namespace {

// The store's prompts, answered by whichever prompts ui/common has
// installed (the Qt dialogs, or a test's).
class SharedPrompts : public MaintenanceLinks::Prompts {
public:
    void messageBox(const QString& text) override { ui::Prompts::Current().showMessage(nullptr, text); }
    bool askYesNo(const QString& question) override { return ui::Prompts::Current().askYesNo(nullptr, question); }
};

SharedPrompts gPrompts;
BackgroundProgressWindows gProgressWindows;
RebuildProgressWindows gRebuildWindow;
LoadingProgressWindows gLoadingWindow;

}  // namespace

void Install()
{
    MaintenanceLinks::setPrompts(&gPrompts);
    MaintenanceLinks::setProgressWindows(&gProgressWindows);
    MaintenanceLinks::setRebuildProgress(&gRebuildWindow);
    StoreLinks::setLoadingProgress(&gLoadingWindow);
}

void Uninstall()
{
    MaintenanceLinks::setPrompts(nullptr);
    MaintenanceLinks::setProgressWindows(nullptr);
    MaintenanceLinks::setRebuildProgress(nullptr);
    StoreLinks::setLoadingProgress(nullptr);
}

}  // namespace MaintenanceWindows
