/*
 * Two closures create gauge editor windows on demand: one is returned for the caller to invoke,
 * the other is stored in the menu bar's links.
 */
#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

namespace GaugeEditorStartup {

// The closure captures by reference, so all four arguments must outlive it, not just this call.
GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state,
                                                   IndexSupport& catalogue, MenuBar1& bar)
{
    // The window deletes itself when it closes.
    return [&services, &state, &catalogue, &bar]() -> GraphViews::GraphEditorLink* {
        return new GaugeSetupWindow(services, state, catalogue, bar);
    };
}

void Install(MenuBar1& bar, Services& services, IndexSupport& catalogue, GraphingModule& graphs)
{
    // `graphs.state` is read each time the command runs, not at installation.
    bar.links.newGauge = [&bar, &services, &catalogue, &graphs] {
        (new GaugeSetupWindow(services, graphs.state, catalogue, bar))->SetupForNew(graphs);
    };
}

}  // namespace GaugeEditorStartup
