#include "chart/LineLayer.h"

#include "chart/Axis.h"
#include "chart/Clip.h"
#include "chart/IndexSearch.h"
#include "chart/LineRaster.h"
#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace chart {

int defaultDataColour(int index)
{
    static const int palette[] = {0xFF3333, 0x33FF33, 0x6666FF, 0xFFFF00, 0xFF66FF, 0x99FFFF,
                                  0xFFCC33, 0xCCCCCC, 0xCC9999, 0x339966, 0x999933, 0xCC3300};
    return palette[std::abs(index) % 12];
}

namespace {

// Per device column keeps the first, the lowest, the highest and the last
// point, in the order they occurred (M4 aggregation). Stroking those four
// with the line's own pen inks the same pixels as stroking every point: the
// column's vertical run is the same, and so are the segments that join it to
// the neighbouring columns. Columns of up to four points pass unchanged.
class ColumnDecimator {
public:
    explicit ColumnDecimator(std::vector<QPointF>& out) : m_out(out) {}
    void add(const QPointF& pt)
    {
        // Kept as a double: a point far off the plot lies beyond any int.
        const double col = std::floor(pt.x());
        if (col != m_col || m_count == 0) {
            flush();
            m_col = col;
            m_pending.clear();
            m_first = m_low = m_high = m_last = pt;
            m_lowSeq = m_highSeq = m_lastSeq = 0;
        } else {
            if (pt.y() < m_low.y()) {
                m_low = pt;
                m_lowSeq = m_count;
            }
            if (pt.y() > m_high.y()) {
                m_high = pt;
                m_highSeq = m_count;
            }
            m_last = pt;
            m_lastSeq = m_count;
        }
        if (m_count < 4)
            m_pending.push_back(pt);
        ++m_count;
    }
    void flush()
    {
        if (m_count == 0)
            return;
        if (m_count <= 4) {
            m_out.insert(m_out.end(), m_pending.begin(), m_pending.end());
        } else {
            std::pair<int, QPointF> keep[4] = {
                {0, m_first}, {m_lowSeq, m_low}, {m_highSeq, m_high}, {m_lastSeq, m_last}};
            std::sort(std::begin(keep), std::end(keep), [](const auto& a, const auto& b) { return a.first < b.first; });
            int previous = -1;
            for (const auto& [seq, pt] : keep) {
                if (seq != previous)
                    m_out.push_back(pt);
                previous = seq;
            }
        }
        m_count = 0;
    }

private:
    std::vector<QPointF>& m_out;
    std::vector<QPointF> m_pending;
    double m_col = 0;
    QPointF m_first, m_low, m_high, m_last;
    int m_lowSeq = 0, m_highSeq = 0, m_lastSeq = 0;
    int m_count = 0;
};

}  // namespace

LineLayer::LineLayer(XYChart* chart) : Layer(chart) {}

Line* LineLayer::getLine(int dataSet)
{
    if (dataSet < 0 || dataSet > 1000)
        return nullptr;
    if (m_lines.size() <= size_t(dataSet))
        m_lines.resize(size_t(dataSet) + 1);
    if (!m_lines[size_t(dataSet)])
        m_lines[size_t(dataSet)] = std::make_unique<Line>(this, dataSet);
    return m_lines[size_t(dataSet)].get();
}

void LineLayer::setFastLineMode(bool fast)
{
    m_fast = fast;
    changed();
}

std::vector<std::vector<QPointF>> LineLayer::devicePath(const XYChart& chart, int dataSet) const
{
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
    auto visit = [&](int i) {
        const double xv = m_x.empty() ? double(i) : m_x[size_t(i)];
        const double yv = values[size_t(i)];
        if (!isPlottable(xv) || isNoValue(yv)) {
            close();
            return;
        }
        const double px = xa->toPixelFar(xv) * s;
        const double py = ya->toPixelFar(yv) * s;
        if (std::isnan(px) || std::isnan(py)) {
            close();
            return;
        }
        if (stepped && open)
            put(QPointF(px, prevY));
        put(QPointF(px, py));
        prevY = py;
        open = true;
    };
    const bool columnsAscend = !m_x.empty() && m_xAscending && isPlottable(m_x.front()) &&
                               isPlottable(m_x[size_t(n - 1)]) && xa->getMinValue() < xa->getMaxValue() &&
                               ya->getMinValue() != ya->getMaxValue();
    if (!(decimate && !stepped && columnsAscend)) {
        for (int i = 0; i < n; ++i)
            visit(i);
        close();
        return runs;
    }
    // A dense line whose dates ascend on a left-to-right axis: each device
    // column's points are a run of indices, found by search, and only the
    // four points the decimator keeps of them (first, lowest, highest, last)
    // are mapped to pixels. A column holding a point without a value is
    // walked point by point, so the line breaks there as it does in full.
    auto devX = [&](int i) { return xa->toPixelFar(m_x[size_t(i)]) * s; };
    // How many points the last column held.
    int span = 0;
    auto columnEnd = [&](int from, double limit) {
        return firstIndexNear(from, n, span, [&](int i) { return devX(i) >= limit; });
    };
    for (int i = 0; i < n;) {
        const int end = columnEnd(i + 1, std::floor(devX(i)) + 1);
        span = end - i;
        int low = i, high = i;
        double lowest = values[size_t(i)], highest = lowest;
        bool whole = true;
        for (int k = i; k < end; ++k) {
            const double v = values[size_t(k)];
            if (isNoValue(v)) {
                whole = false;
                break;
            }
            if (v < lowest) {
                lowest = v;
                low = k;
            }
            if (v > highest) {
                highest = v;
                high = k;
            }
        }
        if (!whole || end - i <= 4) {
            for (int k = i; k < end; ++k)
                visit(k);
        } else {
            int keep[4] = {i, low, high, end - 1};
            std::sort(std::begin(keep), std::end(keep));
            for (int k = 0; k < 4; ++k) {
                if (k == 0 || keep[k] != keep[k - 1])
                    visit(keep[k]);
            }
        }
        i = end;
    }
    close();
    return runs;
}

Clip LineLayer::strokeClip(const XYChart& chart) const
{
    // Half the pen, the antialiasing ramp and a pixel to spare.
    return Clip(chart.layerClipRect(), m_lineWidth * chart.scaleFactorOfChart() / 2 + 2);
}

void LineLayer::strokePolyline(QPainter& p, const std::vector<QPointF>& run, bool opaque)
{
    if (run.size() == 1) {
        p.drawPoint(run.front());
        return;
    }
    // Where more points share a device column than the four a fast line
    // keeps, the short runs' antialiased edges would be laid over each
    // other many times per column and add up to a bolder line: such a run
    // is stroked in one piece, as the union it is.
    const double span = std::abs(run.back().x() - run.front().x());
    const bool dense = double(run.size()) > 4 * (span + 1);
    if (!opaque || dense) {
        p.drawPolyline(run.data(), int(run.size()));
        return;
    }
    constexpr size_t kRun = 4;  // segments per call
    for (size_t k = 0; k + 1 < run.size(); k += kRun)
        p.drawPolyline(run.data() + k, int(std::min(kRun + 1, run.size() - k)));
}

namespace {

struct PreparedLines : Layer::Prepared {
    // The clip the lines were inked for; none when they are left to the
    // painter.
    std::optional<QRect> clip;
    struct Line {
        QColor colour;
        std::vector<std::vector<QPointF>> runs;
        // Absent: stroked by the painter.
        std::optional<LineRaster::Ink> ink;
    };
    std::vector<Line> lines;
};

}  // namespace

std::unique_ptr<Layer::Prepared> LineLayer::prepare(const XYChart& chart, const QRect& deviceClip) const
{
    return prepareLines(chart, deviceClip);
}

std::unique_ptr<Layer::Prepared> LineLayer::prepareLines(const XYChart& chart, std::optional<QRect> deviceClip) const
{
    auto prepared = std::make_unique<PreparedLines>();
    prepared->clip = deviceClip;
    const double s = chart.scaleFactorOfChart();
    const Clip clip = strokeClip(chart);
    for (int d = 0; d < getDataSetCount(); ++d) {
        const DataSet* ds = getDataSet(d);
        const int colour = ds->getDataColor() == -1 ? defaultDataColour(d) : ds->getDataColor();
        if (isInvisibleData(colour) || m_lineWidth <= 0)
            continue;
        PreparedLines::Line line;
        line.colour = toQColor(colour);
        // Nothing to see: neither inked nor stroked.
        if (line.colour.alpha() == 0)
            continue;
        line.runs = clip.polylines(devicePath(chart, d));
        if (deviceClip)
            line.ink = LineRaster::ink(*deviceClip, line.runs, m_lineWidth * s);
        prepared->lines.push_back(std::move(line));
    }
    return prepared;
}

void LineLayer::paint(QPainter& p, const XYChart& chart) const
{
    paintLines(p, chart, nullptr);
}

void LineLayer::paintPrepared(QPainter& p, const XYChart& chart, const Prepared& prepared) const
{
    paintLines(p, chart, &prepared);
}

void LineLayer::paintLines(QPainter& p, const XYChart& chart, const Prepared* prepared) const
{
    QRect clip;
    QImage* direct = LineRaster::directTarget(p, clip);
    const std::optional<QRect> target = direct ? std::optional<QRect>(clip) : std::nullopt;
    const auto* lines = dynamic_cast<const PreparedLines*>(prepared);
    std::unique_ptr<Prepared> own;
    // Made for another target (or none): made again for this one.
    if (!lines || lines->clip != target) {
        own = prepareLines(chart, target);
        lines = static_cast<const PreparedLines*>(own.get());
    }
    const double s = chart.scaleFactorOfChart();
    for (const PreparedLines::Line& line : lines->lines) {
        if (direct && line.ink) {
            LineRaster::composite(*direct, *line.ink, line.colour);
            continue;
        }
        QPen pen(line.colour, m_lineWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const bool opaque = pen.color().alpha() == 255;
        for (const auto& run : line.runs)
            strokePolyline(p, run, opaque);
    }
}

}  // namespace chart
