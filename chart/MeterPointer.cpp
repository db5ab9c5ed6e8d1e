/*
 * Holds what a meter needs to draw one pointer: value, colours, shape, offsets and width. The
 * setters replace bad input with usable values, store it, then touch the meter through changed().
 * The static functions supply geometry in a unit frame, free of any pointer's state, so a meter
 * can scale and place it itself.
 */
#include "chart/MeterPointer.h"

#include "chart/BaseMeter.h"

#include <algorithm>

namespace chart {

namespace {
bool knownShape(int shape)
{
    // A range test, so it holds only while Diamond and FancyLine are the lowest and highest shape
    // numbers.
    return shape >= PointerShape::Diamond && shape <= PointerShape::FancyLine;
}
// Offsets far outside the meter would only draw off the picture.
double clampOffset(double v, double fallback)
{
    // An offset of 12 becomes 10; one that is not plottable takes the caller's fallback.
    return isPlottable(v) ? std::clamp(v, -10.0, 10.0) : fallback;
}
}  // namespace

MeterPointer::MeterPointer(BaseMeter* meter, double value, int fillColour, int edgeColour, int shape)
    : m_meter(meter), m_value(value), m_fill(fillColour), m_edge(edgeColour),
      m_shape(knownShape(shape) ? shape : PointerShape::Pencil)
{}

void MeterPointer::changed()
{
    // A pointer may have no meter, in which case there is nothing to touch.
    if (m_meter)
        m_meter->touch();
}

void MeterPointer::setShape(int shape)
{
    m_shape = knownShape(shape) ? shape : PointerShape::Pencil;
    changed();
}

void MeterPointer::setShapeAndOffset(int shape, double startOffset, double endOffset, double widthRatio)
{
    m_shape = knownShape(shape) ? shape : PointerShape::Pencil;
    m_start = clampOffset(startOffset, -0.15);
    m_end = clampOffset(endOffset, 0.95);
    m_widthRatio = isPlottable(widthRatio) ? std::clamp(widthRatio, 0.0, 20.0) : 1.0;
    // Set even when both offsets fell back to their defaults, so hasOffsets() tells that the call
    // was made, not that its numbers were usable.
    m_offsetsSet = true;
    changed();
}

void MeterPointer::setColor(int fillColour, int edgeColour)
{
    m_fill = fillColour;
    m_edge = edgeColour;
    changed();
}

void MeterPointer::setValue(double value)
{
    m_value = value;
    changed();
}

// Multiplies the v axis of outline(): an Arrow's shaft at v = 0.3 has a half width of 0.3 * 1.5 =
// 0.45 pointer widths, its head 1.5.
double MeterPointer::halfWidthFactor(int shape)
{
    switch (shape) {
    case PointerShape::Diamond:
        return 1.3;
    case PointerShape::Triangle:
    case PointerShape::FancyArrow:
    case PointerShape::Arrow:
        return 1.5;
    case PointerShape::Line:
        return 0.35;
    case PointerShape::FancyTriangle:
        return 1.4;
    case PointerShape::FancyLine:
        return 0.9;
    case PointerShape::Pencil:
    default:
        return 0.6;
    }
}

QPolygonF MeterPointer::outline(int shape)
{
    QPolygonF poly;
    auto add = [&](std::initializer_list<QPointF> pts) {
        for (const QPointF& pt : pts)
            poly << pt;
    };
    switch (shape) {
    case PointerShape::Diamond:
        add({{0, 0}, {0.3, -1}, {1, 0}, {0.3, 1}});
        break;
    case PointerShape::Triangle:
        add({{0, -1}, {1, 0}, {0, 1}});
        break;
    case PointerShape::FancyArrow:
        // The last point lies on the axis at u = 0.08, ahead of the tail corners at u = 0, and so
        // cuts a notch into the tail.
        add({{0, -0.8},
             {0.15, -0.3},
             {0.72, -0.3},
             {0.72, -1},
             {1, 0},
             {0.72, 1},
             {0.72, 0.3},
             {0.15, 0.3},
             {0, 0.8},
             {0.08, 0}});
        break;
    case PointerShape::Arrow:
        add({{0, -0.3}, {0.72, -0.3}, {0.72, -1}, {1, 0}, {0.72, 1}, {0.72, 0.3}, {0, 0.3}});
        break;
    case PointerShape::Line:
        add({{0, -1}, {1, -1}, {1, 1}, {0, 1}});
        break;
    case PointerShape::FancyTriangle:
        add({{0, -1}, {1, 0}, {0, 1}, {0.14, 0}});
        break;
    case PointerShape::FancyLine:
        // Widest near the tail at u = 0.1, then a thin shaft narrowing from 0.3 to 0.15 with a
        // blunt end.
        add({{0, 0}, {0.1, -1}, {0.2, -0.3}, {1, -0.15}, {1, 0.15}, {0.2, 0.3}, {0.1, 1}});
        break;
    case PointerShape::Pencil:
    default:
        add({{0, -1}, {0.8, -1}, {1, 0}, {0.8, 1}, {0, 1}});
        break;
    }
    return poly;
}

}  // namespace chart
