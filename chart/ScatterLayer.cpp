/*
 * Draws one symbol for each usable point of the layer's first data set. Colours and the point
 * count are settled once, then each point is turned from axis values into device pixels, tested
 * against the clip and against the symbol drawn before it, and painted. The painter's state is
 * saved and restored around this.
 */
#include "chart/ScatterLayer.h"

#include "chart/Axis.h"
#include "chart/Clip.h"
#include "chart/XYChart.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace chart {

ScatterLayer::ScatterLayer(XYChart* chart, int symbol, int symbolSize, int fillColour, int edgeColour)
    : LineLayer(chart), m_symbol(symbol), m_size(std::clamp(symbolSize, 0, 1000)), m_fill(fillColour),
      m_edge(edgeColour)
{}

void ScatterLayer::paint(QPainter& p, const XYChart& chart) const
{
    const DataSet* ds = getDataSet(0);
    if (!ds || m_size <= 0)
        return;
    // The layer's own colour comes first, then the data set's, then the default for the first set;
    // -1 means not given at each stage. The edge below falls back to the fill found here.
    const int fill = m_fill == -1 ? (ds->getDataColor() == -1 ? defaultDataColour(0) : ds->getDataColor()) : m_fill;
    const int edge = m_edge == -1 ? fill : m_edge;
    const Axis* xa = chart.xAxis();
    const Axis* ya = chart.axisOf(*this);
    const double s = chart.scaleFactorOfChart();
    // Not multiplied by the scale, unlike the positions, because the size already includes it.
    const double r = m_size / 2.0;  // device pixels
    // Symbols wholly outside what shows are left out; the rest drawn whole.
    const Clip clip(chart.layerClipRect(), std::max(1.0, s) + 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(isInvisibleData(fill) ? QBrush(Qt::NoBrush) : QBrush(toQColor(fill)));
    if (isInvisibleData(edge) || m_symbol == Symbol::Dot)
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(toQColor(edge), std::max(1.0, s)));
    // Given x values can be fewer than the data values; the shorter count keeps both reads in
    // range.
    const int n = std::min(ds->size(), m_x.empty() ? ds->size() : int(m_x.size()));
    // NaN equals nothing, so the first symbol can never pass for a repeat.
    double lastX = std::nan(""), lastY = std::nan("");
    for (int i = 0; i < n; ++i) {
        const double xv = getXValue(i), yv = ds->getValue(i);
        if (!isPlottable(xv) || isNoValue(yv))
            continue;
        const double cx = xa->toPixel(xv) * s, cy = ya->toPixel(yv) * s;
        // Tested before the last position is updated, so a symbol left out here cannot suppress a
        // later one.
        if (std::isnan(cx) || std::isnan(cy) || !clip.reaches(QRectF(cx - r, cy - r, 2 * r, 2 * r)))
            continue;
        // Symbols on the same device pixel would only repaint each other.
        if (std::round(cx) == lastX && std::round(cy) == lastY)
            continue;
        // Only the latest drawn position is remembered: points at A, A, B, A draw three symbols,
        // skipping just the second.
        lastX = std::round(cx);
        lastY = std::round(cy);
        switch (m_symbol) {
        case Symbol::Square:
            p.drawRect(QRectF(cx - r, cy - r, 2 * r, 2 * r));
            break;
        case Symbol::Diamond:
            p.drawPolygon(
                QPolygonF({QPointF(cx, cy - r), QPointF(cx + r, cy), QPointF(cx, cy + r), QPointF(cx - r, cy)}));
            break;
        case Symbol::Triangle:
            p.drawPolygon(QPolygonF({QPointF(cx, cy - r), QPointF(cx + r, cy + r), QPointF(cx - r, cy + r)}));
            break;
        case Symbol::Dot:
        case Symbol::Circle:
        default:
            // The solid sphere is as wide as the size given, like every
            // other shape; it only lacks the edge.
            p.drawEllipse(QPointF(cx, cy), r, r);
            break;
        }
    }
    p.restore();
}

}  // namespace chart
