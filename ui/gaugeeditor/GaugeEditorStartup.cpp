#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GaugeEditorStartup {

void Install(Services& services, GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGaugeEditor = [&services, &graphs]() -> GraphViews::GraphEditorLink* {
        return new GaugeSetupWindow(services, graphs.state);
    };
    AppMenuCommands::links().newGauge = [&services, &graphs] {
        (new GaugeSetupWindow(services, graphs.state))->SetupForNew(graphs);
    };
}

}  // namespace GaugeEditorStartup
