/*
 * Works out the line graph's sizes, margins and axis ranges from plain numbers and setting texts,
 * without touching the chart or the settings document. Nothing here keeps state, but the results
 * build on each other: label widths go into plotMargins(), and its Margins go into plotBox().
 * Unknown texts and non-finite data get a fallback instead of an error.
 */
#include "graphs/linegraph/LineGraphLayout.h"

#include <algorithm>
#include <cmath>

namespace LineGraphLayout {

namespace {

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

bool isKnownReportType(const QString& reportType)
{
    return same(reportType, "24") || same(reportType, "LastHour") || same(reportType, "historical");
}

int plotWidthFor(const QString& reportType, const QString& width)
{
    if (!isKnownReportType(reportType))
        return 0;
    const bool hour = same(reportType, "LastHour");
    if (same(width, "extra"))
        return 720;
    if (same(width, "long"))
        return hour ? 600 : 624;
    if (same(width, "medium"))
        return hour ? 420 : 552;
    if (same(width, "compressed"))
        return hour ? 240 : 384;
    return 0;
}

int plotHeightFor(const QString& height)
{
    if (same(height, "short"))
        return 200;
    if (same(height, "tall"))
        return 275;
    return 75;
}

Range roundAutoRange(double dataMin, double dataMax)
{
    // The remainders are taken with fmod, which is exact on whole doubles and
    // keeps the sign of the dividend, so ends beyond the 64-bit range need no
    // integer conversion.
    const double m = std::floor(finiteOr(dataMin, 0));
    const double rm = std::fmod(m, 5.0);
    // Below zero a whole multiple gains a full step: -7 and -5 both go to -10, while 0 and 10
    // stay.
    const double lo = m >= 0 ? m - rm : m - (5 - std::fabs(rm));
    const double M = std::ceil(finiteOr(dataMax, 0));
    const double rM = std::fmod(M, 5.0);
    // 12.4 was raised to 13 and ends at 15, and 10 goes to 15 too. A negative top has a negative
    // remainder, so -7 ends at 0, not -5.
    const double hi = M + (5 - rM);
    return {lo, hi};
}

Range fixedRange(double start, double end, double defaultStart, double defaultEnd)
{
    Range r{finiteOr(start, defaultStart), finiteOr(end, defaultEnd)};
    // Only equal ends are widened, 20 and 20 to 20 and 25; a start above the end is returned as it
    // is.
    if (r.min == r.max)
        r.max = r.min + 5;
    return r;
}

QString rangeEndText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 10);
}

Margins plotMargins(bool primaryUsed, int primaryLabelWidth, bool secondaryUsed, int secondaryLabelWidth,
                    bool hasBinarySeries, bool primaryTitle, bool secondaryTitle)
{
    Margins m;
    m.left = primaryUsed ? primaryLabelWidth + kAxisMargin : kAxisMargin;
    m.laneShift = primaryUsed && hasBinarySeries ? primaryLabelWidth : 0;
    m.right = secondaryUsed ? secondaryLabelWidth + kAxisMargin : kAxisMargin;
    // With a label width of 20, a title and lanes, left is 72 and laneShift 50.
    if (primaryTitle) {
        m.left += kAxisTitleRoom;
        if (hasBinarySeries)
            m.laneShift += kAxisTitleRoom;
    }
    if (secondaryTitle)
        m.right += kAxisTitleRoom;
    return m;
}

PlotBox plotBox(int plotWidth, const Margins& margins, int binaryLabelWidth, int widestMarkLabel)
{
    PlotBox box;
    box.left = margins.left + std::max(binaryLabelWidth, widestMarkLabel);
    // Width 624, margins 42 and 22 and lane labels of 60 give left 102 and width 550.
    box.width = std::max(kSmallestPlotWidth, plotWidth + kChartExtraWidth - box.left - margins.right);
    return box;
}

}  // namespace LineGraphLayout
