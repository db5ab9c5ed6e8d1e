// Pixel probes at laid-out coordinates: zones, lines, fills, symbols,
// transparency and the frame, read from the rendered picture.

#include "ChartTestSupport.h"

#include <gtest/gtest.h>

using namespace chart;
using namespace charttest;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

// Every chart here is drawn at scale factor 2 unless a test says otherwise.
class ChartPixels : public ::testing::Test {
protected:
    static constexpr double kScale = 2;
};

}  // namespace

TEST_F(ChartPixels, ZonesFillTheirBandsOnBothAxes)
{
    auto c = makeFramedChart(kScale);
    c->addLineLayer({0, 0}, Color::Transparent)->setXData({dayStart(), dayStart() + 86400});
    c->yAxis()->addZone(60, 40, 0xFF0000);  // ends in either order
    c->xAxis()->addZone(dayStart() + 3600, dayStart() + 7200, 0x0000FF);
    const QImage img = c->makeChartPicture();
    const int midX = c->getXCoor(dayStart() + 43200);
    EXPECT_TRUE(near(probe(img, midX, c->getYCoor(50)), kRed));
    EXPECT_TRUE(near(probe(img, midX, c->getYCoor(30)), kWhite));
    EXPECT_TRUE(near(probe(img, midX, c->getYCoor(70)), kWhite));
    const int zoneX = c->getXCoor(dayStart() + 5400);
    EXPECT_TRUE(near(probe(img, zoneX, c->getYCoor(20)), kBlue));
    EXPECT_TRUE(near(probe(img, c->getXCoor(dayStart() + 9000), c->getYCoor(20)), kWhite));
}

TEST_F(ChartPixels, TransparencyByteBlendsAndFullTransparencyDrawsNothing)
{
    auto c = makeFramedChart(kScale);
    c->addLineLayer({0, 0}, Color::Transparent)->setXData({dayStart(), dayStart() + 86400});
    c->yAxis()->addZone(10, 30, 0x80FF0000);        // half transparent red
    c->yAxis()->addZone(50, 70, int(0xFF00FF00u));  // invisible
    // 0% opacity of colours whose red byte is 0xFF: the same numbers as
    // palette references, still nothing to draw for a zone or a mark.
    c->yAxis()->addZone(72, 78, int(0xFFFF0000u));               // red
    c->yAxis()->addZone(80, 86, int(0xFFFFFF00u));               // yellow
    c->yAxis()->addMark(90, int(0xFFFF8800u))->setLineWidth(4);  // orange
    const QImage img = c->makeChartPicture();
    const int x = 300;
    const QColor half = probe(img, x, c->getYCoor(20));
    EXPECT_NEAR(half.red(), 255, 3);
    EXPECT_NEAR(half.green(), 127, 4);
    EXPECT_NEAR(half.blue(), 127, 4);
    for (double v : {60, 75, 83, 90})
        EXPECT_TRUE(near(probe(img, x, c->getYCoor(v)), kWhite)) << v;
}

TEST_F(ChartPixels, ALineRunsThroughItsPointsAndBreaksAtNoValue)
{
    auto c = makeFramedChart(kScale);
    const std::vector<double> x = dayDates(5);
    auto* layer = c->addLineLayer({50, 50, kNoValue, 50, 50}, 0x0000FF);
    layer->setXData(x);
    layer->setLineWidth(2);
    const QImage img = c->makeChartPicture();
    const double y = c->getYCoor(50);
    const double between01 = (c->getXCoor(x[0]) + c->getXCoor(x[1])) / 2.0;
    EXPECT_TRUE(near(probe(img, between01, y), kBlue));
    EXPECT_TRUE(near(probe(img, between01, y - 6), kWhite));
    // Nothing drawn across the gap around the missing value.
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[2]), y), kWhite));
    const double between34 = (c->getXCoor(x[3]) + c->getXCoor(x[4])) / 2.0;
    EXPECT_TRUE(near(probe(img, between34, y), kBlue));
}

TEST_F(ChartPixels, AStepLineHoldsEachValueUntilTheNextPoint)
{
    auto c = makeFramedChart(kScale);
    const std::vector<double> x = dayDates(3);
    auto* layer = c->addStepLineLayer({20, 80, 80}, 0x00FF00);
    layer->setXData(x);
    layer->setLineWidth(2);
    const QImage img = c->makeChartPicture();
    const double firstHalf = (c->getXCoor(x[0]) + c->getXCoor(x[1])) / 2.0;
    EXPECT_TRUE(near(probe(img, firstHalf, c->getYCoor(20)), kGreen));
    EXPECT_TRUE(near(probe(img, firstHalf, c->getYCoor(50)), kWhite));          // no diagonal
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[1]), c->getYCoor(50)), kGreen));  // the riser
}

TEST_F(ChartPixels, InterLineFillTakesTheColourOfTheUpperLine)
{
    auto c = makeFramedChart(kScale);
    const std::vector<double> x = dayDates(4);
    auto* layer = c->addStepLineLayer({60, 20, 40, 40}, Color::Transparent);
    layer->addDataSet({40, 40, 40, 40}, Color::Transparent);
    layer->setXData(x);
    auto* lines = static_cast<LineLayer*>(layer);
    c->addInterLineLayer(lines->getLine(0), lines->getLine(1), 0xFF0000, 0x0000FF);
    const QImage img = c->makeChartPicture();
    const double seg0 = (c->getXCoor(x[0]) + c->getXCoor(x[1])) / 2.0;
    const double seg1 = (c->getXCoor(x[1]) + c->getXCoor(x[2])) / 2.0;
    const double seg2 = (c->getXCoor(x[2]) + c->getXCoor(x[3])) / 2.0;
    EXPECT_TRUE(near(probe(img, seg0, c->getYCoor(50)), kRed));    // line 1 above
    EXPECT_TRUE(near(probe(img, seg1, c->getYCoor(30)), kBlue));   // line 2 above
    EXPECT_TRUE(near(probe(img, seg2, c->getYCoor(40)), kWhite));  // they meet
    EXPECT_TRUE(near(probe(img, seg0, c->getYCoor(70)), kWhite));  // outside the band
}

TEST_F(ChartPixels, FillDownToAFarMarkStaysInsideThePlotArea)
{
    auto c = makeFramedChart(kScale);
    const std::vector<double> x = dayDates(2);
    auto* layer = c->addStepLineLayer({50, 50}, 0x0000FF);
    layer->setXData(x);
    Mark* base = c->yAxis()->addMark(-9999, Color::Transparent, "", "", 8);
    c->addInterLineLayer(layer->getLine(0), base->getLine(), 0x0000FF, -1);
    const QImage img = c->makeChartPicture();
    const double mid = c->getXCoor(dayStart() + 43200);
    EXPECT_TRUE(near(probe(img, mid, c->getYCoor(25)), kBlue));
    EXPECT_TRUE(near(probe(img, mid, c->getYCoor(1)), kBlue));
    EXPECT_TRUE(near(probe(img, mid, 205 + 10), kWhite));  // below the plot area
    EXPECT_TRUE(near(probe(img, mid, c->getYCoor(75)), kWhite));
}

TEST_F(ChartPixels, AMarkDrawnOnTopCoversTheSeries)
{
    auto c = makeFramedChart(kScale);
    auto* area = c->addAreaLayer({100, 100}, 0x00FF00);
    area->setXData(dayDates(2));
    Mark* m = c->yAxis()->addMark(50, 0xFF0000, "Limit");
    m->setLineWidth(2);
    m->setDrawOnTop(true);
    Mark* under = c->yAxis()->addMark(25, 0x0000FF);
    under->setLineWidth(2);
    const QImage img = c->makeChartPicture();
    EXPECT_TRUE(near(probe(img, 300, c->getYCoor(50)), kRed));
    EXPECT_TRUE(near(probe(img, 300, c->getYCoor(25)), kGreen));  // hidden under the area
    EXPECT_TRUE(near(probe(img, 300, c->getYCoor(75)), kGreen));
}

TEST_F(ChartPixels, ScatterSymbolsStandAtTheirPointsExceptNoValue)
{
    auto c = makeFramedChart(kScale);
    const std::vector<double> x = dayDates(3);
    c->addScatterLayer(x, {30, kNoValue, 70}, "", Symbol::Circle, 18, 0xFF0000, -1);
    // Keep the symbols off the plot's edges, where the axis line and the
    // clipping would cover them.
    c->xAxis()->setLinearScale(x[0] - 3600, x[2] + 3600);
    const QImage img = c->makeChartPicture();
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[0]), c->getYCoor(30)), kRed));
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[0]) + 3, c->getYCoor(30)), kRed));  // 9 logical px across
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[0]) + 7, c->getYCoor(30)), kWhite));
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[2]), c->getYCoor(70)), kRed));
    EXPECT_TRUE(near(probe(img, c->getXCoor(x[1]), 120), kWhite));
}

TEST_F(ChartPixels, EverySymbolShapeIsAsWideAsItsSizeAtBothScaleFactors)
{
    // The series pass 9 x factor: 4.5 logical pixels either side of the point.
    struct Case {
        int shape;
        const char* name;
    };
    const Case cases[] = {{Symbol::Square, "square"}, {Symbol::Circle, "circle"}, {Symbol::Dot, "solid sphere"}};
    for (double factor : {1.0, 2.0}) {
        for (const Case& k : cases) {
            auto c = makeFramedChart(factor);
            const std::vector<double> x = dayDates(3);
            c->xAxis()->setLinearScale(x[0], x[2]);
            c->addScatterLayer({x[1]}, {50}, "", k.shape, int(9 * factor), 0xFF0000, -1);
            const QImage img = c->makeChartPicture();
            // The point is at x 337.5 (getXCoor rounds it), y 120.
            const int cx = c->getXCoor(x[1]), cy = c->getYCoor(50);
            EXPECT_TRUE(near(probe(img, cx + 2, cy), kRed)) << k.name << " at factor " << factor;
            EXPECT_TRUE(near(probe(img, cx - 2, cy), kRed)) << k.name << " at factor " << factor;
            EXPECT_TRUE(near(probe(img, cx, cy + 3), kRed)) << k.name << " at factor " << factor;
            EXPECT_TRUE(near(probe(img, cx, cy - 4), kRed)) << k.name << " at factor " << factor;
            EXPECT_TRUE(near(probe(img, cx + 7, cy), kWhite)) << k.name << " at factor " << factor;
            EXPECT_TRUE(near(probe(img, cx, cy + 6), kWhite)) << k.name << " at factor " << factor;
        }
    }
}

TEST_F(ChartPixels, RoundedFrameRadiusIsInDevicePixels)
{
    auto c = makeFramedChart(kScale);
    c->setRoundedFrame(0x000000, 10, -1, -1, -1);  // 5 logical pixels at factor 2
    const QImage img = c->makeChartPicture();
    EXPECT_TRUE(near(img.pixelColor(0, 0), QColor(0, 0, 0)));
    EXPECT_TRUE(near(img.pixelColor(img.width() - 1, img.height() - 1), QColor(0, 0, 0)));
    EXPECT_TRUE(near(img.pixelColor(12, 12), kWhite));
    EXPECT_TRUE(near(img.pixelColor(img.width() / 2, 0), kWhite));
}

TEST_F(ChartPixels, SilverPlotBackgroundAndAlternateBands)
{
    auto c = std::make_unique<XYChart>(674, 235, Color::Background, Color::Transparent, 0, kScale);
    c->setBackground(0xFFFFFF);
    c->setPlotArea(50, 35, 575, 170, BaseChart::silverColor(90), 0x0000FF, 0x121212, 0x121212, Color::Transparent);
    c->yAxis()->setLinearScale(0, 100, 20);
    const QImage img = c->makeChartPicture();
    const QColor band0 = probe(img, 300, c->getYCoor(10));
    const QColor band1 = probe(img, 300, c->getYCoor(30));
    EXPECT_TRUE(near(band0, kBlue) != near(band1, kBlue));  // one of the two is the alternate
    const QColor silver = near(band0, kBlue) ? band1 : band0;
    EXPECT_NEAR(silver.red(), silver.blue(), 2);
    EXPECT_GT(silver.red(), 0xC0);
    EXPECT_LT(silver.red(), 0xFF);
}

TEST_F(ChartPixels, AMarksLabelTakesThePlaceOfTheAxisLabelsItWouldCover)
{
    // The same mark on an axis labelled every 20 (40 among them) and every
    // 25 (no label near 40).
    auto chartWithTicksEvery = [](double step) {
        auto c = makeFramedChart(kScale);
        c->addLineLayer({0, 0}, Color::Transparent)->setXData({dayStart(), dayStart() + 86400});
        c->yAxis()->setLinearScale(0, 100, step);
        c->yAxis()->addMark(40, 0xFF0000, "too warm", "", 8);
        return c;
    };
    auto c = chartWithTicksEvery(20);
    auto alone = chartWithTicksEvery(25);
    const QImage img = c->makeChartPicture();
    const QImage markAlone = alone->makeChartPicture();
    const QRectF mark = c->yAxis()->marks().front()->rect();
    ASSERT_EQ(mark, alone->yAxis()->marks().front()->rect());
    // Ink in a rectangle of a picture (logical coordinates), outside `except`.
    auto inkIn = [](const QImage& pic, const QRectF& r, const QRectF& except) {
        int ink = 0;
        for (double y = r.top(); y < r.bottom(); y += 0.5)
            for (double x = r.left(); x < r.right(); x += 0.5)
                ink += !except.contains(QPointF(x, y)) && !near(probe(pic, x, y), kWhite, 40);
        return ink;
    };
    // Within the mark's label only the mark's text (the tick at 40 ends
    // at the label's right edge).
    int differing = 0;
    for (double y = mark.top(); y < mark.bottom(); y += 0.5)
        for (double x = mark.left(); x < mark.right() - 1; x += 0.5)
            differing += probe(img, x, y) != probe(markAlone, x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inkIn(img, mark, QRectF()), 0);
    // The labels it does not cover stay.
    const auto& ticks = c->yAxis()->tickValues();
    for (double v : ticks) {
        // Where the axis labels a tick: right-aligned left of the plot area
        // (at x = 50), centred on the tick.
        const double y = c->getYCoor(v);
        const QRectF label(20, y - 4, 26, 8);
        if (label.intersects(mark))
            EXPECT_EQ(inkIn(img, label, mark), 0) << "the label of " << v << " shows beside the mark's";
        else
            EXPECT_GT(inkIn(img, label, QRectF()), 0) << "the label of " << v << " is missing";
    }
}
