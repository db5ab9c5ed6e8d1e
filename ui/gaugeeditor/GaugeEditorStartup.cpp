#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GaugeEditorStartup {

void Install(Services& services, IndexSupport& catalogue, GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGaugeEditor = [&services, &catalogue]() -> GraphViews::GraphEditorLink* {
        return new GaugeSetupWindow(services, catalogue);
    };
    AppMenuCommands::links().newGauge = [&services, &catalogue, &graphs] {
        (new GaugeSetupWindow(services, catalogue))->SetupForNew(graphs);
    };
}

}  // namespace GaugeEditorStartup
