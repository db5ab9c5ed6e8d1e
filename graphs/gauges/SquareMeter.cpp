#include "graphs/gauges/AngularFrame.h"
#include "graphs/gauges/GaugeMakers.h"

#include "core/Log.h"

namespace GaugeMakers {

namespace {

struct Orientation {
    int cx, cy;
    double startAngle, endAngle;
    int titleX, titleY;
    int boxX, boxY, boxAlignment;
};

// Centre in the lower left, upper left, upper right, lower right corner.
constexpr Orientation kOrientations[4] = {
    {15, 95, 90, 0, 35, 75, 103, 7, 9},
    {15, 15, 90, 180, 35, 35, 103, 103, 3},
    {95, 15, 270, 180, 75, 35, 7, 103, 1},
    {95, 95, 270, 360, 75, 75, 7, 7, 7},
};

}  // namespace

// A quarter dial in a 110 x 110 square, with the last value in the corner
// opposite the centre.
std::unique_ptr<chart::AngularMeter> buildSquareMeter(GaugeSource& gauge, int orientation, double scaleFactor)
{
    using namespace GaugeFrame;
    CXML& settings = settingsOf(gauge);
    auto chartObject = std::make_unique<chart::AngularMeter>(110, 110, kWhite, kTransparent, 0, scaleFactor);
    chart::AngularMeter& m = *chartObject;
    const QString title = settings.GetStringValue(QStringLiteral("title"), QString());
    if (orientation < 0 || orientation > 3) {
        // Drawn as the first orientation: a picture that is not drawn would
        // leave a stale one on the display.
        Globals::WriteLog(QStringLiteral("Invalid orientation (") + QString::number(orientation) + QStringLiteral(")"),
                          QStringLiteral("kwBl"));
        orientation = 0;
    }
    const Orientation& o = kOrientations[orientation];
    m.setMeter(o.cx, o.cy, 85, o.startAngle, o.endAngle);
    if (!title.isEmpty())
        m.addText(o.titleX, o.titleY, title, gauge.fontBold(), 12, kChartText, chart::Align::Center, 0, false);
    chart::TextBox* valueBox =
        m.addText(o.boxX, o.boxY, QString(), gauge.fontBold(), 8, kWhite, o.boxAlignment, 0, false);
    valueBox->setBackground(kBlack, kBlack, -1);
    setAngularScale(gauge, m, settings);
    addAngularZones(m, settings, 85, 75);
    chart::LegendBox* legend = addDialLegend(m, settings, 200, gauge.fontNormal(), 9);
    addSeries(gauge, m, legend, {true, false, true, true}, valueBox);
    placeLegendUnderDial(m, legend);
    m.layout();
    return chartObject;
}

QImage makeSquareMeter(GaugeSource& gauge, int orientation, double scaleFactor)
{
    return buildSquareMeter(gauge, orientation, scaleFactor)->makeChartPicture();
}

}  // namespace GaugeMakers
