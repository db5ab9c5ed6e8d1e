#include "ui/maintenance/MaintenanceWindows.h"

#include "store/maintenance/MaintenanceLinks.h"
#include "ui/common/Prompts.h"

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

}  // namespace

void Install()
{
    MaintenanceLinks::setPrompts(&gPrompts);
}

void Uninstall()
{
    MaintenanceLinks::setPrompts(nullptr);
}

}  // namespace MaintenanceWindows
