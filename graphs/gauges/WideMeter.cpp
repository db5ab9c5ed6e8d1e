/*
 * Renders a shallow, wide dial from a gauge's settings and series; the build function prepares the
 * chart and the make function turns it into an image.
 */
#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// The top 48 degrees of a large dial whose centre lies below the picture.
std::unique_ptr<chart::AngularMeter> buildWideMeter(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 60, kWhite, kTransparent, 0, scaleFactor);
    chart::AngularMeter& m = *chartObject;
    // The arc peaks at y 8 (218 - 210). At 24 degrees either way it reaches about 85 from the
    // middle, so it spans roughly x 15 to 185.
    m.setMeter(100, 218, 210, -24, 24);
    setAngularScale(gauge, m, settings);
    finishDial(gauge, m, settings, {210, 200, 100, 50, gauge.fontBold(), 180, gauge.fontNormal(), 9, true});
    return chartObject;
}

QImage makeWideMeter(GaugeSource& gauge, double scaleFactor)
{
    return buildWideMeter(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
