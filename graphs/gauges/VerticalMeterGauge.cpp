/*
 * Builds an upright linear meter and renders it to an image. The title is measured first, because
 * its height moves the meter down; the legend is measured last, after the series have been added.
 * The chart then grows to hold both, and the title is placed again to suit the final width.
 */
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// An upright meter 60 x 230 with its scale on the left; a title above it
// makes the chart taller, a legend beside it wider.
std::unique_ptr<chart::LinearMeter> buildVerticalMeterGauge(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::LinearMeter>(60, 230, kWhite, kTransparent, 0, scaleFactor);
    chart::LinearMeter& m = *chartObject;
    chart::TextBox* titleBox = nullptr;
    int titleOffset = 0;
    if (!settings.GetStringValue(QStringLiteral("title")).isEmpty()) {
        const int w = m.getWidth();
        titleBox = m.addText(w / 2, 3, settings.GetStringValue(QStringLiteral("title"), gauge.Name()), gauge.fontBold(),
                             9, kBlack, chart::Align::Top, 0, false);
        titleOffset = titleBox->getHeight() + 3;
    }
    // A title box 12 high gives an offset of 15, so the meter starts at y 30 instead of 15.
    m.setMeter(25, titleOffset + 15, 20, 200, chart::Align::Left, false);
    const Scale scale = readScale(gauge, settings);
    m.setScale(scale.start, scale.end, scale.tick, 0, 0);
    m.setLabelFormat(valueLabelFormat(m.scaleFactorOfChart()));
    addLinearZones(m, settings, {true, 4});
    chart::LegendBox* legend = nullptr;
    if (settings.getBooleanValue(QStringLiteral("drawLegend"), true)) {
        legend = addLegend(m, 0, titleOffset + 200, true, gauge.fontNormal(), 9, 120);
        legend->setAlignment(chart::Align::TopLeft);
    }
    addSeries(gauge, m, legend, {false, false, false, false});
    int lh = 0, lw = 0;
    if (legend) {
        m.layoutLegend();
        lh = legend->getHeight();
        lw = legend->getWidth();
        legend->setAlignment(chart::Align::TopLeft);
        // Uses the height from before the chart grows, so the legend ends at the new bottom edge:
        // with offset 15 and a legend 40 high, y is 15 + 230 - 40 = 205 and the final height is
        // 245. Its x of 60 is the original right edge.
        legend->setPos(60, titleOffset + m.getHeight() - lh);
    }
    if (titleOffset != 0 || lh != 0 || lw != 0)
        m.setSize(m.getWidth() + lw, m.getHeight() + titleOffset);
    if (titleBox) {
        // A legend has widened the chart, so the title moves to the left corner; otherwise it
        // stays centred over the meter.
        if (legend) {
            titleBox->setAlignment(chart::Align::TopLeft);
            titleBox->setPos(3, 3);
        } else {
            titleBox->setPos(m.getWidth() / 2, 3);
        }
    }
    return chartObject;
}

QImage makeVerticalMeterGauge(GaugeSource& gauge, double scaleFactor)
{
    return buildVerticalMeterGauge(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
