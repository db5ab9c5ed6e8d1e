#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GaugeEditorStartup {

GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services)
{
    // The window deletes itself when it closes.
    return [&services]() -> GraphViews::GraphEditorLink* { return new GaugeSetupWindow(services); };
}

void Install(Services& services, GraphingModule& graphs)
{
    AppMenuCommands::links().newGauge = [&services, &graphs] { (new GaugeSetupWindow(services))->SetupForNew(graphs); };
}

}  // namespace GaugeEditorStartup
