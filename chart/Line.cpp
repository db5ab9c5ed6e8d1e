#include "chart/Line.h"

#include "chart/Axis.h"
#include "chart/IndexSearch.h"
#include "chart/Layer.h"
#include "chart/Mark.h"
#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>

namespace chart {

void Line::sampleAscending(const DataSet& ds, const Axis& xa, const Axis& ya, double s, bool stepped, int n, int first,
                           std::vector<double>& out) const
{
    // The points' device x never falls as the index rises, so the segment
    // through a column's centre, and the points inside the column, are
    // found by search: a day of points costs a few searches per column
    // instead of mapping every point. The result is the walk's below: the
    // segment through the centre when both its ends have values, else the
    // first point with a value inside the column.
    auto devX = [&](int i) { return xa.toPixel(m_layer->getXValue(i)) * s; };
    auto valid = [&](int i) { return !std::isnan(ya.toPixel(ds.getValue(i))); };
    // The first index from `from` whose device x is above `limit` (or
    // reaches it, with `orEqual`).
    auto firstBeyond = [&](int from, double limit, bool orEqual) {
        return firstIndexWhere(from, n, [&](int i) { return orEqual ? devX(i) >= limit : devX(i) > limit; });
    };
    // Index of the last point left of the previous column's centre: every
    // point of this column lies after it.
    int cursor = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        const int c = first + int(k);
        const double centre = c + 0.5;
        const int columnStart = cursor;
        const int j = firstBeyond(cursor, centre, false);
        cursor = std::max(0, j - 1);
        const int i = j - 1;
        if (i >= 0 && j < n && valid(i) && valid(j)) {
            const double px = devX(i), cx = devX(j);
            const double py = ya.toPixel(ds.getValue(i)), cy = ya.toPixel(ds.getValue(j));
            if (stepped) {
                out[k] = py;
            } else {
                const double t = (centre - px) / (cx - px);
                out[k] = py + t * (cy - py);
            }
            continue;
        }
        // No segment through the centre: the first point with a value
        // inside the column, if any.
        const int from = firstBeyond(columnStart, c, true);
        for (int p = from; p < n && devX(p) < c + 1; ++p) {
            if (valid(p)) {
                out[k] = ya.toPixel(ds.getValue(p));
                break;
            }
        }
    }
}

void Line::sampleColumns(const XYChart& chart, int first, std::vector<double>& out) const
{
    std::fill(out.begin(), out.end(), std::nan(""));
    const int count = int(out.size());
    if (count == 0)
        return;
    if (m_mark) {
        const double y = m_mark->axis()->toPixel(m_mark->getValue());
        std::fill(out.begin(), out.end(), y);
        return;
    }
    const DataSet* ds = m_layer ? m_layer->getDataSet(m_dataSet) : nullptr;
    if (!ds)
        return;
    const Axis* xa = chart.xAxis();
    const Axis* ya = chart.axisOf(*m_layer);
    const double s = chart.scaleFactorOfChart();
    const bool stepped = m_layer->isStepped();
    const int n = m_layer->hasXData() ? std::min(ds->size(), int(m_layer->xData().size())) : ds->size();
    // Column c covers device x [c, c+1); it takes the line's y at its centre.
    if (n > 2 * count && m_layer->hasXData() && m_layer->xAscending() && isPlottable(m_layer->getXValue(0)) &&
        isPlottable(m_layer->getXValue(n - 1)) && xa->getMinValue() < xa->getMaxValue()) {
        sampleAscending(*ds, *xa, *ya, s, stepped, n, first, out);
        return;
    }
    auto colOf = [&](double devX) { return int(std::ceil(devX - 0.5)); };
    bool havePrev = false;
    double px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
        const double xv = m_layer->getXValue(i), yv = ds->getValue(i);
        double cx = std::nan(""), cy = std::nan("");
        if (isPlottable(xv) && !isNoValue(yv)) {
            cx = xa->toPixel(xv) * s;
            cy = ya->toPixel(yv);
        }
        if (std::isnan(cx) || std::isnan(cy)) {
            havePrev = false;
            continue;
        }
        if (havePrev && cx > px) {
            const int c0 = std::max(colOf(px), first), c1 = std::min(colOf(cx) - 1, first + count - 1);
            for (int c = c0; c <= c1; ++c) {
                if (stepped) {
                    out[size_t(c - first)] = py;
                } else {
                    const double t = ((c + 0.5) - px) / (cx - px);
                    out[size_t(c - first)] = py + t * (cy - py);
                }
            }
        }
        // The column holding a point that no segment reached (the last
        // point, a lone point) takes the point's value.
        const int own = int(std::floor(cx));
        if (own >= first && own < first + count && std::isnan(out[size_t(own - first)]))
            out[size_t(own - first)] = cy;
        havePrev = true;
        px = cx;
        py = cy;
    }
}

}  // namespace chart
