#pragma once
// Puts the menus and the auxiliary windows into the program: the shared menu
// bar, the application's commands, and App's windows part (the start-up
// options dialog, the Debug menu, message boxes).

#include "core/App.h"
#include "store/StoreLinks.h"

#include <functional>
#include <memory>

class Prompts;
class QuenstarLink;

class AppWindowsPart : public AppWindows {
public:
    // The start-up options go into `state`; messages are shown through
    // `prompts`. Both outlive the part.
    AppWindowsPart(ProgramState& state, Prompts& prompts) : mState(state), mPrompts(prompts) {}
    void showStartupOptions() override;
    void showDebugMenu() override;
    void showMessageBox(const QString& message) override;

private:
    ProgramState& mState;
    Prompts& mPrompts;
};

class IndexSupport;

namespace MenusStartup {

// `quit` is the program's orderly quit, which the Quit command takes;
// Repair Database starts `verifyRun` and the memory window reports on
// `link`; the menus read the units of `catalogue` and tell through
// `prompts`; all outlive the menus. Returns App's windows part, whose
// start-up options go into `state`.
std::unique_ptr<AppWindows> Install(IndexSupport& catalogue, std::function<void()> quit, ProgramState& state,
                                    StoreLinks::VerifyRun* verifyRun, const QuenstarLink& link, Prompts& prompts);

}  // namespace MenusStartup
