#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GaugeEditorStartup {

void Install(GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGaugeEditor = []() -> GraphViews::GraphEditorLink* {
        return new GaugeSetupWindow();
    };
    AppMenuCommands::links().newGauge = [&graphs] { (new GaugeSetupWindow())->SetupForNew(graphs); };
}

}  // namespace GaugeEditorStartup
