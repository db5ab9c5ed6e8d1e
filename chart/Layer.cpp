/*
 * Holds what the layers of a chart share: the data sets, their x values, the y axis and the line
 * settings. Each setter ends in changed(), which tells the chart it was touched. The x data carry
 * a flag for ascending order, and both the index lookup and the x range use it to take a shorter
 * path than a full scan. Painting is left to the derived layers.
 */
#include "chart/Layer.h"

#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

Layer::Layer(XYChart* chart) : m_chart(chart) {}
Layer::~Layer() = default;

std::unique_ptr<Layer::Prepared> Layer::prepare(const XYChart&, const QRect&) const
{
    return nullptr;
}

// A layer that overrides only paint still draws correctly when it is painted through this call.
void Layer::paintPrepared(QPainter& p, const XYChart& chart, const Prepared&) const
{
    paint(p, chart);
}

void Layer::changed()
{
    m_chart->touch();
}

DataSet* Layer::addDataSet(const std::vector<double>& values, int colour, const QString& name)
{
    return addDataSet(std::span<const double>(values), colour, name);
}

DataSet* Layer::addDataSet(std::span<const double> values, int colour, const QString& name)
{
    // Each data set lives in its own allocation, so the pointer returned here stays valid when
    // later additions make the vector grow.
    m_dataSets.push_back(
        std::make_unique<DataSet>(this, std::vector<double>(values.begin(), values.end()), colour, name));
    changed();
    return m_dataSets.back().get();
}

void Layer::setXData(std::span<const double> xData, double offset)
{
    // Filled as it is shifted: sizing it first would write every element
    // twice, and these arrays run to a day of one-second points. Whether
    // the x data ascend is learnt in the same pass; a NaN compares false,
    // so it clears the flag as a step down does.
    m_x.clear();
    m_x.reserve(xData.size());
    bool ascending = true;
    // Starting at minus infinity lets any first value pass except a NaN.
    double previous = -std::numeric_limits<double>::infinity();
    for (const double d : xData) {
        const double v = d + offset;
        m_x.push_back(v);
        ascending &= v >= previous;
        previous = v;
    }
    m_xAscending = ascending;
    changed();
}

void Layer::setXData(const std::vector<double>& xData)
{
    setXData(std::span<const double>(xData), 0);
}

void Layer::setLineWidth(int width)
{
    m_lineWidth = std::clamp(width, 0, 100);
    changed();
}

void Layer::setBorderColor(int colour, int)
{
    m_borderColour = colour;
    changed();
}

// A null axis puts the layer back on the chart's primary y axis, which getYAxis looks up at each
// call.
void Layer::setUseYAxis(Axis* axis)
{
    m_yAxis = axis;
    changed();
}

void Layer::setUseYAxis2(bool useAxis2)
{
    m_yAxis = useAxis2 ? m_chart->yAxis2() : nullptr;
    changed();
}

Axis* Layer::getYAxis() const
{
    return m_yAxis ? m_yAxis : m_chart->yAxis();
}

DataSet* Layer::getDataSet(int i) const
{
    if (i < 0 || i >= int(m_dataSets.size()))
        return nullptr;
    return m_dataSets[size_t(i)].get();
}

int Layer::pointCount() const
{
    size_t n = 0;
    for (const auto& ds : m_dataSets)
        n = std::max(n, ds->values().size());
    return int(n);
}

// Without x data the index is returned unchecked, even past the last point; with x data an index
// outside it gives kNoValue.
double Layer::getXValue(int i) const
{
    if (m_x.empty())
        return i;
    if (i < 0 || i >= int(m_x.size()))
        return kNoValue;
    return m_x[size_t(i)];
}

// The sign of the tolerance is ignored, and one that is not plottable counts as 0. Without x data,
// x is rounded to the nearest index: 3.2 with tolerance 0.25 gives 3, provided there are more than
// 3 points.
int Layer::getXIndexOf(double x, double tolerance) const
{
    if (!isPlottable(x))
        return -1;
    const double tol = std::fabs(isPlottable(tolerance) ? tolerance : 0);
    if (m_x.empty()) {
        const double r = std::round(x);
        return (std::fabs(r - x) <= tol && r >= 0 && r < pointCount()) ? int(r) : -1;
    }
    auto better = [&](int best, int i) {
        // The strict comparison keeps the earlier index when two points are equally near or share
        // the same x.
        return best < 0 || std::fabs(m_x[size_t(i)] - x) < std::fabs(m_x[size_t(best)] - x);
    };
    int best = -1;
    if (m_xAscending) {
        // With x values 7, 9, 11, 12, x = 10 and tolerance 2, the search starts at 9, finds 11 no
        // nearer, stops there and returns index 1.
        const auto it = std::lower_bound(m_x.begin(), m_x.end(), x - tol);
        for (auto j = it; j != m_x.end() && *j <= x + tol; ++j) {
            const int i = int(j - m_x.begin());
            if (better(best, i))
                best = i;
            // Past x the distance can only grow on ascending data, so no later point can be
            // nearer.
            if (*j > x)
                break;
        }
        return best;
    }
    // Unordered data need the full scan. A NaN fails the tolerance test and is never chosen.
    for (int i = 0; i < int(m_x.size()); ++i) {
        if (std::fabs(m_x[size_t(i)] - x) <= tol && better(best, i))
            best = i;
    }
    return best;
}

int Layer::getXIndexOfNear(double x, int likely) const
{
    // On ascending data the search finds the first point at exactly x: the
    // likely one is it when it is at x and the point before it is not.
    const size_t k = size_t(likely);
    if (m_xAscending && likely >= 0 && k < m_x.size() && m_x[k] == x && (k == 0 || m_x[k - 1] < x))
        return likely;
    // Also taken when there are no x data or `likely` is out of range, so a wrong guess costs time
    // but does not change the result.
    return getXIndexOf(x, 0);
}

// When it returns false, lo and hi are left as the caller set them.
bool Layer::xRange(double& lo, double& hi) const
{
    bool any = false;
    const int n = m_x.empty() ? pointCount() : int(m_x.size());
    if (m_x.empty()) {
        if (n == 0)
            return false;
        lo = 0;
        hi = n - 1;
        return true;
    }
    // On ascending data the extremes are the first and last plottable values, so each scan stops
    // at the first one it meets from its end.
    if (m_xAscending) {
        for (int i = 0; i < n && !any; ++i)
            if (isPlottable(m_x[size_t(i)])) {
                lo = m_x[size_t(i)];
                any = true;
            }
        for (int i = n - 1; i >= 0; --i)
            if (isPlottable(m_x[size_t(i)])) {
                hi = m_x[size_t(i)];
                break;
            }
        return any;
    }
    for (double v : m_x) {
        if (!isPlottable(v))
            continue;
        if (!any) {
            lo = hi = v;
            any = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return any;
}

// Data sets without a finite value are skipped, so they cannot pull the range towards 0. The scan
// of the values is done once per data set, which keeps its result.
bool Layer::yRange(double& lo, double& hi) const
{
    bool any = false;
    for (const auto& ds : m_dataSets) {
        double dsLo = 0, dsHi = 0;
        if (!ds->plottableRange(dsLo, dsHi))
            continue;
        if (!any) {
            lo = dsLo;
            hi = dsHi;
            any = true;
        }
        lo = std::min(lo, dsLo);
        hi = std::max(hi, dsHi);
    }
    return any;
}

}  // namespace chart
