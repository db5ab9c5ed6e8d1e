#pragma once
// Puts the menus and the auxiliary windows into the program: the shared menu
// bar, the application's commands, and App's windows part (the start-up
// options dialog, the Debug menu, message boxes).

#include "core/App.h"

#include <functional>
#include <memory>

class AppWindowsPart : public AppWindows {
public:
    void showStartupOptions() override;
    void showDebugMenu() override;
    void showMessageBox(const QString& message) override;
};

class IndexSupport;

namespace MenusStartup {

// `quit` is the program's orderly quit, which the Quit command takes.
// Returns App's windows part.
std::unique_ptr<AppWindows> Install(IndexSupport& catalogue, std::function<void()> quit);

}  // namespace MenusStartup
