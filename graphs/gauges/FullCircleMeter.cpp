/*
 * Builds a full-circle dial on a 200 by 200 chart: a disc, the scale, a rim, and last the zones,
 * title, legend and series through finishDial.
 */
#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

// A dial whose scale runs the whole circle, on a silver disc with a grey rim.
std::unique_ptr<chart::AngularMeter> buildFullCircleMeter(GaugeSource& gauge, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::AngularMeter>(200, 200, kWhite, kTransparent, 0, scaleFactor);
    chart::AngularMeter& m = *chartObject;
    const double S = m.scaleFactorOfChart();
    m.setMeter(100, 100, 85, 0, 360);
    // Ring radii are scaled by hand, unlike the numbers given to setMeter: at factor 2 the disc
    // reaches 180 and the rim runs from 176 to 180.
    m.addRing(0, scaled(90, S), chart::BaseChart::silverColor(90), -1);
    setAngularScale(gauge, m, settings);
    m.addRing(scaled(88, S), scaled(90, S), 0x999999, -1);
    // The legend's 200 is only a first position; placeLegendUnderDial later moves the box to the
    // chart's height.
    finishDial(
        gauge, m, settings,
        {85, 75, 100, 60, QStringLiteral("Helvetica.dfont|1"), 200, QStringLiteral("Helvetica.dfont|0"), 10, false});
    return chartObject;
}

QImage makeFullCircleMeter(GaugeSource& gauge, double scaleFactor)
{
    return buildFullCircleMeter(gauge, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
