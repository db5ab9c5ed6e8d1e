// The line graph's sizes and ranges from settings and data.
#include "graphs/linegraph/LineGraphLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace LineGraphLayout;

// Type and width names match in any letter case. A name that isn't known in either column gives 0
// instead of a default, so callers must cope with a plot width of 0.
TEST(LineGraphLayout, PlotWidthByReportTypeAndWidthSetting)
{
    struct Case {
        const char* type;
        const char* width;
        int expected;
    };
    // "historical" shares the widths of "24", while "LastHour" has narrower ones of its own,
    // except for "extra", which is 720 in both.
    const Case cases[] = {
        {"24", "extra", 720},        {"24", "long", 624},
        {"24", "medium", 552},       {"24", "compressed", 384},
        {"LastHour", "extra", 720},  {"LastHour", "long", 600},
        {"lasthour", "medium", 420}, {"LASTHOUR", "compressed", 240},
        {"historical", "long", 624}, {"historical", "compressed", 384},
        {"24", "Extra", 720},        {"24", "wide", 0},
        {"week", "long", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotWidthFor(QString::fromLatin1(c.type), QString::fromLatin1(c.width)), c.expected)
            << c.type << " " << c.width;
}

// Heights also ignore letter case. 75 is what a setting other than short or tall falls back to,
// not a value tied to the word "medium".
TEST(LineGraphLayout, PlotHeightBySetting)
{
    EXPECT_EQ(plotHeightFor(QStringLiteral("short")), 200);
    EXPECT_EQ(plotHeightFor(QStringLiteral("TALL")), 275);
    EXPECT_EQ(plotHeightFor(QStringLiteral("medium")), 75);
}

TEST(LineGraphLayout, AutomaticAxisRoundsOutwardToMultiplesOfFive)
{
    struct Case {
        double dataMin, dataMax, axisMin, axisMax;
    };
    // The two ends follow different rules on an exact multiple. A low end of 20 stays, but -5
    // drops to -10; a high end moves up a step, so 100 gives 105 and -5 gives 0. Ends given in
    // falling order are not swapped: -7.2 and -12 give -10 to -5, where sorting would have put the
    // low end below -12.
    const Case cases[] = {
        {0, 0, 0, 5},
        {3.7, 4.9, 0, 10},
        {20, 97.2, 20, 100},
        {22.3, 100, 20, 105},
        {-0.5, -3, -5, 5},
        {-3, -5, -5, 0},
        {-5, -7, -10, 0},
        {-7.2, -12, -10, -5},
        // Flat series still get a range.
        {20, 20, 20, 25},
        {22.3, 22.3, 20, 25},
        {-3, -3, -5, 5},
        {-10, -10, -15, -5},
    };
    for (const Case& c : cases) {
        const Range r = roundAutoRange(c.dataMin, c.dataMax);
        EXPECT_EQ(r.min, c.axisMin) << c.dataMin;
        EXPECT_EQ(r.max, c.axisMax) << c.dataMax;
    }
}

TEST(LineGraphLayout, NonFiniteAndHugeEndsNeverBreakTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Unusable ends give the same 0 to 5 as data that is all zero.
    Range r = roundAutoRange(nan, inf);
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 5);
    // Beyond the 64-bit range the ends stay whole multiples of five, ordered.
    r = roundAutoRange(-1e20, 1e20);
    EXPECT_TRUE(std::isfinite(r.min) && std::isfinite(r.max));
    EXPECT_LT(r.min, r.max);

    // The last two arguments stand in for an end that is not finite.
    r = fixedRange(nan, inf, 0, 100);
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 100);
    // Equal ends would leave no height to scale over, so the end moves up by 5.
    r = fixedRange(40, 40, 0, 100);
    EXPECT_EQ(r.min, 40);
    EXPECT_EQ(r.max, 45);
    // A start above the end is the user's choice and kept.
    r = fixedRange(80, 10, 0, 100);
    EXPECT_EQ(r.min, 80);
    EXPECT_EQ(r.max, 10);
}

TEST(LineGraphLayout, RangeEndTexts)
{
    EXPECT_EQ(rangeEndText(105), QStringLiteral("105"));
    EXPECT_EQ(rangeEndText(-15), QStringLiteral("-15"));
    EXPECT_EQ(rangeEndText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(rangeEndText(std::nan("")), QStringLiteral("0"));
}

TEST(LineGraphLayout, MarginsAndPlotBox)
{
    struct Case {
        bool primaryUsed;
        int primaryWidth;
        bool secondaryUsed;
        int secondaryWidth;
        bool lanes, title, title2;
        int left, right, shift;
    };
    // Each side starts at 22 and adds its label width if its axis is used, then 30 for a title: 22
    // + 20 + 30 = 72 on the left in the fifth row. The shift is the left margin less 22, and stays
    // 0 without lanes.
    const Case cases[] = {
        {false, 20, false, 30, false, false, false, 22, 22, 0}, {true, 20, false, 30, false, false, false, 42, 22, 0},
        {true, 20, true, 30, true, false, false, 42, 52, 20},   {false, 20, false, 30, true, false, false, 22, 22, 0},
        {true, 20, true, 30, true, true, true, 72, 82, 50},     {true, 20, false, 30, false, true, false, 72, 22, 0},
    };
    for (const Case& c : cases) {
        const Margins m =
            plotMargins(c.primaryUsed, c.primaryWidth, c.secondaryUsed, c.secondaryWidth, c.lanes, c.title, c.title2);
        EXPECT_EQ(m.left, c.left);
        EXPECT_EQ(m.right, c.right);
        EXPECT_EQ(m.laneShift, c.shift);
    }

    const Margins m{42, 52, 0};
    // Lane labels and mark labels share the room: only the wider counts.
    PlotBox box = plotBox(624, m, 60, 35);
    EXPECT_EQ(box.left, 102);
    // The chart is 50 wider than the plot setting, hence 674 for 624; left is 42 + 60.
    EXPECT_EQ(box.width, 674 - 102 - 52);
    // Labels wider than the chart leave the smallest drawable plot.
    box = plotBox(0, m, 300, 0);
    // Unclamped, this would be 50 - 342 - 52, a negative width.
    EXPECT_EQ(box.width, kSmallestPlotWidth);
}
