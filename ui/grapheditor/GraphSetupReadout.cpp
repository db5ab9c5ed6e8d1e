// The mouse-over readout over the preview: the graph window's readout with
// the preview's parameters (PreviewReadout), following the mouse.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "ui/graphwindow/PreviewReadout.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"

void GraphSetupWindow::Canvas1_paint(ui::Graphics& g)
{
    // Held for the whole paint, whatever the editor does with its graph.
    const std::shared_ptr<cGraph> graph = MyGraph();
    PreviewReadout::Paint(*Canvas1(), g, graph.get());
}

void GraphSetupWindow::Canvas1_MouseMove()
{
    PreviewReadout::MouseMove(*Canvas1());
}
