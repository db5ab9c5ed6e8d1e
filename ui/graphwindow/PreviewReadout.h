#pragma once
// The preview readout and its mouse tracking: the graph window's mouse-over
// readout (MouseOverReadout, one implementation for both) drawn over a
// preview canvas (cGraphDisplayCanvas, the graph editor's Canvas1) with the
// preview's parameters:
//   - it draws at the canvas point where the canvas put the picture
//     (picLeft, picTop), and the canvas, not the readout, draws the picture;
//   - where the canvas shrank a picture too large for it (picScale), the
//     readout's positions shrink with it, its text does not;
//   - the mouse is taken in the coordinates of the canvas's window, so the
//     mouse test and the column search also subtract the canvas's own
//     position in that window;
//   - the boxes' outlines cast no shadow, only their fills;
//   - an error ends the paint quietly: nothing is logged or shown;
//   - it is repainted on mouse moves only (a deferred repaint), not when the
//     mouse enters or leaves the canvas.
// The graph editor's handlers of its canvas's paint and mouse moves call
// the two functions below; nothing else is bound to the canvas.

#include "ui/graphwindow/MouseOverReadout.h"

class cGraph;
class cGraphDisplayCanvas;

namespace ui {
class Graphics;
}

namespace PreviewReadout {

// The readout's parameters for the canvas's latest paint.
MouseOverReadout::Options PreviewOptions(const cGraphDisplayCanvas& canvas);

// Where the mouse is, in the coordinates of the canvas's window; none while
// it is not over the canvas.
std::optional<QPoint> MouseInWindow(const cGraphDisplayCanvas& canvas);

// Draws the readout of `graph`'s point data (none: the editor has no graph
// yet) for the mouse where it is now, at the end of the canvas's paint.
void Paint(const cGraphDisplayCanvas& canvas, ui::Graphics& g, const cGraph* graph);

// At a mouse move over the canvas: one repaint at the next paint, so that
// many moves between two paints cost one.
void MouseMove(cGraphDisplayCanvas& canvas);

}  // namespace PreviewReadout
