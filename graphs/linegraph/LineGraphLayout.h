#pragma once
// The line graph's sizes and ranges that follow from settings and data
// alone: plot width and height by setting, the rounding of an automatic
// value axis, the plot-area margins and the text a range end is measured
// with. Kept apart from the chart so each rule is tested on its own.
//
// Sizes are chart pixels: the chart is plotWidth + 50 wide and
// plotHeight + 35 high; the plot area starts 35 below the top and leaves
// 30 below it for the time labels.

#include <QString>

namespace LineGraphLayout {

inline constexpr int kChartExtraWidth = 50;
inline constexpr int kChartExtraHeight = 35;
inline constexpr int kPlotTop = 35;
inline constexpr int kPlotBottomRoom = 30;
// Room beside the plot area for an axis line and its ticks, and for a title.
inline constexpr int kAxisMargin = 22;
inline constexpr int kAxisTitleRoom = 30;
// A plot area never narrower than this, however wide the labels are.
inline constexpr int kSmallestPlotWidth = 1;

// "width" for a report type ("24", "LastHour", "historical"; letter case
// ignored). 0 for an unknown width or report type.
int plotWidthFor(const QString& reportType, const QString& width);
bool isKnownReportType(const QString& reportType);
// "height": "short" 200, "tall" 275, anything else 75.
int plotHeightFor(const QString& height);

struct Range {
    double min = 0;
    double max = 0;
};

// An automatic axis: the data range widened outward to multiples of five
// (the top always gains at least one step, so a flat series still gets a
// range). Non-finite ends count as 0: they never reach the arithmetic.
Range roundAutoRange(double dataMin, double dataMax);
// A fixed axis from its settings: non-finite ends take the defaults, and
// equal ends are widened by five so the scale never divides by zero.
Range fixedRange(double start, double end, double defaultStart, double defaultEnd);

// The text a range end is measured with: whole numbers without a decimal
// point, others with up to ten significant digits.
QString rangeEndText(double value);

struct Margins {
    int left = 0;       // plotLeftOffset
    int right = 0;      // plotRightOffset
    int laneShift = 0;  // binaryAxisShift
};
Margins plotMargins(bool primaryUsed, int primaryLabelWidth, bool secondaryUsed, int secondaryLabelWidth,
                    bool hasBinarySeries, bool primaryTitle, bool secondaryTitle);

// Left edge and width of the plot area: the lane labels and the mark labels
// share the room left of it; a width that would be below the smallest
// drawable one becomes that.
struct PlotBox {
    int left = 0;
    int width = 0;
};
PlotBox plotBox(int plotWidth, const Margins& margins, int binaryLabelWidth, int widestMarkLabel);

}  // namespace LineGraphLayout
