#pragma once

#include "chart/ChartTypes.h"

#include <QPainter>
#include <QPolygonF>

namespace chart {

class BaseMeter;

// A pointer of a meter at one value. Its shape runs along the pointer's
// axis from startOffset to endOffset and is widthRatio times the shape's
// usual width. On an angular meter the offsets are fractions of the meter's
// radius measured from the centre outward (so -0.15 starts behind the
// centre and 0.95 ends just inside the scale); on a linear meter they are
// fractions of the bar's thickness measured from the side away from the
// scale toward the scale.
class MeterPointer {
public:
    MeterPointer(BaseMeter* meter, double value, int fillColour, int edgeColour, int shape);
    MeterPointer(const MeterPointer&) = delete;
    MeterPointer& operator=(const MeterPointer&) = delete;

    // Shape numbers outside 0..7 draw the pencil, the usual pointer.
    void setShape(int shape);
    void setShapeAndOffset(int shape, double startOffset, double endOffset, double widthRatio = 1);
    void setColor(int fillColour, int edgeColour = -1);
    void setValue(double value);

    double value() const { return m_value; }
    int shape() const { return m_shape; }
    int fillColour() const { return m_fill; }
    int edgeColour() const { return m_edge; }
    double startOffset() const { return m_start; }
    double endOffset() const { return m_end; }
    double widthRatio() const { return m_widthRatio; }
    // Whether setShapeAndOffset gave the offsets (else the meter's own).
    bool hasOffsets() const { return m_offsetsSet; }

    // The outline in a frame whose u axis runs from 0 (startOffset) to 1
    // (endOffset) and whose v axis across it from -1 to 1 of the shape's
    // half width. Exposed for the meters that place it.
    static QPolygonF outline(int shape);
    // Half width of a shape in units of the meter's pointer width.
    static double halfWidthFactor(int shape);

private:
    void changed();

    BaseMeter* m_meter;
    double m_value;
    int m_fill;
    int m_edge;
    int m_shape;
    double m_start = 0;
    double m_end = 1;
    double m_widthRatio = 1;
    bool m_offsetsSet = false;
};

}  // namespace chart
