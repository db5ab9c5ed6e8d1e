#include "ui/grapheditor/GraphEditorStartup.h"

#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/AppMenuCommands.h"

namespace GraphEditorStartup {

void Install(GraphingModule& graphs)
{
    // The window deletes itself when it closes.
    GraphWindowStartup::views().makeGraphEditor = []() -> GraphViews::GraphEditorLink* { return new GraphSetupWindow; };
    AppMenuCommands::links().newGraph = [&graphs] { (new GraphSetupWindow)->SetupForNew(graphs); };
}

}  // namespace GraphEditorStartup
