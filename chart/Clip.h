#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <vector>

namespace chart {

// Cuts what a layer or a meter strokes or fills to the part of the picture
// that can show it, before it reaches the painter.
//
// A value far off a fixed axis lies millions of pixels (or, at 1e308, the
// largest finite distance) outside the plot. Qt's rasteriser works along a
// stroke's whole outline whatever its clip, so a line running to such
// points took seconds to minutes per picture; cut here, every shape handed
// to the painter lies within the window, and a picture costs what one with
// its values on the axis costs.
//
// The window is the rectangle the painter shows, grown by how far past a
// shape's outline its ink reaches (half the pen and the antialiasing ramp).
// What lies inside the shown rectangle is drawn exactly as before: a line
// keeps its points inside the window, and where it leaves the window it is
// led along the window's edge to where it comes back, so it stays one
// line (translucent lines are inked as one union, not darker where pieces
// would meet) and no stroke reaches in from the edge. Filled shapes are
// cut with Sutherland-Hodgman, which keeps the fill inside the window as it
// was, whatever the fill rule.
class Clip {
public:
    // Coordinates are taken to lie within +-kFar: beyond, a point is pulled
    // in to it (on each axis), so that differences of coordinates never
    // overflow.
    static constexpr double kFar = 1e300;

    // `shown`: the device-pixel rectangle the painter shows; `reach`: how
    // far a shape's ink goes past its outline, in device pixels.
    Clip(const QRectF& shown, double reach);

    const QRectF& window() const { return m_window; }

    // The polyline `run` cut to the window, appended to `out`: one run per
    // stretch between points that are not numbers (which break the line),
    // none for a stretch that never comes strictly inside. A run of one
    // point (a dot) is kept when the point lies inside.
    void polyline(const std::vector<QPointF>& run, std::vector<std::vector<QPointF>>& out) const;
    std::vector<std::vector<QPointF>> polylines(const std::vector<std::vector<QPointF>>& runs) const;
    // The polygon cut to the window; empty when nothing of it is inside or
    // a vertex is not a number.
    QPolygonF polygon(const QPolygonF& poly) const;
    // The part of `r` inside the window; a rectangle of no width or height
    // stays one. Empty when none is inside, or when `r` is not made of
    // numbers (ask reaches() first to tell).
    QRectF rect(const QRectF& r) const;
    // Whether a shape whose outline lies within `box` can show.
    bool reaches(const QRectF& box) const;

private:
    QRectF m_window;
};

}  // namespace chart
