#include "chart/Line.h"

#include "chart/Axis.h"
#include "chart/Layer.h"
#include "chart/Mark.h"
#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>

namespace chart {

void Line::sampleColumns(const XYChart& chart, int first, std::vector<double>& out) const {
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
    auto colOf = [&](double devX) { return int(std::ceil(devX - 0.5)); };
    bool havePrev = false;
    double px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
        const double xv = m_layer->getXValue(i), yv = ds->getValue(i);
        double cx = std::nan(""), cy = std::nan("");
        if (isPlottable(xv) && isPlottable(yv)) {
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

} // namespace chart
