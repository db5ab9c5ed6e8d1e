#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// A dial over 270 degrees on a silver disc with a grey rim.
std::unique_ptr<chart::AngularMeter> buildRoundMeter(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 200, kWhite, kTransparent, 0, scaleFactor);
    chart::AngularMeter& m = *chartObject;
    const double S = m.scaleFactorOfChart();
    m.setMeter(100, 100, 85, -135, 135);
    m.addRing(0, scaled(90, S), chart::BaseChart::silverColor(90), -1);
    setAngularScale(gauge, m, settings);
    // The rim follows the scale factor like the disc it edges: radii the
    // chart takes in device pixels, so unscaled ones would draw the rim
    // through the middle of the face at factor 2.
    m.addRing(scaled(88, S), scaled(90, S), 0x999999, -1);
    finishDial(gauge, m, settings, {85, 75, 100, 60, gauge.fontBold(), 200, gauge.fontNormal(), 9, false});
    return chartObject;
}

QImage makeRoundMeter(GaugeSource& gauge, double scaleFactor)
{
    return buildRoundMeter(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
