#pragma once
// The mouse-over readout: over a drawn line graph, a dashed cursor line
// through the plotted column nearest to the mouse, the column's time in a
// label under the plot area, a marker on each of the column's points and a
// value block per point with its value. The graph window draws it over its
// picture; the graph editor's preview draws it over its own scaled-down
// picture. Both call this one operation, with their own origins and error
// handling.
//
// Everything is computed in chart pixels (the point data's coordinates) and
// shifted by the drawing origin. Where the picture is shown shrunk (the
// editor's preview of a picture larger than its canvas), the point data's
// positions are shrunk with it and the readout laid out at the shown
// positions; its text, markers and boxes keep their size, so the values
// stay readable over a small picture. The readout only reads
// the graph's point data: it takes the object once per paint and copies the
// hovered column when it finds it, so a redraw or a clear that runs at one of
// its yields changes nothing that this paint is drawing.

#include <QPoint>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class cGraph;

namespace ui {
class Graphics;
}

namespace MouseOverReadout {

struct Options {
    // Canvas position of chart pixel (0, 0): added to everything drawn.
    QPoint drawingOrigin;
    // Position of chart pixel (0, 0) in the coordinates of the mouse
    // position: shifts the mouse test and the column search.
    QPoint mouseOrigin;
    // The value blocks' outlines cast the shadow too (the graph window);
    // the preview switches it off after the box's fill.
    bool outlineCastsShadow = true;
    // The chart scale factor the picture was drawn at: the shadows' offsets
    // and blur (never a position).
    double scaleFactor = 1.0;
    // Canvas points per chart pixel where the picture is shown shrunk:
    // multiplies every point-data position (plot area, columns, points),
    // and the mouse is divided by it before the column search.
    double drawingScale = 1.0;
    // Told about an error that ended the readout early, with the number of
    // the phase that was running (0-8). Null: errors end the paint silently.
    std::function<void(const std::exception& error, int step)> onError;
};

// The phase numbers an error report names.
enum Step {
    kStepStart = 0,
    kStepColumn = 1,
    kStepPrepare = 2,
    kStepMarkers = 3,
    kStepSeparateForward = 4,
    kStepSeparateBackward = 5,
    kStepFitBottom = 6,
    kStepFitTop = 7,
    kStepDrawBlocks = 8,
};

// Draws the readout of `graph`'s point data on `g` for the mouse at `mouse`
// (none: the mouse is not over the canvas). Draws nothing when the graph has
// no point data, the mouse is outside the plot area (its edges count as
// inside) or the point data has no column. A null graph, and any other
// error, ends the readout where it arose and goes to options.onError; what
// was drawn stays.
void Paint(ui::Graphics& g, const std::optional<QPoint>& mouse, const cGraph* graph, const Options& options);

// The time label's text of a column's date.
QString TimeText(double date);

}  // namespace MouseOverReadout
