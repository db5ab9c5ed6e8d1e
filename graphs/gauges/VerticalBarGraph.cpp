/*
 * Draws a bar chart of the current values of a gauge's series. The series are read first, because
 * their number decides the chart's width and limits the bar width; only then is the chart created,
 * followed by scale, title, plot area, zones, bars and name table. The loops over series and zones
 * yield to other threads after each item, so the gauge may change while it is being read. A
 * missing series or zone raises an exception and no chart is returned.
 */
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"

#include "chart/BarLayer.h"
#include "chart/LabelTable.h"
#include "chart/XYChart.h"
#include "core/CXMLErrors.h"
#include "platform/Baton.h"

#include <vector>

namespace GaugeMakers {

// One bar per series at its unit's current value, side by side on an XY
// chart, with the series' names under the bars.
std::unique_ptr<chart::XYChart> buildVerticalBarGraph(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    qint64 graphHeight = settings.GetIntegerValue(QStringLiteral("graphHeight"), 250);
    qint64 barWidth = settings.GetIntegerValue(QStringLiteral("BarWidth"), 30);
    const double barGap = settings.GetDoubleValue(QStringLiteral("barGap"), 0.2);

    std::vector<double> values;
    std::vector<QString> labels;
    std::vector<int> colours;
    // The count is read again on every pass, so a series added during a yield still gets its bar.
    // The three lists grow together, which keeps one index pointing at the same series in each.
    for (int i = 0; i < gauge.seriesCount(); ++i) {
        GaugeSeriesSource* q = gauge.series(i);
        if (!q)
            throw NilObjectException("gauge series " + std::to_string(i) + " is missing");
        // A series without a unit keeps its place with a zero bar, so names and colours stay in
        // step. Reading a unit's value may raise, which ends the build.
        values.push_back(q->hasUnit() ? q->unitCurrentValue() : 0);
        labels.push_back(q->GetDisplayName(true));
        colours.push_back(q->GetColorInteger());
        YieldToNextThread();
    }
    // Taken from the values really read, not from a new seriesCount() call that could differ by
    // now. It may be 0, hence the test before the division in the width limit below.
    const qint64 n = qint64(values.size());
    // A bar narrower than a pixel or a chart with no room for its plot area
    // cannot be drawn; far too wide or tall ones cannot be allocated.
    barWidth = clampSetting(gauge, QStringLiteral("BarWidth"), barWidth, 1,
                            n > 0 ? (chart::kMaxChartSide - 40) / n : chart::kMaxChartSide);
    graphHeight = clampSetting(gauge, QStringLiteral("graphHeight"), graphHeight, 40, chart::kMaxChartSide);

    // Three bars of the default width 30 give a chart 130 wide: 90 for the bars, 30 to their left
    // for the y axis and 10 to their right.
    auto chartObject = std::make_unique<chart::XYChart>(int(barWidth * n + 40), int(graphHeight), int(0xFFFF0000u),
                                                        kTransparent, 0, scaleFactor);
    chart::XYChart& c = *chartObject;
    const Scale scale = readScale(gauge, settings);
    c.yAxis()->setLinearScale(scale.start, scale.end, scale.tick, 0);
    const QString title = settings.GetStringValue(QStringLiteral("title"), QString());
    int top = 15;
    if (!title.isEmpty()) {
        chart::TextBox* t = c.addTitle(title, gauge.fontBold(), 12, kChartText, kTransparent, kTransparent);
        top = t->getHeight();
    }
    // At the default height 250 without a title the plot is 220 high (250 - 15 - 15). A tall title
    // in a low chart could make this negative, for example 40 - 15 - 30, so it stops at 0.
    c.setPlotArea(30, top, int(barWidth * n), std::max(0, int(graphHeight) - 15 - top),
                  chart::BaseChart::silverColor(90), kWhite, 0xAAAAAA, 0xC0C0C0, kTransparent);
    const qint64 zones = settings.GetContainerCount(QStringLiteral("zone"));
    // Zone containers count from 1, unlike the series. Their number is read once before the loop,
    // so a zone added during a yield is not drawn.
    for (qint64 i = 1; i <= zones; ++i) {
        CXMLRef zone = settings.GetContainer(QStringLiteral("zone"), i);
        if (!zone)
            throw NilObjectException("gauge zone " + std::to_string(i) + " is missing");
        const int colour =
            ChartColour::translateColorAndOpacity(zone->GetColorValue(QStringLiteral("zoneColor"), kDefaultZoneColour),
                                                  double(zone->GetIntegerValue(QStringLiteral("zoneOpacity"), 100)));
        c.yAxis()->addZone(zone->GetDoubleValue(QStringLiteral("zoneStart"), 0),
                           zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100), colour);
        YieldToNextThread();
    }
    chart::BarLayer* bars = c.addBarLayer(values, colours, 0);
    if (settings.getBooleanValue(QStringLiteral("glass"), true))
        bars->setBorderColor(kTransparent, chart::BaseChart::glassEffect(3, 4, 5));
    else
        bars->setBorderColor(kTransparent, chart::BaseChart::softLighting(4, 4));
    bars->setBarGap(barGap);
    if (settings.getBooleanValue(QStringLiteral("drawValue"), false)) {
        const bool rotate = settings.getBooleanValue(QStringLiteral("RotateValue"), false);
        const QString suffix = settings.GetStringValue(QStringLiteral("valueSuffix"), QString());
        // The chart library puts the bar's value in place of {value}: with the suffix "%", 42
        // becomes "42%". Rotated labels get a leading space that sets the text off from the bar.
        bars->setAggregateLabelFormat((rotate ? QStringLiteral(" ") : QString()) + QStringLiteral("{value}") + suffix);
        bars->setAggregateLabelStyle(gauge.fontNormal(), 8, kBlack, rotate ? 90 : 0);
    }
    if (settings.getBooleanValue(QStringLiteral("drawLegend"), true)) {
        c.xAxis()->setLabels(labels);
        chart::LabelTable* table = c.xAxis()->makeLabelTable();
        chart::TextBox* style = table->getStyle();
        style->setFontStyle(gauge.fontNormal(), 0);
        style->setFontSize(11, 0);
        style->setFontAngle(90, false);
        style->setAlignment(chart::Align::Top);
        style->setBackground(kTransparent, kTransparent, 0);
        // The table's height depends on the names and the style set above, so it must be laid out
        // before the chart is made taller by it. A table 60 high turns a chart of 250 into one of
        // 305.
        table->layout();
        c.setSize(c.getWidth(), c.getHeight() + table->getHeight() - 5);
    }
    c.xAxis()->setColors(0x999999, kChartText, -1, -1);
    c.yAxis()->setColors(0x999999, kChartText, -1, -1);
    return chartObject;
}

QImage makeVerticalBarGraph(GaugeSource& gauge, double scaleFactor)
{
    return buildVerticalBarGraph(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
