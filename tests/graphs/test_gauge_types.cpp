// Every gauge type at scale factor 1 and 2: what the maker put on its chart
// (the chart's own model) and the pixels where the chart laid it out.

#include "GaugeTestSupport.h"
#include "chart/BarLayer.h"
#include "chart/LabelTable.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <limits>

using namespace gaugetest;
using namespace GaugeMakers;

namespace {

// Builds gauges from a FakeGauge that holds settings, zones and series, then checks them in two
// ways: by the numbers the chart model reports, and by the colour of pixels in the picture that
// makeChartPicture() draws. Probe points come largely from the chart's own coorOf and pointAt, so
// they follow the scale instead of repeating its arithmetic. The tests run at factor 1 and 2;
// sizes written plainly are expected to be equal at both, while those passed through sc() must
// grow with the factor. A series added without a colour is green, which is what the pointer probes
// look for.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// The test parameter is the scale factor. The log is declared before the state, so it is
// constructed first and destroyed last, and covers the whole life of the state.
class GaugeTypes : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        // A complaint about a setting is logged once and then remembered outside the fixture.
        // Without this reset a test could miss its line because an earlier test had already caused
        // it.
        GaugeFrame::resetLoggedSettings();
        // Passing true at factor 2 is what makes GaugeFrame::retinaScaleFactor(state) agree with
        // S().
        usePreferences(state, S() == 2);
    }
    double S() const { return GetParam(); }
    // Scales a logical size and cuts towards zero: at factor 2, sc(7) is 14 and sc(-10) is -20.
    int sc(double v) const { return int(std::trunc(v * S())); }
    // The font size is part of the format text, so the expected string differs by factor: size=9
    // at factor 1, size=18 at factor 2.
    QString labelFormat() const { return "<*size=" + QString::number(sc(9)) + "*>{value}<*/size*>"; }

    testsupport::LogCapture log;
    ProgramState state;
};

// Angular pointers: the pixel halfway out along a value's angle has the
// series colour; one along another angle does not.
void expectAngularPointer(chart::AngularMeter& m, double value, double elsewhere)
{
    const QImage img = m.makeChartPicture();
    // Just over halfway out, so the probe misses both the hub and the scale at the edge; a radius
    // of 85 gives 46.75.
    const double r = m.radius() * 0.55;
    const QPointF at = m.pointAt(value, r);
    EXPECT_TRUE(near(probe(img, at.x(), at.y()), kGreen, 30)) << value;
    // The second probe guards against a picture that is green everywhere. Its tolerance of 60 is
    // wider than the 30 above, which makes the demand "not green" the stricter one.
    const QPointF off = m.pointAt(elsewhere, r);
    EXPECT_FALSE(near(probe(img, off.x(), off.y()), kGreen, 60)) << elsewhere;
}

}  // namespace

// The names become part of the test names, which gtest requires to be unique. A third factor would
// also come out as Scale2x, so adding one means extending this function.
INSTANTIATE_TEST_SUITE_P(BothFactors, GaugeTypes, ::testing::Values(1.0, 2.0), [](const auto& info) {
    return info.param == 1.0 ? std::string("Scale1x") : std::string("Scale2x");
});

TEST_P(GaugeTypes, HorizontalMeterLaysOutBarTitleAndLegend)
{
    FakeGauge g;
    g.add(30);
    auto m = buildHorizontalMeterGauge(g, S());
    // The same rectangle is expected at both factors, because the model is laid out in logical
    // pixels.
    EXPECT_EQ(m->barRect(), QRect(15, 25, 220, 20));
    EXPECT_EQ(m->axisPosition(), chart::Align::Top);
    EXPECT_EQ(m->labelFormat(), labelFormat());
    EXPECT_EQ(m->majorTick(), 10);
    EXPECT_EQ(m->minorTick(), 0);
    const int lh = m->getLegend()->getHeight();
    // The legend starts at 50, which is 65 - 15, so the picture ends exactly where the legend
    // does. A legend 20 high gives a height of 70.
    EXPECT_EQ(m->getHeight(), 65 + lh - 15);
    EXPECT_EQ(m->getLegend()->getTopY(), 50);
    ASSERT_EQ(m->getPointerCount(), 1);
    EXPECT_EQ(m->getPointer(0)->shape(), 4);
    EXPECT_DOUBLE_EQ(m->getPointer(0)->startOffset(), -0.15);
    EXPECT_DOUBLE_EQ(m->getPointer(0)->endOffset(), 0.95);
    EXPECT_EQ(m->getPointer(0)->edgeColour(), -1);
    // The outline is read while building, so the chart has to be built again to show it; the edge
    // colour then goes from -1, none, to black.
    g.list[0]->outline = true;
    EXPECT_EQ(buildHorizontalMeterGauge(g, S())->getPointer(0)->edgeColour(), 0x000000);

    g.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Boiler"));
    g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
    auto t = buildHorizontalMeterGauge(g, S());
    // The title moves the bar down by 15, from 25 to 40. With the legend switched off there is no
    // legend object at all, so callers must expect a null pointer.
    EXPECT_EQ(t->barRect().top(), 40);
    EXPECT_GT(t->getHeight(), 65);
    EXPECT_EQ(t->getLegend(), nullptr);
}

TEST_P(GaugeTypes, HorizontalMeterPointerStandsAtItsValueAndPegsAtTheEnds)
{
    struct Case {
        double value;
        double drawnAt;
    };
    // The values cover the inside of the scale, its upper end and both sides beyond it: -40 must
    // be drawn at 0 and 250 at 100.
    for (const Case& c : {Case{30, 30}, Case{75, 75}, Case{-40, 0}, Case{100, 100}, Case{250, 100}}) {
        FakeGauge g;
        g.add(c.value);
        auto m = buildHorizontalMeterGauge(g, S());
        const QImage img = m->makeChartPicture();
        const double x = m->coorOf(c.drawnAt);
        // The bar runs from y 25 to 45, so 35 is its middle line.
        EXPECT_TRUE(near(probe(img, x, 35), kGreen, 30)) << c.value << " at " << x;
        // The counter-probe is taken on the other half of the scale, so it can't touch the
        // pointer: a pointer at 30 is checked against 80, one at 75 against 20.
        EXPECT_FALSE(near(probe(img, m->coorOf(c.drawnAt > 50 ? 20 : 80), 35), kGreen, 60)) << c.value;
    }
}

TEST_P(GaugeTypes, LinearZoneLabelsTakeTheirStyle)
{
    FakeGauge g;
    g.zone(0, 40, 0xFF0000)->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Cold"));
    // This zone is added with a last argument of true and has no label text, yet it still gets a
    // label object whose order and colour can be checked.
    CXMLRef hot = g.zone(60, 100, 0x0000FF, 100, true);
    hot->SetColorValue(QStringLiteral("zoneLabelColor"), 0xFFFF00);
    for (bool barGauge : {false, true}) {
        auto m = barGauge ? buildHorizontalBarGauge(g, S()) : buildHorizontalMeterGauge(g, S());
        ASSERT_EQ(m->zones().size(), 2u);
        // The label belongs to the zone inside the chart, so this pointer is good only while m
        // lives, that is, for this turn of the loop.
        const chart::TextBox* cold = m->zones()[0].label.get();
        const chart::TextBox* hotLabel = m->zones()[1].label.get();
        EXPECT_EQ(cold->getText(), "Cold");
        // The label size depends on the kind of gauge, 8 on the bar gauge and 9 on the meter, and
        // not on the scale factor.
        EXPECT_EQ(cold->style().size, barGauge ? 8 : 9);
        EXPECT_EQ(cold->backgroundColour(), 0xFF0000);
        EXPECT_EQ(cold->backgroundEffect(), chart::BaseChart::glassEffect(3, 8, 5));
        EXPECT_EQ(cold->getZOrder(), chart::ZOrder::Box);
        // The zone added with true has its label at 0x2000, while the ordinary one stays at the
        // box level.
        EXPECT_EQ(hotLabel->getZOrder(), 0x2000);
        EXPECT_EQ(hotLabel->fontColour(), 0xFFFF00);
        const QImage img = m->makeChartPicture();
        // Value 5 lies well inside the red zone, which covers 0 to 40.
        EXPECT_TRUE(near(probe(img, m->coorOf(5), 27), kRed, 10));
    }
    // Glass is on unless switched off, as the label checks in the loop show. Without it the label
    // has no background of its own, and the zone's colour no longer appears there.
    g.xml->SetBooleanValue(QStringLiteral("glass"), false);
    auto plain = buildHorizontalMeterGauge(g, S());
    EXPECT_EQ(plain->zones()[0].label->backgroundColour(), GaugeFrame::kTransparent);
}

TEST_P(GaugeTypes, HorizontalBarGaugeSkipsSeriesWithoutUnitAndKeepsDefaultLabels)
{
    FakeGauge g;
    g.add(20, 0x00FF00, "A");
    // add() returns a reference to the stored series, so the flag changes the series the gauge
    // will read and not a copy.
    g.add(40, 0x00FF00, "B").unit = false;
    g.add(60, 0x00FF00, "C");
    auto m = buildHorizontalBarGauge(g, S());
    // B is left out of both the pointers and the legend, so three series give two of each.
    EXPECT_EQ(m->getPointerCount(), 2);
    EXPECT_EQ(m->getLegend()->getKeyCount(), 2);
    EXPECT_TRUE(m->labelFormat().isEmpty());
    const QImage img = m->makeChartPicture();
    EXPECT_TRUE(near(probe(img, 3, 3), QColor(255, 255, 255), 2));  // white, not silver
    // The meter treats the same three series differently: B keeps its pointer, but it stands at 0
    // instead of at its value of 40.
    auto meter = buildHorizontalMeterGauge(g, S());
    EXPECT_EQ(meter->getPointerCount(), 3);
    EXPECT_DOUBLE_EQ(meter->getPointer(1)->value(), 0);
}

TEST_P(GaugeTypes, VerticalMeterKeysEverySeriesButPointsOnlyWithAUnit)
{
    FakeGauge g;
    // A series without a unit keeps its legend key here but gets no pointer, so the key count and
    // the pointer count differ by one.
    g.add(10).unit = false;
    g.add(70);
    auto m = buildVerticalMeterGauge(g, S());
    EXPECT_EQ(m->barRect(), QRect(25, 15, 20, 200));
    EXPECT_EQ(m->axisPosition(), chart::Align::Left);
    EXPECT_EQ(m->getPointerCount(), 1);
    EXPECT_FALSE(m->getPointer(0)->hasOffsets());
    const chart::LegendBox* legend = m->getLegend();
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->getKeyCount(), 2);
    // The legend stands to the right of the first 60 pixels and widens the picture by its own
    // width. Its bottom edge is level with the bottom of the picture at 230.
    EXPECT_EQ(m->getWidth(), 60 + legend->getWidth());
    EXPECT_EQ(m->getHeight(), 230);
    EXPECT_EQ(legend->getLeftX(), 60);
    EXPECT_EQ(legend->getBottomY(), 230);
    const QImage img = m->makeChartPicture();
    // The bar covers x 25 to 45, so 35 is its middle; on a vertical meter coorOf gives the y
    // coordinate.
    EXPECT_TRUE(near(probe(img, 35, m->coorOf(70)), kGreen, 30));

    g.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Tank"));
    g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
    auto t = buildVerticalMeterGauge(g, S());
    EXPECT_GT(t->barRect().top(), 15);
    // The picture grows by as much as the title pushes the bar down: a bar top of 30 instead of 15
    // gives a height of 245.
    EXPECT_EQ(t->getHeight(), 230 + t->barRect().top() - 15);
    EXPECT_EQ(t->getWidth(), 60);
}

TEST_P(GaugeTypes, SemicircleMeterTakesTheFactorFromRetinaAndScalesOnlyItsOwnSizes)
{
    usePreferences(state, S() == 2);
    FakeGauge g;
    g.zone(0, 40, 0xFF0000);
    g.zone(60, 100, 0x0000FF, 100, true);
    g.add(75);
    // The factor is taken from the program state here, not from the test parameter, so this also
    // checks that the preference reaches the chart.
    auto m = buildSemicircleMeter(g, GaugeFrame::retinaScaleFactor(state));
    EXPECT_EQ(GaugeFrame::retinaScaleFactor(state), S());
    EXPECT_EQ(m->scaleFactorOfChart(), S());
    EXPECT_EQ(m->centreX(), 100);
    // The dial's own centre and radius stay in logical pixels, while the label offset and zone
    // radii below are given already scaled. At factor 2 the radius is still 85, but the zone runs
    // from 150 to 170.
    EXPECT_EQ(m->radius(), 85);
    EXPECT_EQ(m->startAngle(), -90);
    EXPECT_EQ(m->labelFormat(), labelFormat());
    EXPECT_EQ(m->labelOffset(), sc(7));
    EXPECT_DOUBLE_EQ(m->minorTick(), 5);
    ASSERT_EQ(m->zones().size(), 2u);
    EXPECT_EQ(m->zones()[0].startRadius, sc(75));
    EXPECT_EQ(m->zones()[0].endRadius, sc(85));
    // A zone added with true starts at the centre and fills the whole sector instead of a band at
    // the edge.
    EXPECT_EQ(m->zones()[1].startRadius, 0);
    ASSERT_EQ(m->scaleBackgrounds().size(), 1u);
    EXPECT_EQ(m->scaleBackgrounds()[0].radius, 85);
    EXPECT_EQ(m->getPointer(0)->shape(), 4);
    expectAngularPointer(*m, 75, 25);
    const QImage img = m->makeChartPicture();
    // The ordinary band lies between radius 75 and 85 in logical pixels, and value 17 is inside
    // its range of 0 to 40.
    const QPointF band = m->pointAt(17, 78);  // clear of the ticks
    EXPECT_TRUE(near(probe(img, band.x(), band.y()), kRed, 10));
    const int lh = m->getLegend()->getHeight();
    EXPECT_EQ(m->getHeight(), GaugeFrame::nextMultipleOf5Above(115 + lh));
}

TEST_P(GaugeTypes, SmoothZonesBecomeOneColourScale)
{
    FakeGauge g;
    g.xml->SetBooleanValue(QStringLiteral("SmoothZone"), true);
    // With smoothing on and no zones there is still one colour scale, but it has no stops. Code
    // that reads the stops must allow for an empty list.
    auto none = buildFullCircleMeter(g, S());
    ASSERT_EQ(none->colorScales().size(), 1u);
    EXPECT_TRUE(none->colorScales()[0].stops.empty());
    EXPECT_EQ(none->colorScales()[0].startWidth, sc(-10));
    // Zones entered out of order give stops out of order (60, 100, 60);
    // the colour scale takes them rising.
    g.zone(60, 100, 0x0000FF);
    g.zone(0, 30, 0x00FF00);
    g.zone(30, 60, 0xFF0000, 100, true);
    auto m = buildFullCircleMeter(g, S());
    // Smooth zones replace the separate zones; a chart that had both would paint the ranges twice.
    EXPECT_TRUE(m->zones().empty());
    const auto& cs = m->colorScales().at(0);
    ASSERT_EQ(cs.stops.size(), 3u);
    // Each colour travels with its position when the stops are sorted. The two stops at 60 keep
    // the order in which their zones were entered, blue before red.
    EXPECT_EQ(cs.stops[0], std::make_pair(60.0, 0x0000FF));
    EXPECT_EQ(cs.stops[1], std::make_pair(60.0, 0xFF0000));
    EXPECT_EQ(cs.stops[2], std::make_pair(100.0, 0x00FF00));
    EXPECT_EQ(cs.startPos, sc(85));
    // Starting at 85 with a width of -85, the colours reach the centre. Without zones the width
    // was -10, a narrow band at the edge.
    EXPECT_EQ(cs.startWidth, sc(-85));
}

TEST_P(GaugeTypes, FullCircleAndRoundMetersScaleDiscAndRim)
{
    for (bool round : {false, true}) {
        FakeGauge g;
        g.add(60);
        auto m = round ? buildRoundMeter(g, S()) : buildFullCircleMeter(g, S());
        EXPECT_EQ(m->scaleFactorOfChart(), S());
        // The round meter leaves a gap of 90 degrees at the bottom, running from -135 to 135,
        // while the full circle uses all 360.
        EXPECT_EQ(m->startAngle(), round ? -135 : 0);
        EXPECT_EQ(m->endAngle(), round ? 135 : 360);
        ASSERT_EQ(m->rings().size(), 2u);
        EXPECT_EQ(m->rings()[0].endRadius, sc(90));
        // The second ring is the rim, 2 logical pixels wide and flush with the disc's edge. At
        // factor 2 it runs from 176 to 180; unscaled, it would end up inside the dial.
        EXPECT_EQ(m->rings()[1].startRadius, sc(88));
        EXPECT_EQ(m->rings()[1].endRadius, sc(90));
        expectAngularPointer(*m, 60, 10);
        // The grey rim lies on the dial's edge at both factors.
        const QImage img = m->makeChartPicture();
        // The point lies straight above the centre at radius 89, the middle of the rim between 88
        // and 90.
        const QColor rim = probe(img, 100, 100 - 89);
        EXPECT_TRUE(near(rim, QColor(0x99, 0x99, 0x99), 40)) << round;
        g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
        // Without a title or legend the height is a fixed 200, whichever of the two dials is
        // built.
        EXPECT_EQ((round ? buildRoundMeter(g, S()) : buildFullCircleMeter(g, S()))->getHeight(), 200);
    }
}

TEST_P(GaugeTypes, SquareMetersPlaceDialTitleAndValueBoxByOrientation)
{
    struct Case {
        int orientation;
        QPoint centre;
        double start, end;
        QPoint box;
        int alignment;
    };
    // The dial is a quarter circle whose centre sits near a corner of the square. Angles run
    // clockwise from the top: orientation 0 has its centre at the lower left and sweeps from 90,
    // pointing right, back to 0, pointing up.
    const Case cases[] = {{0, {15, 95}, 90, 0, {103, 7}, 9},
                          {1, {15, 15}, 90, 180, {103, 103}, 3},
                          {2, {95, 15}, 270, 180, {7, 103}, 1},
                          {3, {95, 95}, 270, 360, {7, 7}, 7}};
    for (const Case& c : cases) {
        FakeGauge g;
        g.add(1.5);
        // The series without a unit stands between two that have one, so the counts of 2 below
        // show that it is skipped without ending the list.
        g.add(2).unit = false;
        g.add(3.14159);
        auto m = buildSquareMeter(g, c.orientation, S());
        EXPECT_EQ(QPoint(m->centreX(), m->centreY()), c.centre);
        EXPECT_EQ(m->startAngle(), c.start);
        EXPECT_EQ(m->endAngle(), c.end);
        EXPECT_EQ(m->getPointerCount(), 2);
        EXPECT_EQ(m->getLegend()->getKeyCount(), 2);
        // Both pointers stand near the low end of the scale, at 1.5 and about 3.14, so 60 is clear
        // of either.
        expectAngularPointer(*m, 3.14159, 60);
    }
    FakeGauge g;
    g.add(-2.5);
    g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
    g.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Attic"));
    auto m = buildSquareMeter(g, 3, S());
    EXPECT_EQ(m->getHeight(), 110);
    // The title comes first and the value box last. valueBoxOf further down relies on that order
    // when it picks the last text box.
    ASSERT_EQ(m->getTextBoxCount(), 2);
    EXPECT_EQ(m->getTextBox(0)->getText(), QStringLiteral("Attic"));
    EXPECT_NEAR(m->getTextBox(0)->getLeftX() + m->getTextBox(0)->getWidth() / 2.0, 75, 1);
    EXPECT_EQ(m->getTextBox(1)->getText(), QStringLiteral("-2.5"));
    EXPECT_FALSE(log.containsPart(QStringLiteral("Invalid orientation")));
}

TEST_P(GaugeTypes, SquareMeterValueBoxShowsTheLastValueWithinThePicture)
{
    struct Case {
        std::vector<double> values;
        QString text;
    };
    // The texts follow the number pattern: at most two decimals, so 3.14159 becomes 3.14; a
    // decimal point that stays when nothing follows it; and scientific form from 1e15 upwards. An
    // empty list, NaN and the no-value marker give empty text, while the infinities are written
    // out.
    const Case cases[] = {
        {{1.5, 3.14159}, "3.14"},
        {{-2.5}, "-2.5"},
        {{}, ""},
        {{std::nan("")}, ""},
        {{chart::kNoValue}, ""},
        {{INFINITY}, "inf"},
        {{-INFINITY}, "-inf"},
        {{-999999999999999.0}, "-999999999999999."},
        {{-999999999999999.9}, "-999999999999999.9"},  // the longest text the pattern writes
        {{1e15}, "1e+15"},
        {{1e308}, "1e+308"},
        {{-1.7976931348623157e308}, "-1.79769e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FakeGauge g;
        for (double v : c.values)
            g.add(v);
        for (int orientation = 0; orientation < 4; ++orientation) {
            auto m = buildSquareMeter(g, orientation, S());
            // The box exists even when there is no value to show. ASSERT is needed because the
            // next line takes box 0 without checking.
            ASSERT_EQ(m->getTextBoxCount(), 1);  // no title: the value box alone
            const chart::TextBox* box = m->getTextBox(0);
            EXPECT_EQ(box->getText(), c.text);
            const QImage img = m->makeChartPicture();
            if (c.text.isEmpty())
                continue;
            // The black box with its white figures lies inside the square.
            const QRect r(box->getLeftX(), box->getTopY(), box->getWidth(), box->getHeight());
            // The longest texts have to fit in all four orientations, since the box stands in a
            // different corner in each.
            EXPECT_TRUE(QRect(0, 0, 110, 110).contains(r))
                << orientation << ": box at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            // Its corners are black: the box is drawn where it is laid out.
            EXPECT_LT(probe(img, r.left() + 0.5, r.top() + 0.5).lightness(), 60) << orientation;
            // QRect::right() and bottom() name the last pixel inside the rectangle, so this point
            // still lies within the box. The limit of 60 leaves room for a softened edge.
            EXPECT_LT(probe(img, r.right() - 0.5, r.bottom() - 0.5).lightness(), 60) << orientation;
        }
    }
}

TEST_P(GaugeTypes, SquareMeterWithABadOrientationLogsAndDrawsTheFirst)
{
    FakeGauge g;
    g.add(50);
    // Valid orientations are 0 to 3; these two are the nearest values outside, one on each side.
    for (int bad : {4, -1}) {
        const QImage img = makeSquareMeter(g, bad, S());
        EXPECT_FALSE(img.isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("Invalid orientation (") + QString::number(bad) + ")"));
        auto m = buildSquareMeter(g, bad, S());
        // This is the centre of orientation 0, so a bad number falls back to that layout and still
        // gives a usable chart.
        EXPECT_EQ(QPoint(m->centreX(), m->centreY()), QPoint(15, 95));
    }
}

TEST_P(GaugeTypes, WideMeterShowsTheTopOfALargeDial)
{
    usePreferences(state, S() == 2);
    FakeGauge g;
    g.zone(0, 30, 0xFF0000);
    g.add(50);
    auto m = buildWideMeter(g, S());
    EXPECT_EQ(m->getWidth(), 200);
    // The centre lies far down and the radius is 210, so the top of the arc is at y 8 and the 200
    // pixel wide picture shows only the upper part of the dial.
    EXPECT_EQ(QPoint(m->centreX(), m->centreY()), QPoint(100, 218));
    EXPECT_EQ(m->radius(), 210);
    EXPECT_EQ(m->zones().at(0).startRadius, sc(200));
    EXPECT_EQ(m->zones().at(0).endRadius, sc(210));
    EXPECT_EQ(m->getLegend()->backgroundColour(), GaugeFrame::kWhite);
    const QImage img = m->makeChartPicture();
    // Radius 205 is in the zone band between 200 and 210. The pointer must stop short of it, while
    // the probe at 175 further down must still meet the shaft.
    const QPointF tip = m->pointAt(50, 205);
    EXPECT_FALSE(near(probe(img, tip.x(), tip.y()), kGreen, 60));  // beyond the pointer's end
    const QPointF shaft = m->pointAt(50, 175);
    EXPECT_TRUE(near(probe(img, shaft.x(), shaft.y()), kGreen, 30));
    const QPointF band = m->pointAt(13, 205);  // clear of the ticks
    EXPECT_TRUE(near(probe(img, band.x(), band.y()), kRed, 10));
}

TEST_P(GaugeTypes, VerticalBarsDrawOneBarPerSeriesWithNamesUnderThem)
{
    FakeGauge g;
    g.add(50, 0xFF0000, "Kitchen");
    g.add(80, 0x00FF00, "Hall").unit = false;
    g.add(20, 0x0000FF, "Garage");
    g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
    auto c = buildVerticalBarGraph(g, S());
    // The width is made up of 30 on the left, 30 for each of the three bars and 10 on the right.
    // The height is the plot's 220 with 15 above and below.
    EXPECT_EQ(c->getWidth(), 130);
    EXPECT_EQ(c->getHeight(), 250);
    const chart::PlotArea* pa = c->getPlotArea();
    EXPECT_EQ(QRect(pa->getLeftX(), pa->getTopY(), pa->getWidth(), pa->getHeight()), QRect(30, 15, 90, 220));
    const QImage img = c->makeChartPicture();
    // The bar reaches up to 50, so a point at 25 is inside it and one at 75 is above it.
    EXPECT_TRUE(near(probe(img, c->getXCoor(0), c->getYCoor(25)), kRed, 60));
    EXPECT_FALSE(near(probe(img, c->getXCoor(0), c->getYCoor(75)), kRed, 60));
    EXPECT_FALSE(near(probe(img, c->getXCoor(1), c->getYCoor(10)), kGreen, 60));  // no unit: 0
    EXPECT_TRUE(near(probe(img, c->getXCoor(2), c->getYCoor(10)), QColor(0, 0, 255), 60));

    g.xml->SetBooleanValue(QStringLiteral("drawLegend"), true);
    auto named = buildVerticalBarGraph(g, S());
    const chart::LabelTable* table = named->xAxis()->labelTable();
    ASSERT_NE(table, nullptr);
    // With the legend on, the names go into the axis labels and the picture grows by their height
    // less 5. A label table 40 high gives 285.
    EXPECT_EQ(named->getHeight(), 250 + table->getHeight() - 5);
    EXPECT_GT(table->getHeight(), 30);  // the names stand upright
}

TEST_P(GaugeTypes, VerticalBarsClampSizesThatCannotBeDrawn)
{
    struct Case {
        qint64 barWidth, graphHeight;
        int width, height;
    };
    // One bar needs 40 pixels of margin plus its own width, so 30 gives 70. Widths of 0 and below
    // are raised to 1, giving 41, and a huge width is held at 8192 for the whole picture. Heights
    // of 0 and below end at 40.
    for (const Case& c : {Case{0, 250, 41, 250}, Case{-30, 250, 41, 250}, Case{30, 0, 70, 40}, Case{30, -100, 70, 40},
                          Case{1000000000, 250, 8192, 250}}) {
        // SetUp runs once for the whole test, so the memory of logged settings has to be cleared
        // for each case. Otherwise the second bad BarWidth would be silent and the count below
        // would be 0.
        GaugeFrame::resetLoggedSettings();
        log.clear();
        FakeGauge g;
        g.add(50);
        g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
        g.xml->SetIntegervalue(QStringLiteral("BarWidth"), c.barWidth);
        g.xml->SetIntegervalue(QStringLiteral("graphHeight"), c.graphHeight);
        auto first = buildVerticalBarGraph(g, S());
        // The second build meets the same bad setting and must add no line; the count of 1 below
        // covers both builds.
        auto second = buildVerticalBarGraph(g, S());
        EXPECT_EQ(first->getWidth(), c.width) << c.barWidth;
        EXPECT_EQ(first->getHeight(), c.height) << c.graphHeight;
        EXPECT_GE(first->getPlotArea()->getHeight(), 0);
        EXPECT_EQ(log.countPart(QStringLiteral("cannot be drawn")), 1);
        EXPECT_FALSE(second->makeChartPicture().isNull());
    }
}

TEST_P(GaugeTypes, VerticalBarsLabelValuesWhenAsked)
{
    FakeGauge g;
    g.add(42.5);
    g.xml->SetBooleanValue(QStringLiteral("drawValue"), true);
    g.xml->SetBooleanValue(QStringLiteral("RotateValue"), true);
    g.xml->SetStringValue(QStringLiteral("valueSuffix"), QStringLiteral("°"));
    auto c = buildVerticalBarGraph(g, S());
    auto* bars = dynamic_cast<chart::BarLayer*>(c->getLayer(0));
    // The cast gives null if the first layer is not a bar layer, so this has to come before the
    // layer is used.
    ASSERT_NE(bars, nullptr);
    // Turned labels get a space in front of the value, upright ones do not. The suffix is added
    // after the placeholder in both.
    EXPECT_EQ(bars->aggregateLabelFormat(), QStringLiteral(" {value}°"));
    EXPECT_EQ(bars->aggregateLabelStyle()->style().angle, 90);
    g.xml->SetBooleanValue(QStringLiteral("RotateValue"), false);
    auto upright = buildVerticalBarGraph(g, S());
    auto* plain = dynamic_cast<chart::BarLayer*>(upright->getLayer(0));
    EXPECT_EQ(plain->aggregateLabelFormat(), QStringLiteral("{value}°"));
    EXPECT_FALSE(upright->makeChartPicture().isNull());
}

namespace {

// The square meters' value box (the last text box) in logical pixels;
// empty on the other types.
QRect valueBoxOf(chart::BaseChart& c, GraphRenderers::GaugeKind kind)
{
    if (kind != GraphRenderers::GaugeKind::SquareMeter)
        return {};
    const chart::TextBox* box = c.getTextBox(c.getTextBoxCount() - 1);
    return QRect(box->getLeftX(), box->getTopY(), box->getWidth(), box->getHeight());
}

// The picture with `box` painted over in white: the value box's text is
// the value's own, whatever the pointer shows.
QImage paintedOver(chart::BaseChart& c, const QRect& box)
{
    QImage img = c.makeChartPicture();
    // The box is in logical pixels and the image in device pixels; at factor 2 a top edge of 3
    // becomes row 6.
    const double s = img.devicePixelRatio();
    // Four pixels around it for the box's edge and its antialiasing.
    const QRect over = box.adjusted(-4, -4, 4, 4);
    // bottom() is the last row inside, hence the + 1. On types without a value box the null
    // rectangle grows to -4 .. 3, so a small corner at the top left is whitened in both pictures
    // alike, and the bounds check skips the negative part.
    for (int y = int(over.top() * s); y < int((over.bottom() + 1) * s); ++y)
        for (int x = int(over.left() * s); x < int((over.right() + 1) * s); ++x)
            if (img.rect().contains(x, y))
                img.setPixelColor(x, y, Qt::white);
    return img;
}

// Counts device pixels, so the same pointer gives a higher number at factor 2. The result is good
// for comparing with zero, not between factors.
int greenPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += near(img.pixelColor(x, y), kGreen, 60) ? 1 : 0;
    return n;
}

}  // namespace

TEST_P(GaugeTypes, EveryTypePinsValuesBeyondItsScaleAtTheEndAndShowsNoPointerWithoutAValue)
{
    // The scale runs 0 .. 100: 1e9 and -1e9 stand at its ends, and so must
    // every larger value and the infinities. NaN is no reading: no pointer
    // (or bar) at all, where today's 50 shows one.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
        double drawnAs;  // NaN: nothing drawn
    };
    const Case cases[] = {
        {"1e308", 1e308, 1e9},
        {"largest", std::numeric_limits<double>::max(), 1e9},
        {"inf", inf, 1e9},
        {"-1e308", -1e308, -1e9},
        {"-inf", -inf, -1e9},
        {"NaN", std::nan(""), std::nan("")},
        {"no-value marker", chart::kNoValue, std::nan("")},
    };
    // The fake gauge ends with this call, and the chart is drawn only afterwards, so a chart must
    // hold whatever it needs by the time it is returned. The legend is off to keep series colours
    // outside the chart itself from being counted.
    auto build = [&](const GaugeType& type, double value) {
        FakeGauge g;
        g.xml->SetBooleanValue(QStringLiteral("drawLegend"), false);
        g.add(value);
        return buildGauge(g, type.kind, type.orientation, S());
    };
    const QString folder = testsupport::samplesFolder();
    for (const GaugeType& type : allGaugeTypes()) {
        // A pointer at 50 must show some green first; otherwise finding none for NaN would prove
        // nothing.
        const int shown = greenPixels(build(type, 50)->makeChartPicture());
        ASSERT_GT(shown, 0) << type.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type.name) + " at " + c.name);
            auto gauge = build(type, c.value);
            if (!folder.isEmpty() && (c.value == 1e308 || std::isnan(c.value))) {
                ASSERT_TRUE(QDir().mkpath(folder));
                gauge->makeChartPicture().save(folder + QStringLiteral("/gauge_%1_at_%2_x%3.png")
                                                            .arg(QLatin1String(type.name), QLatin1String(c.name))
                                                            .arg(int(S())));
            }
            // NaN is not equal to itself, so the marker for "nothing drawn" has to be tested with
            // isnan.
            if (std::isnan(c.drawnAs)) {
                EXPECT_EQ(greenPixels(gauge->makeChartPicture()), 0);
                continue;
            }
            auto reference = build(type, c.drawnAs);
            // The two texts differ in width, 1e+308 against 1e+09 for instance. Painting the union
            // of both boxes on both pictures hides the same area in each, so what is left can be
            // compared pixel by pixel.
            const QRect boxes = valueBoxOf(*gauge, type.kind) | valueBoxOf(*reference, type.kind);
            EXPECT_TRUE(paintedOver(*gauge, boxes) == paintedOver(*reference, boxes))
                << "drawn otherwise than " << c.drawnAs;
        }
    }
}
