// The mouse-over readout over the preview.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::Canvas1_paint(ui::Graphics&) {}
void GraphSetupWindow::Canvas1_MouseMove() {}
