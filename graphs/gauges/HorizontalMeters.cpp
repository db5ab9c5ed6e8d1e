// The horizontal linear makers: the horizontal meter and the horizontal bar
// gauge, which is the meter on white with the library's own labels and
// without the series that have no unit.

#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

namespace {

// Both makers share this body. barGauge picks the background, skips the value label format and
// changes one flag each in the zone and series calls; title, scale and legend steps are the same
// for both.
std::unique_ptr<chart::LinearMeter> buildHorizontal(GaugeSource& gauge, bool barGauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::LinearMeter>(
        250, 65, barGauge ? kWhite : chart::BaseChart::silverColor(90), kTransparent, 0, scaleFactor);
    chart::LinearMeter& m = *chartObject;
    const QString title = settings.GetStringValue(QStringLiteral("title"), QString());
    int titleHeight = 0;
    int meterTop = 25;
    if (!title.isEmpty()) {
        chart::TextBox* t = m.addText(int(m.getWidth() * 0.5), 4, title, QStringLiteral("HelveticaNeue.dfont"), 11,
                                      kBlack, chart::Align::Top, 0, false);
        titleHeight = t->getHeight();
        meterTop = 40;
    }
    // The body runs from x 15 to 235, leaving 15 at each side of the 250 wide chart.
    m.setMeter(15, meterTop, 220, 20, chart::Align::Top, false);
    if (!barGauge)
        m.setLabelFormat(valueLabelFormat(m.scaleFactorOfChart()));
    const Scale scale = readScale(gauge, settings);
    m.setScale(scale.start, scale.end, scale.tick, 0, 0);
    addLinearZones(m, settings, {!barGauge, 8});
    chart::LegendBox* legend = nullptr;
    if (settings.getBooleanValue(QStringLiteral("drawLegend"), true))
        legend = addLegend(m, 0, 200, false, QStringLiteral("Helvetica.dfont|0"), 9, 240);
    addSeries(gauge, m, legend, {false, true, barGauge, true});
    // Grows the chart before the legend is placed, because the legend position below is counted
    // from the bottom edge.
    if (titleHeight > 0)
        m.setSize(m.getWidth(), m.getHeight() + titleHeight);
    if (legend) {
        // The legend's size is known only after its layout, so this comes before the size is read;
        // the position given to addLegend is provisional.
        m.layoutLegend();
        const int lh = legend->getHeight();
        const int lw = legend->getWidth();
        // Position first, then size: both lines need the height from before the legend is added.
        // For a height of 65 and a legend 100 by 20, the legend goes to x 75, y 50, and the chart
        // becomes 70 high, ending exactly where the legend does.
        legend->setPos(m.getWidth() / 2 - lw / 2, m.getHeight() - 15);
        m.setSize(m.getWidth(), lh + m.getHeight() - 15);
    }
    return chartObject;
}

}  // namespace

std::unique_ptr<chart::LinearMeter> buildHorizontalMeterGauge(GaugeSource& gauge, double scaleFactor)
{
    return buildHorizontal(gauge, false, scaleFactor);
}

std::unique_ptr<chart::LinearMeter> buildHorizontalBarGauge(GaugeSource& gauge, double scaleFactor)
{
    return buildHorizontal(gauge, true, scaleFactor);
}

QImage makeHorizontalMeterGauge(GaugeSource& gauge, double scaleFactor)
{
    return buildHorizontalMeterGauge(gauge, scaleFactor)->makeChartPicture();
}

QImage makeHorizontalBarGauge(GaugeSource& gauge, double scaleFactor)
{
    return buildHorizontalBarGauge(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
