// Binding the editor to a graph: an existing one (filling every control) or
// a new one.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::SetupForGraph(cGraph&) {}
bool GraphSetupWindow::SetupForNew() { return false; }
