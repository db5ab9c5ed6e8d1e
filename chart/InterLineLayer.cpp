/*
 * Fills the area between two lines column by column in device pixels. Both lines are sampled at
 * the same columns, the order of the two heights picks the colour of each column, and equal
 * neighbours are collected into a run that is filled in one call. Paint gives up before sampling
 * when a line is missing, both colours are invisible or the plot covers no column.
 */
#include "chart/InterLineLayer.h"

#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>

namespace chart {

InterLineLayer::InterLineLayer(XYChart* chart, const Line* line1, const Line* line2, int colour12, int colour21)
    : Layer(chart), m_line1(line1), m_line2(line2), m_colour12(colour12),
      m_colour21(colour21 == -1 ? colour12 : colour21)
{}

void InterLineLayer::paint(QPainter& p, const XYChart& chart) const
{
    if (!m_line1 || !m_line2)
        return;
    const bool draw12 = !isInvisibleData(m_colour12), draw21 = !isInvisibleData(m_colour21);
    if (!draw12 && !draw21)
        return;
    const double s = chart.scaleFactorOfChart();
    const QRectF plot = chart.plotRect();
    // Columns partly covered at either edge count: a scaled plot from 10.2 to 20.2 gives columns
    // 10 to 20.
    const int first = int(std::floor(plot.left() * s));
    const int last = int(std::ceil(plot.right() * s)) - 1;
    if (last < first)
        return;
    const double top = plot.top() * s, bottom = plot.bottom() * s;
    std::vector<double> y1(size_t(last - first + 1)), y2(size_t(last - first + 1));
    m_line1->sampleColumns(chart, first, y1);
    m_line2->sampleColumns(chart, first, y2);
    const QColor c12 = toQColor(m_colour12), c21 = toQColor(m_colour21);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Neighbouring columns with the same colour and edges are merged into
    // one rectangle; step shapes give long runs.
    int runStart = -1, runSide = 0;
    double runTop = 0, runBottom = 0;
    auto flush = [&](int endCol) {
        // A run whose edges round or clamp to the same height is dropped here, as for lines at
        // 10.2 and 10.4.
        if (runStart >= 0 && runBottom > runTop)
            p.fillRect(QRectF(first + runStart, runTop, endCol - runStart, runBottom - runTop),
                       runSide > 0 ? c12 : c21);
        runStart = -1;
    };
    for (int i = 0; i <= last - first; ++i) {
        const double a = y1[size_t(i)] * s, b = y2[size_t(i)] * s;
        int side = 0;
        double t = 0, btm = 0;
        if (!std::isnan(a) && !std::isnan(b) && a != b) {
            // Smaller y is higher on the picture: line 1 above line 2 there.
            side = a < b ? 1 : -1;
            if ((side > 0 && !draw12) || (side < 0 && !draw21))
                side = 0;
            t = std::clamp(std::round(std::min(a, b)), top, bottom);
            btm = std::clamp(std::round(std::max(a, b)), top, bottom);
        }
        // The end column is exclusive, so the column that differs can open its own run straight
        // after.
        if (runStart >= 0 && (side != runSide || t != runTop || btm != runBottom))
            flush(i);
        if (side != 0 && runStart < 0) {
            runStart = i;
            runSide = side;
            runTop = t;
            runBottom = btm;
        }
    }
    // No later column ends a run that reaches the right edge, so it is filled here.
    flush(last - first + 1);
    p.restore();
}

}  // namespace chart
