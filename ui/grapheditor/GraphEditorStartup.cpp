/*
 * Makes graph editor windows in two ways: the maker returns a new window for its caller to bind to
 * a graph, while the menu link makes one and starts it on a new graph at once.
 */
#include "ui/grapheditor/GraphEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

namespace GraphEditorStartup {

GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state, MenuBar1& bar)
{
    // The window deletes itself when it closes.
    return [&services, &state, &bar]() -> GraphViews::GraphEditorLink* {
        return new GraphSetupWindow(services, state, bar);
    };
}

void Install(MenuBar1& bar, Services& services, GraphingModule& graphs)
{
    bar.links.newGraph = [&bar, &services, &graphs] {
        (new GraphSetupWindow(services, graphs.state, bar))->SetupForNew(graphs);
    };
}

}  // namespace GraphEditorStartup
