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
    MenuBar1::Instance().DebugMenuItem().setVisible(true);
}

void AppWindowsPart::showMessageBox(const QString& message)
{
    ui::Prompts::Current().showMessage(nullptr, message);
}

namespace MenusStartup {

std::unique_ptr<AppWindows> Install(IndexSupport& catalogue, std::function<void()> quit, ProgramState& state,
                                    StoreLinks::VerifyRun* verifyRun, const QuenstarLink& link)
{
    MenuBar1& bar = MenuBar1::Instance();
    bar.links.quit = std::move(quit);
    AppMenuCommands::Install(bar, catalogue, verifyRun, &link, &state);
    return std::make_unique<AppWindowsPart>(state);
}

}  // namespace MenusStartup
