// Meters of the chart layer: what a meter keeps of what it is given, where
// it lays its scale, zones and pointers out, and the pixels found there, at
// both scale factors.

#include "ChartTestSupport.h"
#include "chart/AngularMeter.h"
#include "chart/LabelTable.h"
#include "chart/LinearMeter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace chart;
using namespace charttest;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

// Runs each test in the suite at scale factor 1 and again at 2. S() is the factor, and sc() turns
// a logical length into whole device pixels, cutting towards zero: at factor 2, sc(75) is 150 and
// sc(-10) is -20. Meter positions, pointAt() and probe() stay in logical coordinates, so only
// lengths the meter takes in device pixels go through sc().
class Meters : public ::testing::TestWithParam<double> {
protected:
    double S() const { return GetParam(); }
    int sc(double v) const { return int(std::trunc(v * S())); }
};

// A semicircle dial: centre (100, 100), radius 85, -90 to 90 degrees, 0..100.
std::unique_ptr<AngularMeter> dial(double scaleFactor)
{
    auto m = std::make_unique<AngularMeter>(200, 115, 0xFFFFFF, Color::Transparent, 0, scaleFactor);
    m->setMeter(100, 100, 85, -90, 90);
    m->setScale(0, 100, 10, 5, 0);
    return m;
}

}  // namespace

// Googletest allows only letters and digits in these names, so the factors are spelled out instead
// of printed as 1.0 or 2.0.
INSTANTIATE_TEST_SUITE_P(BothFactors, Meters, ::testing::Values(1.0, 2.0), [](const auto& info) {
    return info.param == 1.0 ? std::string("Scale1x") : std::string("Scale2x");
});

TEST_P(Meters, AngularPointerStandsAtItsValueAndPegsAtTheScaleEnds)
{
    // The dial spreads 100 units over 180 degrees, 1.8 degrees a unit, so 25 stands at -90 + 45 =
    // -45. Where there is no value, angleOf() still has to give the start angle, and only `drawn`
    // tells such a case from a real 0.
    struct Case {
        double value;
        double angle;
        bool drawn = true;
    };
    const Case cases[] = {{50, 0},
                          {0, -90},
                          {100, 90},
                          {25, -45},
                          {-40, -90},
                          {250, 90},  // beyond the ends: at the ends
                          {1e308, 90},
                          {INFINITY, 90},
                          {-INFINITY, -90},
                          // No value: no pointer at all.
                          {std::nan(""), -90, false},
                          {kNoValue, -90, false}};
    for (const Case& c : cases) {
        auto m = dial(S());
        MeterPointer* p = m->addPointer(c.value, 0x00FF00, -1, PointerShape::FancyTriangle);
        // The third argument sets the tip's distance as a share of the dial's radius, which the
        // tip check below relies on: 85 * 0.95 = 80.75 logical pixels from the centre at either
        // factor.
        p->setShapeAndOffset(PointerShape::Line, -0.15, 0.95, 1);
        EXPECT_NEAR(m->angleOf(c.value), c.angle, 1e-9) << c.value;
        const QPointF tip = m->pointerTip(0);
        EXPECT_TRUE(std::isfinite(tip.x()) && std::isfinite(tip.y()));
        EXPECT_NEAR(std::hypot(tip.x() - 100, tip.y() - 100), 85 * 0.95, 1e-6);
        const QImage img = m->makeChartPicture();
        EXPECT_EQ(img.width(), int(200 * S()));
        // Radius 50 lies between the centre and the tip, so a drawn pointer must cross this spot.
        // Comparing with `drawn` also makes the check fail if a pointer shows for a missing value.
        const QPointF on = m->pointAt(c.value, 50);
        EXPECT_EQ(near(probe(img, on.x(), on.y()), kGreen, 20), c.drawn) << c.value;
        // The second probe needs an angle the pointer does not take: 50 is straight up, and the
        // case that itself points there uses 20 instead, at -54 degrees.
        const QPointF off = m->pointAt(c.value == 50 ? 20 : 50, 50);
        EXPECT_FALSE(near(probe(img, off.x(), off.y()), kGreen, 60)) << c.value;
    }
}

TEST_P(Meters, AngularZonesTakeDevicePixelRadii)
{
    // Radii go in as device pixels and are probed in logical ones. A meter that scaled them again
    // would put the band at 150 to 170 at factor 2, and the probe at radius 80 would miss it.
    auto m = dial(S());
    m->addZone(0, 50, sc(75), sc(85), 0xFF0000, -1);  // band under the scale
    m->addZone(50, 100, 0, sc(85), 0x0000FF, -1);     // sector from the centre
    ASSERT_EQ(m->zones().size(), 2u);
    EXPECT_EQ(m->zones()[0].startRadius, sc(75));  // kept as given
    const QImage img = m->makeChartPicture();
    const QPointF inBand = m->pointAt(25, 80);
    EXPECT_TRUE(near(probe(img, inBand.x(), inBand.y()), kRed, 10));
    const QPointF insideBand = m->pointAt(25, 55);
    EXPECT_TRUE(near(probe(img, insideBand.x(), insideBand.y()), kWhite, 10));
    const QPointF sector = m->pointAt(75, 30);
    EXPECT_TRUE(near(probe(img, sector.x(), sector.y()), kBlue, 10));
    const QPointF outside = m->pointAt(75, 95);
    EXPECT_TRUE(near(probe(img, outside.x(), outside.y()), kWhite, 10));
}

TEST_P(Meters, ColourScaleSortsItsStopsAndBlendsBetweenThem)
{
    auto m = dial(S());
    // Stops out of order, as zones entered out of order give them.
    m->addColorScale({100, double(0x0000FF), 0, double(0xFF0000), 50, double(0x00FF00)}, sc(85), sc(-10), sc(85),
                     sc(-10), -1);
    // The flat list is read as value and colour pairs, so six numbers make three stops, which must
    // come back in rising order of value.
    const auto& cs = m->colorScales().at(0);
    ASSERT_EQ(cs.stops.size(), 3u);
    EXPECT_EQ(cs.stops[0].first, 0);
    EXPECT_EQ(cs.stops[1].first, 50);
    EXPECT_EQ(cs.stops[2].first, 100);
    const QImage img = m->makeChartPicture();
    // Each probe sits 2 units from a stop, about 4 per cent of the way to its neighbour, so the
    // colour is nearly pure and the tolerance of 30 absorbs the blend. Radius 80 is the middle of
    // the band from 75 to 85.
    const QPointF atRed = m->pointAt(2, 80), atGreen = m->pointAt(52, 80), atBlue = m->pointAt(98, 80);
    EXPECT_TRUE(near(probe(img, atRed.x(), atRed.y()), kRed, 30));
    EXPECT_TRUE(near(probe(img, atGreen.x(), atGreen.y()), kGreen, 30));
    EXPECT_TRUE(near(probe(img, atBlue.x(), atBlue.y()), kBlue, 30));
    // Halfway between red at 0 and green at 50 both channels should be near 128. A scale that
    // merely held a stop's colour would leave one of them at 0.
    const QColor mid = probe(img, m->pointAt(25, 80).x(), m->pointAt(25, 80).y());
    EXPECT_GT(mid.red(), 80);
    EXPECT_GT(mid.green(), 80);
    const QPointF inside = m->pointAt(25, 60);
    EXPECT_TRUE(near(probe(img, inside.x(), inside.y()), kWhite, 10));
}

TEST_P(Meters, AColourScaleOfOneStopHoldsItsColourToTheEnd)
{
    auto m = dial(S());
    // A width as large as the radius takes the band to the centre, so radius 40 is inside it.
    // Values below the lone stop at 40 stay unpainted.
    m->addColorScale({40, double(0xFF0000)}, sc(85), sc(-85), sc(85), sc(-85), -1);
    const QImage img = m->makeChartPicture();
    EXPECT_TRUE(near(probe(img, m->pointAt(80, 40).x(), m->pointAt(80, 40).y()), kRed, 10));
    EXPECT_TRUE(near(probe(img, m->pointAt(20, 40).x(), m->pointAt(20, 40).y()), kWhite, 10));
    // An empty scale draws nothing and does no harm.
    auto e = dial(S());
    e->addColorScale({}, sc(85), sc(-10), sc(85), sc(-10), -1);
    EXPECT_FALSE(e->makeChartPicture().isNull());
}

TEST_P(Meters, RingsAndScaleBackgroundLieWhereTheirRadiiSay)
{
    AngularMeter m(200, 200, 0xFFFFFF, Color::Transparent, 0, S());
    m.setMeter(100, 100, 85, 0, 360);
    m.addRing(0, sc(60), 0x0000FF, -1);
    m.addRing(sc(88), sc(90), 0xFF0000, -1);
    const QImage img = m.makeChartPicture();
    EXPECT_TRUE(near(probe(img, 100, 100 - 30), kBlue, 10));
    EXPECT_TRUE(near(probe(img, 100, 100 - 75), kWhite, 10));
    EXPECT_TRUE(near(probe(img, 100 + 89, 100), kRed, 40));
}

TEST_P(Meters, TicksFollowTheScaleAndABadStepDrawsNone)
{
    auto m = dial(S());
    // Majors run 0, 10 to 100. Minors at 5, 15 to 95 number ten because those that would fall on a
    // major are left out.
    EXPECT_EQ(m->majorTickValues().size(), 11u);
    EXPECT_EQ(m->minorTickValues().size(), 10u);
    // The step of 1e-9 is positive but would ask for 1e11 ticks over this scale, so it has to be
    // refused like zero, negative and NaN steps. The picture must still be made.
    for (double bad : {0.0, -10.0, 1e-9, double(NAN)}) {
        m->setScale(0, 100, bad, bad, 0);
        EXPECT_TRUE(m->majorTickValues().empty()) << bad;
        EXPECT_TRUE(m->minorTickValues().empty()) << bad;
        EXPECT_FALSE(m->makeChartPicture().isNull());
    }
    // The step stays positive although the scale runs downwards.
    m->setScale(100, 0, 25, 0, 0);  // a falling scale still ticks from its start
    EXPECT_EQ(m->majorTickValues(), (std::vector<double>{100, 75, 50, 25, 0}));
}

TEST_P(Meters, AngularLabelsInsideKeepTheirOffsetFromTheTicks)
{
    auto m = dial(S());
    m->setLabelFormat("<*size=" + QString::number(sc(9)) + "*>{value}<*/size*>");
    m->setLabelPos(true, sc(7));
    EXPECT_EQ(m->labelText(50), "<*size=" + QString::number(sc(9)) + "*>50<*/size*>");
    const QPointF c = m->labelCentre(50);  // straight up
    EXPECT_NEAR(c.x(), 100, 1);
    // Label height about 9 logical pixels whatever the factor.
    EXPECT_NEAR(100 - c.y(), 85 - AngularMeter::kMajorTickLength - 7 - 5.5, 2);
    const QImage img = m->makeChartPicture();
    // Dark label pixels somewhere in the label's box.
    bool dark = false;
    // Where the strokes fall depends on the font, so the search covers a small area round the
    // centre and stops at the first dark pixel.
    for (int dx = -6; dx <= 6 && !dark; ++dx)
        for (int dy = -4; dy <= 4 && !dark; ++dy)
            dark = probe(img, c.x() + dx, c.y() + dy).lightness() < 100;
    EXPECT_TRUE(dark);
}

TEST_P(Meters, LinearMeterMapsValuesAlongTheBar)
{
    LinearMeter m(250, 65, 0xFFFFFF, Color::Transparent, 0, S());
    m.setMeter(15, 25, 220, 20, Align::Top, false);
    m.setScale(0, 100, 10, 0, 0);
    EXPECT_TRUE(m.isHorizontal());
    // The bar starts at 15 and is 220 long, so 50 maps to 15 + 110 = 125. Values outside the scale
    // stop at the bar's ends, and NaN maps to its start.
    EXPECT_EQ(m.getCoor(0), 15);
    EXPECT_EQ(m.getCoor(100), 235);
    EXPECT_EQ(m.getCoor(50), 125);
    EXPECT_EQ(m.getCoor(-5), 15);
    EXPECT_EQ(m.getCoor(std::nan("")), 15);
    EXPECT_EQ(m.getCoor(1e9), 235);
    // Labels above the bar.
    EXPECT_LT(m.labelCentre(50).y(), 25);

    LinearMeter v(60, 230, 0xFFFFFF, Color::Transparent, 0, S());
    v.setMeter(25, 15, 20, 200, Align::Left, false);
    v.setScale(0, 100, 10, 0, 0);
    EXPECT_FALSE(v.isHorizontal());
    // Picture y grows downwards, so on an upright bar the scale's start is at the bottom, 15 + 200
    // = 215, and its end at the top.
    EXPECT_EQ(v.getCoor(0), 215);
    EXPECT_EQ(v.getCoor(100), 15);
    EXPECT_LT(v.labelCentre(50).x(), 25);
}

TEST_P(Meters, LinearPointerAndZonesDrawOnTheBar)
{
    LinearMeter m(250, 65, 0xFFFFFF, Color::Transparent, 0, S());
    m.setMeter(15, 25, 220, 20, Align::Top, false);
    m.setScale(0, 100, 10, 0, 0);
    m.addZone(0, 40, 0xFF0000);
    MeterPointer* p = m.addPointer(70, 0x00FF00, -1);
    p->setShapeAndOffset(PointerShape::Line, -0.15, 0.95, 1);
    const QImage img = m.makeChartPicture();
    // y 35 is the middle of the bar, which spans 25 to 45. The probes fall at x 59 in the zone,
    // 169 on the pointer and 136 on bare bar between them.
    EXPECT_TRUE(near(probe(img, m.getCoor(20), 35), kRed, 10));
    EXPECT_TRUE(near(probe(img, m.getCoor(70), 35), kGreen, 10));
    EXPECT_TRUE(near(probe(img, m.getCoor(55), 35), kWhite, 10));
}

TEST_P(Meters, AZoneLabelRaisedAbovePointersCoversThem)
{
    for (bool raised : {false, true}) {
        LinearMeter m(250, 65, 0xFFFFFF, Color::Transparent, 0, S());
        m.setMeter(15, 25, 220, 20, Align::Top, false);
        m.setScale(0, 100, 10, 0, 0);
        // A label of spaces: its box shows only its background.
        TextBox* label = m.addZone(0, 100, 0x0000FF, "              ");
        label->setBackground(0xFF0000, Color::Transparent, 0);
        if (raised)
            label->setZOrder(0x2000);
        // The pointer at 50 stands at x 125, where the zone's label is also centred. Both cover
        // the probed pixel, so its colour tells which was drawn last.
        m.addPointer(50, 0x00FF00, -1)->setShapeAndOffset(PointerShape::Line, 0, 1, 1);
        const QImage img = m.makeChartPicture();
        EXPECT_EQ(label->getZOrder(), raised ? 0x2000 : ZOrder::Box);
        // The label is centred on the zone's stretch of the bar.
        EXPECT_NEAR(label->getLeftX() + label->getWidth() / 2.0, 125, 1.5);
        EXPECT_TRUE(near(probe(img, 125, 35), raised ? kRed : kGreen, 10)) << raised;
    }
}

TEST_P(Meters, LabelTableCellsSitUnderTheirBars)
{
    XYChart c(130, 250, Color::Background, Color::Transparent, 0, S());
    c.setPlotArea(30, 15, 90, 220);
    c.yAxis()->setLinearScale(0, 100, 10);
    c.addBarLayer({10, 20, 30}, {0xFF0000});
    c.xAxis()->setLabels({"One", "Two", "A much longer name"});
    LabelTable* t = c.xAxis()->makeLabelTable();
    t->getStyle()->setFontSize(11);
    t->getStyle()->setFontAngle(90);
    t->getStyle()->setAlignment(Align::Top);
    // The table's height and cells are read before any picture is made, so it has to be laid out
    // explicitly first.
    t->layout();
    // Turned by 90 degrees, the labels run along the table's height, so the longest name decides
    // it. It is measured with the table's own style and factor, and the tolerance leaves room for
    // rounding by a pixel.
    const ChartText::Block longest("A much longer name", t->getStyle()->style(), S());
    EXPECT_NEAR(t->getHeight(), longest.boxSize().height() + 2 * LabelTable::kCellPadding, 1.01);
    // Three bars share a plot area 90 wide, so the cells are 30 wide and start at 30, 60 and 90.
    // Their top is the plot's bottom edge, 15 + 220 = 235.
    for (int i = 0; i < 3; ++i) {
        const QRectF cell = t->cellRect(i);
        EXPECT_NEAR(cell.left(), 30 + 30 * i, 1e-6);
        EXPECT_NEAR(cell.width(), 30, 1e-6);
        EXPECT_NEAR(cell.top(), 235, 1e-6);
    }
    // The table hangs below y 235 and would run off the 250 high chart. The new height leaves 10
    // logical pixels under it.
    c.setSize(130, 250 + t->getHeight() - 5);
    const QImage img = c.makeChartPicture();
    // Text of the long name runs down its cell.
    bool dark = false;
    // Only the third cell, x 90 to 120, is searched, from 5 pixels below its top edge, so its
    // border there cannot pass for text.
    for (int y = 240; y < 235 + t->getHeight() && !dark; ++y)
        for (int x = 90; x < 120 && !dark; ++x)
            dark = probe(img, x, y).lightness() < 100;
    EXPECT_TRUE(dark);
}
