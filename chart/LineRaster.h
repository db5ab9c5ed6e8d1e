#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

namespace chart {

// Thick lines with round caps and joins, inked straight into a 32-bit
// picture: each pixel takes the line's colour at the share of it that lies
// within half the pen width of the line (plus half a pixel, the
// antialiasing ramp), the union of all segments. That is the shape QPainter
// strokes with a round pen, at a fraction of the cost: its stroker builds a
// curved outline per join and cap and rasterises each outline, several
// thousand per line of a day of data. As a union, overlapping segments
// never ink a pixel twice, so translucent lines stay even.
class LineRaster {
public:
    // The picture `p` paints on when it paints straight onto a 32-bit image
    // in device pixels (no transform, full opacity, source-over, no clip or
    // a rectangular one), with that clip in `clip`; null otherwise, and the
    // caller strokes through the painter.
    static QImage* directTarget(QPainter& p, QRect& clip);

    // A line's coverage of the pixels it touches, a byte per pixel (255:
    // fully inked), row by row over `box`; empty when it misses the clip.
    struct Ink {
        QRect box;
        std::vector<std::uint8_t> coverage;
    };

    // The coverage of the polylines `runs` (device pixels) within `clip`,
    // stroked with a round pen of `width` device pixels; a run of one point
    // is a dot. Needs nothing but its arguments, so lines can be inked on
    // several threads at once. None when the lines would cover far more
    // pixels than the clip holds (lines running back and forth over the
    // picture), which the painter strokes faster.
    static std::optional<Ink> ink(const QRect& clip, const std::vector<std::vector<QPointF>>& runs, double width);
    // Lays `colour` over the image where the ink has coverage.
    static void composite(QImage& image, const Ink& ink, const QColor& colour);
};

}  // namespace chart
