// Bad input: the chart draws what it can and never crashes or allocates
// without bound.

#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace chart;
using namespace charttest;

TEST(ChartRobustness, BadValuesAndScalesStillRender)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> values;
        double lower, upper;
    };
    const Case cases[] = {
        {"nan and inf in data", {1, nan, inf, -inf, 5}, 0, 10},
        {"all no-value", {kNoValue, kNoValue}, 0, 10},
        {"reversed ends", {1, 2, 3}, 10, 0},
        {"equal ends", {1, 2, 3}, 5, 5},
        {"nan ends", {1, 2, 3}, nan, inf},
        {"huge values", {1e300, -1e300, 1e-300}, -1e300, 1e300},
        {"empty data", {}, 0, 1},
    };
    for (const Case& k : cases) {
        auto c = makeFramedChart(2);
        c->yAxis()->setLinearScale(k.lower, k.upper);
        auto* line = c->addLineLayer(k.values, 0xFF0000);
        line->setXData(dayDates(int(k.values.size())));
        line->setFastLineMode(true);
        c->addAreaLayer(k.values, 0x00FF00)->setXData(dayDates(int(k.values.size())));
        c->addScatterLayer(dayDates(int(k.values.size())), k.values, "", Symbol::Triangle, 18, 0x0000FF);
        auto* step = c->addStepLineLayer(k.values, 0x00FFFF);
        c->addInterLineLayer(step->getLine(0), c->yAxis()->addMark(k.lower, 0)->getLine(), 0x330000FF);
        c->yAxis()->addZone(nan, inf, 0xFF0000);
        c->xAxis()->addZone(kNoValue, 0, 0xFF0000);
        c->xAxis()->setLabelFormat("{value|h:nna}");
        const QImage img = c->makeChartPicture();
        EXPECT_EQ(img.width(), 674 * 2) << k.what;
        (void)c->getXCoor(k.values.empty() ? 0 : k.values[0]);
        (void)c->getYCoor(inf);
        (void)c->getHTMLImageMap(" ", " ", "x={x} value={value}");
    }
}

TEST(ChartRobustness, AnAutomaticAxisOverHugeValuesKeepsAFiniteScale)
{
    // The chart's own automatic y scale: it spans every finite value, near
    // the largest doubles too, without its rounding or its ticks
    // overflowing; an infinity is drawn at the edge of that span.
    const double inf = std::numeric_limits<double>::infinity();
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        std::vector<double> values;
        double lowest, highest;  // the finite values' range
    };
    const Case cases[] = {
        {"0 and 1e308", {0, 1e308, 0}, 0, 1e308},
        {"-1e308 and 1e308", {-1e308, 1e308}, -1e308, 1e308},
        {"the largest both ways", {-largest, largest}, -largest, largest},
        {"the largest alone", {largest, largest}, largest, largest},
        {"0 and the infinities", {0, inf, -inf, 0}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = std::make_unique<XYChart>(674, 235, Color::Background, Color::Transparent, 0, 1);
        c->setPlotArea(50, 35, 575, 170);
        c->addLineLayer(k.values, 0xFF0000)->setXData(dayDates(int(k.values.size())));
        const QImage img = c->makeChartPicture();
        ASSERT_FALSE(img.isNull());
        const Axis* y = c->yAxis();
        const double lo = y->getMinValue(), hi = y->getMaxValue();
        ASSERT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " .. " << hi;
        EXPECT_LT(lo, hi);
        EXPECT_LE(lo, k.lowest);
        EXPECT_GE(hi, k.highest);
        ASSERT_FALSE(y->tickValues().empty());
        // Ticks along the whole axis, not stopping where a multiple of the
        // step would overflow.
        EXPECT_GE(y->tickValues().back() / 2 - y->tickValues().front() / 2, (hi / 2 - lo / 2) / 2);
        for (size_t i = 0; i < y->tickValues().size(); ++i) {
            const double t = y->tickValues()[i];
            EXPECT_TRUE(std::isfinite(t) && t >= lo && t <= hi) << t;
            // (A tick that falls on the no-value marker has no text.)
            EXPECT_TRUE(t == kNoValue || !y->labelAt(int(i)).isEmpty()) << t;
        }
        for (double v : k.values) {
            const int at = c->getYCoor(v);
            EXPECT_NE(at, kNoCoordinate) << v;
            if (std::isfinite(v)) {
                EXPECT_GE(at, 35) << v;
                EXPECT_LE(at, 205) << v;
            }
        }
    }
}

TEST(ChartRobustness, SizesAreClamped)
{
    struct Case {
        int w, h;
        int maxDevW, maxDevH;
    };
    const Case cases[] = {
        {0, 0, 1, 1},
        {-50, -10, 1, 1},
        {50, 35, 100, 70},
        {2000000000, 2000000000, kMaxDevicePixels, kMaxDevicePixels},
    };
    for (const Case& k : cases) {
        XYChart c(k.w, k.h, Color::Background, Color::Transparent, 0, 2);
        c.setPlotArea(10, 10, k.w - 100, k.h - 200);  // zero or negative plot sizes
        c.addLineLayer({1, 2, 3});
        const QImage img = c.makeChartPicture();
        EXPECT_FALSE(img.isNull());
        EXPECT_LE(img.width(), k.maxDevW);
        EXPECT_LE(img.height(), k.maxDevH);
        EXPECT_LE(qint64(img.width()) * img.height(), kMaxPictureArea);
        EXPECT_GE(c.getPlotArea()->getWidth(), 0);
        EXPECT_GE(c.getPlotArea()->getHeight(), 0);
    }
}

TEST(ChartRobustness, HostileArgumentsToBoxesAndLayers)
{
    auto c = makeFramedChart();
    TextBox* t = c->addText(0, 0, "x", "", std::nan(""), 0, 42, INFINITY);
    EXPECT_GT(t->getWidth(), 0);
    t->setFontSize(-3);
    t->setMaxWidth(-1);
    t->setText("<*size=abc*>unterminated <*size=0");
    EXPECT_GT(t->getWidth(), 0);
    c->addInterLineLayer(nullptr, nullptr, 0xFF0000);
    LineLayer* l = c->addLineLayer();
    EXPECT_EQ(l->getLine(-1), nullptr);
    EXPECT_EQ(l->getDataSetByZ(0), nullptr);
    EXPECT_EQ(l->getXIndexOf(std::nan("")), -1);
    c->yAxis()->setLinearScale(0, 100, 1e-12);  // too many ticks: the axis chooses its own
    c->layout();
    EXPECT_LE(c->yAxis()->tickValues().size(), size_t(kMaxTicks) + 1);
    LegendBox* legend = c->addLegend(0, 0, false, "", 11);
    legend->setMaxWidth(1);
    legend->addKey("a rather long key text", 0xFF0000);
    EXPECT_GT(legend->getHeight(), 0);
    // A second legend replaces the first; the first box stays usable.
    LegendBox* second = c->addLegend(0, 0, false, "", 11);
    EXPECT_EQ(c->getLegend(), second);
    legend->addKey("still here", 0x00FF00);
    EXPECT_EQ(legend->getKeyCount(), 2);
    EXPECT_EQ(second->getKeyCount(), 0);
    // A factor that is no number counts as 1, one too large is capped.
    EXPECT_EQ(XYChart(10, 10, Color::Background, Color::Transparent, 0, std::nan("")).scaleFactorOfChart(), 1);
    EXPECT_EQ(XYChart(10, 10, Color::Background, Color::Transparent, 0, 1e9).scaleFactorOfChart(), kMaxScaleFactor);
    EXPECT_FALSE(c->makeChartPicture().isNull());
}

TEST(ChartRobustness, BoxesFarOffAnswerInRange)
{
    // A box placed at the ends of the integer range keeps answering
    // integers inside it (no overflow going from the point to the edges).
    auto c = makeFramedChart();
    TextBox* right = c->addText(INT_MAX, INT_MAX, "far away", "", 12, Color::TextColor, Align::TopLeft);
    EXPECT_EQ(right->getLeftX(), INT_MAX);
    EXPECT_EQ(right->getRightX(), INT_MAX);
    EXPECT_EQ(right->getBottomY(), INT_MAX);
    TextBox* left = c->addText(INT_MIN, INT_MIN, "far away", "", 12, Color::TextColor, Align::BottomRight);
    EXPECT_EQ(left->getLeftX(), INT_MIN);
    EXPECT_EQ(left->getTopY(), INT_MIN);
    EXPECT_LT(left->getRightX(), INT_MIN + 1000);
    EXPECT_FALSE(c->makeChartPicture().isNull());
}
