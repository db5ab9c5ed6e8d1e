// Layout and coordinates through the chart's model: where values land, how
// scales come out, where boxes sit, what the data queries answer.

#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <span>

#include <atomic>
#include <cmath>
#include <thread>

using namespace chart;
using namespace charttest;

TEST(ChartLayout, ValuesLandOnThePlotAreaEdges)
{
    auto c = makeFramedChart(2);
    auto* layer = c->addLineLayer({10, 90}, 0x0000FF);
    layer->setXData({dayStart(), dayStart() + 86400});
    EXPECT_EQ(c->getXCoor(dayStart()), 50);
    EXPECT_EQ(c->getXCoor(dayStart() + 86400), 625);
    EXPECT_EQ(c->getXCoor(dayStart() + 43200), 338);  // 50 + 287.5, rounded
    EXPECT_EQ(c->getYCoor(0), 205);
    EXPECT_EQ(c->getYCoor(100), 35);
    EXPECT_EQ(c->getYCoor(50), 120);
    // Coordinates are logical: the same at scale factor 1.
    auto c1 = makeFramedChart(1);
    c1->addLineLayer({10, 90})->setXData({dayStart(), dayStart() + 86400});
    EXPECT_EQ(c1->getYCoor(50), 120);
    EXPECT_EQ(c1->getXCoor(dayStart()), 50);
}

TEST(ChartLayout, FixedScaleEndsAreTakenAsGiven)
{
    struct Case {
        double lower, upper, value;
        int expected;
    };
    const Case cases[] = {
        {0, 100, 25, 163},   // ordinary
        {100, 0, 25, 78},    // reversed: the lower end is at the top
        {-50, 50, 0, 120},   // negative start
        {20, 20, 20, 120},   // equal ends widen around the value
        {0, 100, 150, -50},  // beyond the end: outside the plot, not clamped
    };
    for (const Case& k : cases) {
        auto c = makeFramedChart();
        c->yAxis()->setLinearScale(k.lower, k.upper);
        EXPECT_EQ(c->getYCoor(k.value), k.expected) << k.lower << ".." << k.upper << " at " << k.value;
    }
}

TEST(ChartLayout, CoordinatesThatCannotBeComputedAreTheIntegerMinimum)
{
    auto c = makeFramedChart();
    c->addLineLayer({1, 2})->setXData({dayStart(), dayStart() + 60});
    EXPECT_EQ(c->getXCoor(kNoValue), kNoCoordinate);
    EXPECT_EQ(c->getXCoor(std::nan("")), kNoCoordinate);
    EXPECT_EQ(c->getYCoor(kNoValue), kNoCoordinate);
    EXPECT_EQ(c->getYCoor(std::nan("")), kNoCoordinate);
    // An infinity is a value, beyond the axis' end: past the plot's edge.
    EXPECT_GT(c->getXCoor(INFINITY), 625);
    EXPECT_LT(c->getYCoor(INFINITY), 35);
    EXPECT_GT(c->getYCoor(-INFINITY), 205);
    EXPECT_EQ(kNoCoordinate, -2147483647 - 1);
}

TEST(ChartLayout, LayoutFollowsChangesMadeAfterAQuery)
{
    auto c = makeFramedChart();
    c->addLineLayer({1, 2});
    EXPECT_EQ(c->getYCoor(50), 120);
    c->yAxis()->setLinearScale(0, 50);
    EXPECT_EQ(c->getYCoor(50), 35);
    c->setPlotArea(50, 35, 575, 100, 0xFFFFFF);
    EXPECT_EQ(c->getYCoor(0), 135);
}

TEST(ChartLayout, AutomaticYScaleBracketsTheDataOfItsOwnLayers)
{
    auto c = std::make_unique<XYChart>(600, 300);
    c->setPlotArea(50, 20, 500, 250);
    c->addLineLayer({3, 97, 40});
    auto* second = c->addLineLayer({-500, 2000});
    second->setUseYAxis2();
    c->layout();
    EXPECT_LE(c->yAxis()->getMinValue(), 3);
    EXPECT_GE(c->yAxis()->getMaxValue(), 97);
    EXPECT_GT(c->yAxis()->getMinValue(), -50);  // the secondary axis' data does not count here
    EXPECT_LE(c->yAxis2()->getMinValue(), -500);
    EXPECT_GE(c->yAxis2()->getMaxValue(), 2000);
    EXPECT_FALSE(c->yAxis()->tickValues().empty());
    // Marks and zones do not widen an automatic scale (a mark far below is
    // how area fills reach the bottom).
    c->yAxis()->addMark(-9999, Color::Transparent);
    c->layout();
    EXPECT_GT(c->yAxis()->getMinValue(), -50);
}

TEST(ChartLayout, XAxisTakesTheDataRangeOfAllLayers)
{
    auto c = makeFramedChart();
    c->addLineLayer({1, 2})->setXData({dayStart() + 3600, dayStart() + 7200});
    c->addStepLineLayer({1, 2})->setXData({dayStart(), dayStart() + 3600});
    EXPECT_EQ(c->getXCoor(dayStart()), 50);
    EXPECT_EQ(c->getXCoor(dayStart() + 7200), 625);
    // With a time format the ticks fall on whole clock steps.
    c->xAxis()->setLabelFormat("{value|h:nna}");
    c->layout();
    const auto& ticks = c->xAxis()->tickValues();
    ASSERT_FALSE(ticks.empty());
    for (double t : ticks)
        EXPECT_EQ(std::fmod(t, 60.0), 0.0);
    EXPECT_EQ(c->xAxis()->labelAt(0), "12:00am");
}

TEST(ChartLayout, DataQueriesOfTheSeriesLayers)
{
    auto c = makeFramedChart();
    std::vector<double> x = dayDates(1000), y(1000);
    for (int i = 0; i < 1000; ++i)
        y[size_t(i)] = i % 100;
    auto* layer = c->addLineLayer(y, 0xFF0000);
    layer->setXData(x);
    auto* ds = layer->getDataSetByZ(0);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(layer->getXIndexOf(x[500], 0), 500);
    EXPECT_EQ(layer->getXIndexOf(x[500] + 1, 0), -1);
    EXPECT_EQ(layer->getXIndexOf(x[500] + 1, 5), 500);
    EXPECT_EQ(ds->getPosition(500), 0);
    EXPECT_EQ(ds->getPosition(-1), kNoValue);
    EXPECT_EQ(ds->getPosition(1000), kNoValue);
    EXPECT_EQ(ds->getUseYAxis(), c->yAxis());
    layer->setUseYAxis2();
    EXPECT_EQ(ds->getUseYAxis(), c->yAxis2());
    Axis* lane = c->addAxis(Align::Left, 0);
    layer->setUseYAxis(lane);
    EXPECT_EQ(ds->getUseYAxis(), lane);
    // The point data builder's road: index -> position -> pixel on its axis.
    lane->setLinearScale(0, 8);
    const int k = layer->getXIndexOf(x[250], 0);
    EXPECT_EQ(c->getYCoor(ds->getPosition(k), ds->getUseYAxis()), 205 - int(std::lround(50 * 170.0 / 8)));
    auto* second = layer->addDataSet({1, 2, 3});
    EXPECT_EQ(layer->getDataSetByZ(1), second);
    EXPECT_EQ(layer->getDataSetByZ(2), nullptr);
}

TEST(ChartLayout, XIndexLookupFindsPointsInAnyXData)
{
    // Ascending data takes the binary search; data that is not in order,
    // or holds a NaN (which compares false both ways), must not.
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> x;
        double find;
        int expected;
    };
    const Case cases[] = {
        {"ascending", {10, 20, 30, 40}, 30, 2},          {"descending", {40, 30, 20, 10}, 30, 1},
        {"nan in the middle", {10, nan, 5, 40}, 5, 2},   {"nan first", {nan, 30, 20, 10}, 10, 3},
        {"no-value gap", {10, kNoValue, 30, 40}, 30, 2}, {"absent", {10, 20, 30, 40}, 25, -1},
        {"repeated", {10, 20, 20, 20, 40}, 20, 1},
    };
    // Both ways in: copied as given, and shifted as copied (the offset of
    // dates kept on another epoch).
    constexpr double kShift = 1000;
    for (const Case& k : cases) {
        auto c = makeFramedChart();
        auto* layer = c->addLineLayer(std::vector<double>(k.x.size(), 1));
        layer->setXData(k.x);
        EXPECT_EQ(layer->getXIndexOf(k.find, 0), k.expected) << k.what;
        // Wherever the look-up is told to look first, it finds the same.
        for (int likely = -1; likely <= int(k.x.size()); ++likely)
            EXPECT_EQ(layer->getXIndexOfNear(k.find, likely), k.expected) << k.what << " looking at " << likely;
        std::vector<double> before(k.x);
        for (double& v : before)
            v -= kShift;
        auto* shifted = c->addLineLayer(std::vector<double>(k.x.size(), 1));
        shifted->setXData(std::span<const double>(before), kShift);
        EXPECT_EQ(shifted->getXIndexOf(k.find, 0), k.expected) << k.what << ", shifted";
    }
}

TEST(ChartLayout, ArraysAreCopiedWhenGiven)
{
    auto c = makeFramedChart();
    std::vector<double> x = {dayStart(), dayStart() + 100};
    std::vector<double> y = {10, 20};
    auto* layer = c->addLineLayer(y);
    layer->setXData(x);
    y[0] = 99;
    y.clear();
    x.clear();
    EXPECT_EQ(layer->getDataSet(0)->getValue(0), 10);
    EXPECT_EQ(layer->getXIndexOf(dayStart() + 100), 1);
}

TEST(ChartLayout, ScaleFactorIsGivenWhenTheChartIsMade)
{
    std::unique_ptr<XYChart> c = makeFramedChart(2);
    EXPECT_EQ(c->scaleFactorOfChart(), 2);
    const QImage img = c->makeChartPicture();
    EXPECT_EQ(img.width(), 674 * 2);
    EXPECT_EQ(img.height(), 235 * 2);
    EXPECT_EQ(img.devicePixelRatio(), 2);
    c->setSize(674, 300);
    EXPECT_EQ(c->makeChartPicture().height(), 600);
}

TEST(ChartLayout, TitleAndTextBoxesSitWhereTheirAlignmentSays)
{
    auto c = makeFramedChart();
    TextBox* title = c->addTitle("Living room", "Helvetica|3", 18, Color::TextColor);
    // Centred at the top until moved.
    EXPECT_EQ(title->getTopY(), 0);
    EXPECT_NEAR(title->getLeftX() + title->getWidth() / 2.0, 337, 1);
    title->setAlignment(Align::TopLeft);
    EXPECT_EQ(title->getLeftX(), 0);
    title->setPos(title->getLeftX(), title->getTopY() + 5);
    EXPECT_EQ(title->getTopY(), 5);
    // Top right: the box's top-right corner at the point.
    TextBox* date = c->addText(c->getWidth() - 9, 12, "Mar 1, 2024", "Helvetica|0", 9, 0x000000, Align::TopRight);
    EXPECT_EQ(date->getTopY(), 12);
    EXPECT_NEAR(date->getLeftX() + date->getWidth(), 665, 1);
}

TEST(ChartLayout, MarkLabelStandsLeftOfThePlotArea)
{
    auto c = makeFramedChart();
    Mark* m = c->yAxis()->addMark(50, 0xFF0000, "Setpoint", "", 8);
    m->setFontStyle("Helvetica|0");
    EXPECT_GT(m->getWidth(), 0);
    EXPECT_LE(m->getLeftX() + m->getWidth(), 50);
    EXPECT_NEAR(m->getTopY() + m->getHeight() / 2.0, 120, 1);
    ASSERT_NE(m->getLine(), nullptr);
}

TEST(ChartLayout, TextBoxesMeasureRightAfterSetText)
{
    auto c = makeFramedChart();
    TextBox* box = c->addText(-1000, -1000, "", "", 8, Color::TextColor, Align::TopLeft);
    EXPECT_EQ(box->getWidth(), 0);
    box->setFontStyle("Helvetica|0", 0);
    box->setFontSize(9, 0);
    box->setText("test");
    const int w = box->getWidth();
    EXPECT_GT(w, 5);
    EXPECT_GT(box->getHeight(), 5);
    box->setText("testtest");
    EXPECT_GT(box->getWidth(), w);
    box->setText("-15");
    const int narrow = box->getWidth();
    box->setFontSize(18);
    EXPECT_GT(box->getWidth(), narrow);
    // A font that is not installed still measures (a substitute draws it).
    box->setFontStyle("NoSuchFontAnywhere.dfont|0");
    EXPECT_GT(box->getWidth(), 0);
}

TEST(ChartLayout, MarkupSizesArriveInDevicePixels)
{
    auto c = makeFramedChart(2);
    TextBox* plain = c->addText(0, 0, "100", "Helvetica", 9);
    TextBox* marked = c->addText(0, 0, "<*size=18*>100<*/size*>", "Helvetica", 30);
    EXPECT_EQ(marked->getWidth(), plain->getWidth());
    EXPECT_EQ(marked->getHeight(), plain->getHeight());
}

TEST(ChartLayout, LegendWrapsAtItsMaximumWidth)
{
    auto c = makeFramedChart();
    LegendBox* legend = c->addLegend(0, 0, false, "Helvetica.dfont|0", 11);
    legend->setKeySpacing(9, -1);
    legend->setKeySize(19, 16, -1);
    legend->addKey("Kitchen", 0xFF0000);
    const int oneRow = legend->getHeight();
    EXPECT_GT(oneRow, 16);
    for (const char* name : {"Hall", "Bedroom temperature", "Garage door", "Outdoor", "Basement humidity"})
        legend->addKey(name, 0x00FF00);
    legend->setMaxWidth(2000);
    EXPECT_EQ(legend->getRowCount(), 1);
    EXPECT_EQ(legend->getHeight(), oneRow);
    legend->setMaxWidth(200);
    EXPECT_GE(legend->getRowCount(), 3);
    EXPECT_LE(legend->getWidth(), 200);
    EXPECT_GT(legend->getHeight(), 2 * oneRow);
    // Placed by its top centre, as the line graph puts it under the plot.
    legend->setAlignment(Align::Top);
    legend->setPos(337, 225);
    c->layoutLegend();
    EXPECT_EQ(legend->getTopY(), 225);
    EXPECT_NEAR(legend->getLeftX() + legend->getWidth() / 2.0, 337, 1);
    // The chart grows by the legend's height, as the renderer asks.
    c->setSize(c->getWidth(), c->getHeight() + legend->getHeight());
    EXPECT_EQ(c->makeChartPicture().height(), (235 + legend->getHeight()) * c->scaleFactorOfChart());
}

TEST(ChartLayout, LabelsAtPositionsNameTheLanes)
{
    auto c = makeFramedChart();
    Axis* lanes = c->addAxis(Align::Left, 0);
    std::vector<QString> names(8);
    names[0] = "Door";
    names[3] = "Motion";
    TextBox* style = lanes->setLabels(names);
    ASSERT_NE(style, nullptr);
    style->setFontStyle("Helvetica.dfont", 0);
    c->layout();
    ASSERT_EQ(lanes->tickValues().size(), 8u);
    EXPECT_EQ(lanes->labelAt(3), "Motion");
    // Lane n sits at value n; the lanes span the plot height.
    EXPECT_EQ(c->getYCoor(-0.5, lanes), 205);
    EXPECT_EQ(c->getYCoor(7.5, lanes), 35);
    // Moving the label style box moves the labels by as much.
    EXPECT_EQ(style->getLeftX(), 0);
    style->setPos(style->getLeftX() - 30, style->getTopY());
    EXPECT_EQ(style->getLeftX(), -30);
}

TEST(ChartLayout, AFinishedChartRendersTheSameOnAnotherThread)
{
    auto c = makeFramedChart(2);
    c->addLineLayer({10, 80, 30}, 0x3366FF)->setXData(dayDates(3));
    c->yAxis()->addZone(20, 40, 0x80FF0000);
    c->xAxis()->setLabelFormat("{value|h:nna}");
    const QImage here = c->makeChartPicture();
    QImage there;
    std::thread t([&] { there = c->makeChartPicture(); });
    t.join();
    EXPECT_EQ(here, there);
}

// Charts made and drawn at the same time on two threads, one at factor 1
// and one at factor 2, each keep their own factor: the redraw threads draw
// graphs side by side.
TEST(ChartLayout, DrawingsOnTwoThreadsAtOnceKeepTheirOwnScaleFactors)
{
    struct Drawing {
        double factor;
        std::vector<double> seen;
        std::vector<QSize> sizes;
    };
    Drawing drawings[2] = {{1, {}, {}}, {2, {}, {}}};
    std::atomic<int> ready{0};
    auto draw = [&](Drawing& d) {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < 50; ++i) {
            auto c = makeFramedChart(d.factor);
            c->setRoundedFrame(0x000000, int(c->scaleFactorOfChart() * 5), -1, -1, -1);
            c->addLineLayer({10, 80, 30}, 0x3366FF)->setXData(dayDates(3));
            d.seen.push_back(c->scaleFactorOfChart());
            d.sizes.push_back(c->makeChartPicture().size());
        }
    };
    std::thread one([&] { draw(drawings[0]); });
    std::thread two([&] { draw(drawings[1]); });
    one.join();
    two.join();
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.factor);
        ASSERT_EQ(d.sizes.size(), 50u);
        for (size_t i = 0; i < d.sizes.size(); ++i) {
            EXPECT_EQ(d.seen[i], d.factor) << "drawing " << i;
            EXPECT_EQ(d.sizes[i], QSize(int(674 * d.factor), int(235 * d.factor))) << "drawing " << i;
        }
    }
}
