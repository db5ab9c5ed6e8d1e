#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

namespace GaugeEditorStartup {

GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state)
{
    // The window deletes itself when it closes.
    return [&services, &state]() -> GraphViews::GraphEditorLink* { return new GaugeSetupWindow(services, state); };
}

void Install(MenuBar1& bar, Services& services, GraphingModule& graphs)
{
    bar.links.newGauge = [&services, &graphs] { (new GaugeSetupWindow(services, graphs.state))->SetupForNew(graphs); };
}

}  // namespace GaugeEditorStartup
