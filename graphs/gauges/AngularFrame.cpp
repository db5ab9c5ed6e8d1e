/*
 * Dresses an angular meter once its dial is set. A maker calls setAngularScale first, then
 * finishDial, which adds zones, title, legend and pointers from the same settings document. The
 * legend box is made before the series because addSeries writes their keys into it.
 */
#include "graphs/gauges/AngularFrame.h"

namespace GaugeFrame {

void setAngularScale(GaugeSource& gauge, chart::AngularMeter& meter, CXML& settings)
{
    const double S = meter.scaleFactorOfChart();
    const bool minorTicks = settings.getBooleanValue(QStringLiteral("glass"), true);
    meter.setLabelFormat(valueLabelFormat(S));
    meter.setLabelPos(true, scaled(7, S));
    const Scale scale = readScale(gauge, settings);
    meter.setScale(scale.start, scale.end, scale.tick, minorTicks ? scale.tick * 0.5 : 0, 0);
}

chart::TextBox* addFaceTitle(chart::AngularMeter& meter, CXML& settings, int x, int y, const QString& font)
{
    return meter.addText(x, y, settings.GetStringValue(QStringLiteral("title"), QString()), font, 12, kChartText,
                         chart::Align::Center, 0, false);
}

chart::LegendBox* addDialLegend(chart::AngularMeter& meter, CXML& settings, int y, const QString& font, double size)
{
    // Off gives null, which addSeries and placeLegendUnderDial both accept: no keys are added and
    // the chart keeps its size.
    if (!settings.getBooleanValue(QStringLiteral("drawLegend"), true))
        return nullptr;
    return addLegend(meter, meter.getWidth() / 2, y, false, font, size, 190);
}

void finishDial(GaugeSource& gauge, chart::AngularMeter& meter, CXML& settings, const DialFinish& f)
{
    addAngularZones(meter, settings, f.zoneOuter, f.zoneInner);
    addFaceTitle(meter, settings, f.titleX, f.titleY, f.titleFont);
    chart::LegendBox* legend = addDialLegend(meter, settings, f.legendY, f.legendFont, f.legendSize);
    if (legend && f.whiteLegend)
        legend->setBackground(kWhite, -1, 0);
    addSeries(gauge, meter, legend, {true, false, false, true});
    // The keys decide the legend's size, so it is measured and moved only now. The layout follows
    // because this step can still change the chart's height.
    placeLegendUnderDial(meter, legend);
    meter.layout();
}

}  // namespace GaugeFrame
