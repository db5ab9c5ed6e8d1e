/*
 * Turns a gauge's settings and series into a half-dial picture. The build function lays out the
 * chart and returns it unrendered; the make function renders it to an image.
 */
#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// The upper half of a dial, 200 x 115, on a silver scale background.
std::unique_ptr<chart::AngularMeter> buildSemicircleMeter(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 115, kWhite, kTransparent, 0, scaleFactor);
    chart::AngularMeter& m = *chartObject;
    // The arc peaks at y 15 (100 - 85), and 15 units stay free below the centre line at y 100.
    m.setMeter(100, 100, 85, -90, 90);
    setAngularScale(gauge, m, settings);
    m.addScaleBackground(85, chart::BaseChart::silverColor(90), 0, kTransparent, chart::AngularMeter::kMeterRadius);
    finishDial(gauge, m, settings, {85, 75, 100, 60, gauge.fontBold(), 200, gauge.fontNormal(), 9, false});
    return chartObject;
}

QImage makeSemicircleMeter(GaugeSource& gauge, double scaleFactor)
{
    return buildSemicircleMeter(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
