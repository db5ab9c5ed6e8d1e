#include "ui/grapheditor/GraphEditorStartup.h"

#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GraphEditorStartup {

void Install(Services& services, GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGraphEditor = [&services]() -> GraphViews::GraphEditorLink* {
        return new GraphSetupWindow(services);
    };
    AppMenuCommands::links().newGraph = [&services, &graphs] { (new GraphSetupWindow(services))->SetupForNew(graphs); };
}

}  // namespace GraphEditorStartup
