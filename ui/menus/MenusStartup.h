#pragma once
// Puts the menus and the auxiliary windows into the program: the
// application's commands on the program's menu bar, and App's windows part
// (the start-up options dialog, the Debug menu, message boxes).

#include "core/App.h"
#include "store/StoreLinks.h"

#include <functional>
#include <memory>

class MenuBar1;
class Prompts;
class QuenstarLink;

class AppWindowsPart : public AppWindows {
public:
    // The start-up options go into `state`; the Debug menu is shown on
    // `bar`; messages are shown through `prompts`. All outlive the part.
    AppWindowsPart(ProgramState& state, MenuBar1& bar, Prompts& prompts) : mState(state), mBar(bar), mPrompts(prompts)
    {}
    void showStartupOptions() override;
    void showDebugMenu() override;
    void tellInMessageBox(const QString& message) override;

private:
    ProgramState& mState;
    MenuBar1& mBar;
    Prompts& mPrompts;
};

class IndexSupport;

namespace MenusStartup {

// Registers the application's commands on `bar`. `quit` is the program's
// orderly quit, which the Quit command takes; Repair Database starts
// `verifyRun` and the memory window reports on `link`; the menus read the
// units of `catalogue` and tell through `prompts`; all outlive the menus.
// Returns App's windows part, whose start-up options go into `state`.
std::unique_ptr<AppWindows> Install(IndexSupport& catalogue, std::function<void()> quit, ProgramState& state,
                                    StoreLinks::VerifyRun* verifyRun, const QuenstarLink& link, MenuBar1& bar,
                                    Prompts& prompts);

}  // namespace MenusStartup
