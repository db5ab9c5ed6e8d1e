#include "ui/grapheditor/GraphEditorStartup.h"

#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GraphEditorStartup {

GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services)
{
    // The window deletes itself when it closes.
    return [&services]() -> GraphViews::GraphEditorLink* { return new GraphSetupWindow(services); };
}

void Install(Services& services, GraphingModule& graphs)
{
    AppMenuCommands::links().newGraph = [&services, &graphs] { (new GraphSetupWindow(services))->SetupForNew(graphs); };
}

}  // namespace GraphEditorStartup
