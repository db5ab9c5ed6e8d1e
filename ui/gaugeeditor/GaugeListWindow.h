#pragma once
// What the gauge editor's series list and zone list need of the editor
// window that holds them: where to show prompts, the edited gauge, the
// setting-up flag and the preview request.

#include <functional>

class Prompts;
class cGraph;
class QWidget;

namespace ui {
class SettingUp;
}

struct GaugeListWindow {
    // The window the menus, pickers and messages are shown over.
    QWidget* widget = nullptr;
    // myGraph: the edited gauge, null until the editor is bound.
    std::function<cGraph*()> gauge;
    // settingUp.
    ui::SettingUp* settingUp = nullptr;
    // UpdateDisplay: queues the preview's redraw.
    std::function<void()> updateDisplay;
    // Where the menus, pickers and messages are asked; outlives the lists.
    Prompts* prompts = nullptr;
};
