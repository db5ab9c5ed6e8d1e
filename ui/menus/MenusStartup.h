#pragma once
// Puts the menus and the auxiliary windows into the program: the shared menu
// bar, the application's commands, and App's windows part (the start-up
// options dialog, the Debug menu, message boxes).

#include "core/App.h"

#include <functional>
#include <memory>

class QuenstarLink;

class AppWindowsPart : public AppWindows {
public:
    void showStartupOptions() override;
    void showDebugMenu() override;
    void showMessageBox(const QString& message) override;
};

namespace MenusStartup {

// `quit` is the program's orderly quit, which the Quit command takes.
// The memory window reports on `link`, which outlives the menus. Returns
// App's windows part.
std::unique_ptr<AppWindows> Install(std::function<void()> quit, const QuenstarLink& link);

}  // namespace MenusStartup
