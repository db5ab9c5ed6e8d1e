#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// The top 48 degrees of a large dial whose centre lies below the picture.
std::unique_ptr<chart::AngularMeter> buildWideMeter(GaugeSource& gauge) {
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    applyRetinaPreference();
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 60, kWhite, kTransparent, 0);
    chart::AngularMeter& m = *chartObject;
    m.setMeter(100, 218, 210, -24, 24);
    setAngularScale(gauge, m, settings);
    addAngularZones(m, settings, 210, 200);
    addFaceTitle(m, settings, 100, 50, gauge.fontBold());
    chart::LegendBox* legend = nullptr;
    if (settings.getBooleanValue(QStringLiteral("drawLegend"), true)) {
        legend = addLegend(m, m.getWidth() / 2, 180, false, gauge.fontNormal(), 9, 190);
        legend->setBackground(kWhite, -1, 0);
    }
    addAngularSeries(gauge, m, legend);
    placeLegendUnderDial(m, legend);
    m.layout();
    return chartObject;
}

QImage makeWideMeter(GaugeSource& gauge) {
    return buildWideMeter(gauge)->makeChartPicture();
}

}  // namespace GaugeMakers
