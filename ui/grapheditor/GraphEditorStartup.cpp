#include "ui/grapheditor/GraphEditorStartup.h"

#include "graphs/GraphingModule.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GraphEditorStartup {

void Install(Services& services, GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGraphEditor = [&services, &graphs]() -> GraphViews::GraphEditorLink* {
        return new GraphSetupWindow(services, graphs.state);
    };
    AppMenuCommands::links().newGraph = [&services, &graphs] {
        (new GraphSetupWindow(services, graphs.state))->SetupForNew(graphs);
    };
}

}  // namespace GraphEditorStartup
