#include "ui/gaugeeditor/GaugeEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

namespace GaugeEditorStartup {

GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state,
                                                   IndexSupport& catalogue)
{
    // The window deletes itself when it closes.
    return [&services, &state, &catalogue]() -> GraphViews::GraphEditorLink* {
        return new GaugeSetupWindow(services, state, catalogue);
    };
}

void Install(MenuBar1& bar, Services& services, IndexSupport& catalogue, GraphingModule& graphs)
{
    bar.links.newGauge = [&services, &catalogue, &graphs] {
        (new GaugeSetupWindow(services, graphs.state, catalogue))->SetupForNew(graphs);
    };
}

}  // namespace GaugeEditorStartup
