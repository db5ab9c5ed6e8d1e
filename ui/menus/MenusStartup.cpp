/*
 * Hands the application's commands to the menu bar at start-up and returns an object through which
 * the core can open dialogs, reveal the Debug menu and show messages.
 */
#include "ui/menus/MenusStartup.h"

#include "ui/common/Prompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/StartupOptionsWindow.h"

void AppWindowsPart::showStartupOptions()
{
    StartupOptionsWindow::ShowModal(mState);
}

void AppWindowsPart::showDebugMenu()
{
    // The bar builds this menu hidden; nothing here hides it again.
    mBar.DebugMenuItem().setVisible(true);
}

void AppWindowsPart::tellInMessageBox(const QString& message)
{
    mPrompts.tell(nullptr, message);
}

namespace MenusStartup {

std::unique_ptr<AppWindows> Install(IndexSupport& catalogue, std::function<void()> quit, ProgramState& state,
                                    StoreLinks::VerifyRun* verifyRun, const QuenstarLink& link, MenuBar1& bar,
                                    Prompts& prompts)
{
    // Moved, so the parameter is empty from here on.
    bar.links.quit = std::move(quit);
    AppMenuCommands::Install(bar, catalogue, prompts, verifyRun, &link);
    return std::make_unique<AppWindowsPart>(state, bar, prompts);
}

}  // namespace MenusStartup
