#include "chart/LineLayer.h"

#include "chart/Axis.h"
#include "chart/XYChart.h"

#include <climits>
#include <cmath>

namespace chart {

int defaultDataColour(int index) {
    static const int palette[] = {0xFF3333, 0x33FF33, 0x6666FF, 0xFFFF00, 0xFF66FF, 0x99FFFF,
                                  0xFFCC33, 0xCCCCCC, 0xCC9999, 0x339966, 0x999933, 0xCC3300};
    return palette[std::abs(index) % 12];
}

namespace {

// Per device column keeps the lowest and highest point, emitted in the
// order they occurred. Columns holding one or two points pass unchanged.
class ColumnDecimator {
public:
    explicit ColumnDecimator(std::vector<QPointF>& out) : m_out(out) {}
    void add(const QPointF& pt) {
        const int col = int(std::floor(pt.x()));
        if (col != m_col || m_count == 0) {
            flush();
            m_col = col;
            m_first = m_low = m_high = m_last = pt;
            m_lowSeq = m_highSeq = 0;
            m_count = 1;
            return;
        }
        if (pt.y() < m_low.y()) { m_low = pt; m_lowSeq = m_count; }
        if (pt.y() > m_high.y()) { m_high = pt; m_highSeq = m_count; }
        m_last = pt;
        ++m_count;
    }
    void flush() {
        if (m_count == 0)
            return;
        if (m_count == 1) {
            m_out.push_back(m_first);
        } else if (m_count == 2) {
            m_out.push_back(m_first);
            m_out.push_back(m_last);
        } else if (m_lowSeq <= m_highSeq) {
            m_out.push_back(m_low);
            m_out.push_back(m_high);
        } else {
            m_out.push_back(m_high);
            m_out.push_back(m_low);
        }
        m_count = 0;
    }

private:
    std::vector<QPointF>& m_out;
    int m_col = INT_MIN;
    QPointF m_first, m_low, m_high, m_last;
    int m_lowSeq = 0, m_highSeq = 0;
    int m_count = 0;
};

} // namespace

LineLayer::LineLayer(XYChart* chart) : Layer(chart) {}

Line* LineLayer::getLine(int dataSet) {
    if (dataSet < 0 || dataSet > 1000)
        return nullptr;
    if (m_lines.size() <= size_t(dataSet))
        m_lines.resize(size_t(dataSet) + 1);
    if (!m_lines[size_t(dataSet)])
        m_lines[size_t(dataSet)] = std::make_unique<Line>(this, dataSet);
    return m_lines[size_t(dataSet)].get();
}

void LineLayer::setFastLineMode(bool fast) {
    m_fast = fast;
    changed();
}

std::vector<std::vector<QPointF>> LineLayer::devicePath(const XYChart& chart, int dataSet) const {
    std::vector<std::vector<QPointF>> runs;
    const DataSet* ds = getDataSet(dataSet);
    if (!ds)
        return runs;
    const Axis* xa = chart.xAxis();
    const Axis* ya = chart.axisOf(*this);
    const double s = chart.scaleFactorOfChart();
    const int n = m_x.empty() ? ds->size() : std::min(ds->size(), int(m_x.size()));
    const bool decimate = m_fast && n > kFastLineThreshold;
    const bool stepped = isStepped();
    std::vector<QPointF> run;
    ColumnDecimator dec(run);
    bool open = false;
    double prevY = 0;
    auto close = [&] {
        if (decimate)
            dec.flush();
        if (!run.empty())
            runs.push_back(std::move(run));
        run = std::vector<QPointF>();
        open = false;
    };
    auto put = [&](const QPointF& pt) {
        if (decimate)
            dec.add(pt);
        else
            run.push_back(pt);
    };
    const std::vector<double>& values = ds->values();
    for (int i = 0; i < n; ++i) {
        const double xv = m_x.empty() ? double(i) : m_x[size_t(i)];
        const double yv = values[size_t(i)];
        if (!isPlottable(xv) || !isPlottable(yv)) {
            close();
            continue;
        }
        const double px = xa->toPixel(xv) * s;
        const double py = ya->toPixel(yv) * s;
        if (std::isnan(px) || std::isnan(py)) {
            close();
            continue;
        }
        if (stepped && open)
            put(QPointF(px, prevY));
        put(QPointF(px, py));
        prevY = py;
        open = true;
    }
    close();
    return runs;
}

void LineLayer::strokePolyline(QPainter& p, const std::vector<QPointF>& run, bool opaque) {
    if (run.size() == 1) {
        p.drawPoint(run.front());
        return;
    }
    if (!opaque) {
        p.drawPolyline(run.data(), int(run.size()));
        return;
    }
    constexpr size_t kRun = 4; // segments per call
    for (size_t k = 0; k + 1 < run.size(); k += kRun)
        p.drawPolyline(run.data() + k, int(std::min(kRun + 1, run.size() - k)));
}

void LineLayer::paintColumnRuns(QPainter& p, const XYChart& chart, int dataSet, const QColor& colour) const {
    const DataSet* ds = getDataSet(dataSet);
    const double s = chart.scaleFactorOfChart();
    const QRectF plot = chart.plotRect();
    const double halfPen = m_lineWidth * s / 2;
    const int reach = int(std::ceil(halfPen));
    // Columns of the plot area plus the pen's reach on either side.
    const int first = int(std::floor(plot.left() * s)) - reach;
    const int last = int(std::ceil(plot.right() * s)) + reach;
    if (last < first || last - first > 8 * kMaxDevicePixels)
        return;
    const size_t count = size_t(last - first + 1);
    std::vector<double> lo(count, HUGE_VAL), hi(count, -HUGE_VAL);
    auto touchColumn = [&](int c, double y) {
        if (c < first || c > last)
            return;
        double& l = lo[size_t(c - first)];
        double& h = hi[size_t(c - first)];
        if (y < l) l = y;
        if (y > h) h = y;
    };
    // Where a segment crosses a column, the column takes the segment's y at
    // both of its crossing points.
    auto segment = [&](double x0, double y0, double x1, double y1) {
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double a = std::max(x0, double(first)), b = std::min(x1, double(last) + 1);
        if (a > b)
            return;
        const double slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0;
        const int ca = int(std::floor(a)), cb = std::min(int(std::floor(b)), last);
        for (int c = ca; c <= cb; ++c) {
            const double l = std::max(a, double(c)), r = std::min(b, double(c + 1));
            touchColumn(c, y0 + (l - x0) * slope);
            touchColumn(c, y0 + (r - x0) * slope);
        }
        if (x1 == x0) {
            touchColumn(ca, y0);
            touchColumn(ca, y1);
        }
    };
    const Axis* xa = chart.xAxis();
    const Axis* ya = chart.axisOf(*this);
    const std::vector<double>& values = ds->values();
    const int n = m_x.empty() ? ds->size() : std::min(ds->size(), int(m_x.size()));
    const bool stepped = isStepped();
    bool open = false;
    double px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
        const double xv = m_x.empty() ? double(i) : m_x[size_t(i)];
        const double yv = values[size_t(i)];
        double cx = std::nan(""), cy = std::nan("");
        if (isPlottable(xv) && isPlottable(yv)) {
            cx = xa->toPixel(xv) * s;
            cy = ya->toPixel(yv) * s;
        }
        if (std::isnan(cx) || std::isnan(cy)) {
            open = false;
            continue;
        }
        if (open) {
            if (stepped) {
                segment(px, py, cx, py);
                segment(cx, py, cx, cy);
            } else {
                segment(px, py, cx, cy);
            }
        } else {
            touchColumn(int(std::floor(cx)), cy);
        }
        open = true;
        px = cx;
        py = cy;
    }
    // Widen by the pen: sideways over `reach` columns, then up and down.
    std::vector<double> top(count, HUGE_VAL), bottom(count, -HUGE_VAL);
    for (size_t c = 0; c < count; ++c) {
        const size_t from = c >= size_t(reach) ? c - size_t(reach) : 0;
        const size_t to = std::min(count - 1, c + size_t(reach));
        for (size_t k = from; k <= to; ++k) {
            top[c] = std::min(top[c], lo[k]);
            bottom[c] = std::max(bottom[c], hi[k]);
        }
    }
    QColor edge = colour;
    for (size_t c = 0; c < count; ++c) {
        if (!(top[c] <= bottom[c]))
            continue;
        const double t = top[c] - halfPen, b = bottom[c] + halfPen;
        const int x = first + int(c);
        const int fullTop = int(std::ceil(t)), fullBottom = int(std::floor(b));
        if (fullBottom > fullTop)
            p.fillRect(QRect(x, fullTop, 1, fullBottom - fullTop), colour);
        // The partly covered end pixels take a share of the colour.
        const double coverTop = fullTop - t, coverBottom = b - fullBottom;
        if (coverTop > 0.05) {
            edge.setAlphaF(colour.alphaF() * std::min(1.0, coverTop));
            p.fillRect(QRect(x, fullTop - 1, 1, 1), edge);
        }
        if (coverBottom > 0.05) {
            edge.setAlphaF(colour.alphaF() * std::min(1.0, coverBottom));
            p.fillRect(QRect(x, fullBottom, 1, 1), edge);
        }
    }
}

void LineLayer::paint(QPainter& p, const XYChart& chart) const {
    const double s = chart.scaleFactorOfChart();
    for (int d = 0; d < getDataSetCount(); ++d) {
        const DataSet* ds = getDataSet(d);
        const int colour = ds->getDataColor() == -1 ? defaultDataColour(d) : ds->getDataColor();
        if (isInvisibleData(colour) || m_lineWidth <= 0)
            continue;
        if (m_fast && ds->size() > kFastLineThreshold) {
            paintColumnRuns(p, chart, d, toQColor(colour));
            continue;
        }
        QPen pen(toQColor(colour), m_lineWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const bool opaque = pen.color().alpha() == 255;
        for (const auto& run : devicePath(chart, d))
            strokePolyline(p, run, opaque);
    }
}

} // namespace chart
