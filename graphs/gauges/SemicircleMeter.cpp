#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// The upper half of a dial, 200 x 115, on a silver scale background.
std::unique_ptr<chart::AngularMeter> buildSemicircleMeter(GaugeSource& gauge)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    // The factor is set before the chart is made, which takes it then.
    applyRetinaPreference();
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 115, kWhite, kTransparent, 0);
    chart::AngularMeter& m = *chartObject;
    m.setMeter(100, 100, 85, -90, 90);
    setAngularScale(gauge, m, settings);
    m.addScaleBackground(85, chart::BaseChart::silverColor(90), 0, kTransparent, chart::AngularMeter::kMeterRadius);
    finishDial(gauge, m, settings, {85, 75, 100, 60, gauge.fontBold(), 200, gauge.fontNormal(), 9, false});
    return chartObject;
}

QImage makeSemicircleMeter(GaugeSource& gauge)
{
    return buildSemicircleMeter(gauge)->makeChartPicture();
}

}  // namespace GaugeMakers
