#include "ui/graphwindow/PreviewReadout.h"

#include "graphs/cGraph.h"
#include "ui/common/Graphics.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include <algorithm>

namespace PreviewReadout {

namespace {

// The canvas's top-left corner in its window (the framework's Left, Top).
QPoint canvasInWindow(const cGraphDisplayCanvas& canvas)
{
    return canvas.mapTo(canvas.window(), QPoint(0, 0));
}

}  // namespace

MouseOverReadout::Options PreviewOptions(const cGraphDisplayCanvas& canvas)
{
    MouseOverReadout::Options options;
    const QPoint picture(int(canvas.picLeft), int(canvas.picTop));
    options.drawingOrigin = picture;
    options.mouseOrigin = picture + canvasInWindow(canvas);
    options.outlineCastsShadow = false;
    // The shadows follow the factor the shown picture was drawn at, the one
    // the canvas scaled it down by.
    options.scaleFactor = std::max(1.0, canvas.MyPicture().devicePixelRatio());
    // A picture too large for the canvas was shrunk to fit: the readout
    // follows it.
    options.drawingScale = canvas.picScale;
    // No error sink: the preview drops a failed readout without a word.
    return options;
}

std::optional<QPoint> MouseInWindow(const cGraphDisplayCanvas& canvas)
{
    const std::optional<QPoint> local = canvas.mousePosition();
    if (!local)
        return std::nullopt;
    return *local + canvasInWindow(canvas);
}

void Paint(const cGraphDisplayCanvas& canvas, ui::Graphics& g, const cGraph* graph)
{
    MouseOverReadout::Paint(g, MouseInWindow(canvas), graph, PreviewOptions(canvas));
}

void MouseMove(cGraphDisplayCanvas& canvas)
{
    canvas.update();
}

}  // namespace PreviewReadout
