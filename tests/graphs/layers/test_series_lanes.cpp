// Reshaping on/off, logic, motion and HVAC values into lane levels, and the
// layers those plot types give the chart.

#include "LayerTestSupport.h"

#include "core/CXMLErrors.h"
#include "core/TimeHelpers.h"
#include "platform/DateValue.h"
#include "platform/MemoryBlock.h"

#include <cmath>
#include <limits>

using namespace layertest;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(SeriesLanes, ConformToBinaryData)
{
    struct Case {
        const char* name;
        double lane;
        bool removeOff, inverted;
        Points in;
        Points out;
        std::vector<double> mirror;
    };
    // Values of 0 and below are off; 2, 5, 0.001 and NaN are on. With removeOff the off records
    // leave and the rest take the lane number itself, here 1. Otherwise on becomes lane + 0.45 and
    // off lane - 0.45, so in lane 2 the values 0 and 2 turn into 1.55 and 2.45, and the mirror
    // holds the same levels swapped.
    const Case cases[] = {
        {"off records leave",
         1,
         true,
         false,
         {{at(1, 0), 0}, {at(2, 0), 2}, {at(3, 0), -1}, {at(4, 0), 5}},
         {{at(2, 0), 1}, {at(4, 0), 1}},
         {}},
        {"levels and mirror",
         2,
         false,
         true,
         {{at(1, 0), 0}, {at(2, 0), 2}},
         {{at(1, 0), 2 - 0.45}, {at(2, 0), 2 + 0.45}},
         {2 + 0.45, 2 - 0.45}},
        {"NaN and tiny values are on",
         1,
         false,
         false,
         {{at(1, 0), kNaN}, {at(2, 0), 0.001}},
         {{at(1, 0), 1.45}, {at(2, 0), 1.45}},
         {}},
        {"an empty series empties the mirror", 1, false, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Series s(QStringLiteral("logic"));
        s->SetDiscreteIndex(qint64(c.lane));
        s.load(c.in);
        // Leftover data shows whether the mirror was touched: an inverted call must replace it,
        // even with nothing for an empty series, and a plain call must leave its three entries
        // alone.
        s->invertedData = {7, 7, 7};
        // Starts as true so that the check below proves the reshaping clears it.
        s->DataValidForAdjustment = true;
        s->ConformToBinaryData(c.removeOff, c.inverted);
        EXPECT_EQ(s.points(), c.out);
        if (c.inverted)
            EXPECT_EQ(s->invertedData, c.mirror);
        else
            EXPECT_EQ(s->invertedData.size(), 3u);
        EXPECT_FALSE(s->DataValidForAdjustment);
    }
}

TEST(SeriesLanes, LogicBandEdges)
{
    // Lane 1, on then off: upper edge (data set of ValueCache) and lower.
    struct Case {
        const char* type;
        std::vector<double> upper, lower;
    };
    // In numbers, logic gives 1.45 for on and 0.55 for off. logicFilled gives 1.45 and 0.57 above
    // a flat base of 0.53. logicCentered spreads on to 1.45 and 0.55 but narrows off to 1.02 and
    // 0.98. The levels are written as sums because doubles are compared exactly here, and another
    // order of operations could change the last bit.
    const Case cases[] = {
        {"logic", {1 + 0.45, 1 - 0.45}, {}},
        {"logicFilled", {1 + 0.45, 1 - 0.43}, {(1 - 0.43) - 0.04, (1 - 0.43) - 0.04}},
        {"logicCentered", {1 + 0.45, 1 + 0.02}, {1 - 0.45, 1 - 0.02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Series s(QString::fromLatin1(c.type));
        // The second point lies on the range end, so nothing is appended and each edge has two
        // entries.
        s.load({{at(10, 0), 3}, {at(11, 0), 0}});
        auto chart = framedChart();
        chart::Layer* layer = s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(s->ValueCache.toVector(), c.upper);
        EXPECT_EQ(s->invertedData, c.lower);
        const bool centred = QLatin1String(c.type) == QLatin1String("logicCentered");
        // Centred adds the lower edge first; the fill is always in the
        // series colour.
        EXPECT_EQ(dataOf(layer, 0), centred ? c.lower : c.upper);
        // A type with a lower edge gets a second data set on its line layer, a second chart layer
        // and a thinner line.
        EXPECT_EQ(layer->getDataSetCount(), c.lower.empty() ? 1 : 2);
        EXPECT_EQ(chart->getLayerCount(), c.lower.empty() ? 1 : 2);
        EXPECT_EQ(layer->lineWidth(), c.lower.empty() ? 2 : 1);
    }
    // Lane 3: the filled base is (3 - 0.43) - 0.04, not 3 - 0.47.
    Series s(QStringLiteral("logicFilled"));
    s->SetDiscreteIndex(3);
    s.load({{at(10, 0), 1}});
    s->makeLogicFilledData();
    EXPECT_EQ(s->invertedData[0], (3 - 0.43) - 0.04);
    // Seventeen significant digits are enough to tell any two doubles apart, so this pins the
    // exact value.
    EXPECT_EQ(QString::number(s->invertedData[0], 'g', 17), QStringLiteral("2.5299999999999998"));
}

TEST(SeriesLanes, BinaryFilledColoursAndMirror)
{
    struct Case {
        const char* type;
        qint64 opacity;
        quint32 offFill;
    };
    // The top byte of the colour rises as opacity falls. It starts from the 25 passed to
    // laneFillColour and adds the missing opacity as a share of 255: at 60 that is 25 + 0.4 * 255
    // = 127, or 0x7F, and at 20 it is 25 + 204 = 229, or 0xE5.
    const Case cases[] = {
        {"binaryFilled", 100, 0x19444444},
        {"binaryFilled", 60, 0x7F444444},
        {"binaryFilled", 20, 0xE5444444},
        // Below what the editor offers: clamped to 10, never a wrapped,
        // nearly opaque grey.
        {"binaryFilled", 0, 0xFF444444},
        {"binaryFilled", 5, 0xFF444444},
        {"binaryFilledWhenOn", 60, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.type)).arg(c.opacity).toStdString());
        Series s(QString::fromLatin1(c.type));
        s->setTransparency(c.opacity);
        s.load({{at(10, 0), 0}, {at(10, 30), 1}});
        auto chart = framedChart();
        chart::Layer* layer = s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);
        ASSERT_NE(layer, nullptr);
        // The third entry is the point appended at 11:00 with the last value, 1. It is reshaped
        // like the loaded ones, so it appears in both the levels and the mirror.
        EXPECT_EQ(dataOf(layer, 0), (std::vector<double>{0.55, 1.45, 1.45}));
        EXPECT_EQ(dataOf(layer, 1), (std::vector<double>{1.45, 0.55, 0.55}));
        EXPECT_TRUE(s->EndDataInferred);  // the appended point stays, reshaped
        if (QLatin1String(c.type) == QLatin1String("binaryFilled")) {
            EXPECT_EQ(quint32(s->laneFillColour(0x444444, 25)), c.offFill);
        }
    }
}

TEST(SeriesLanes, OnOffZones)
{
    Series s(QStringLiteral("OnOff"));
    // Each on point opens a zone that runs to the next point: 10:00 to 10:05, 10:05 to 10:10 and
    // 10:20 to the range end at 11:00. Neighbouring on zones are not merged, and the off point at
    // 10:10 opens none.
    s.load({{at(10, 0), 1}, {at(10, 5), 1}, {at(10, 10), 0}, {at(10, 20), 1}});
    auto chart = framedChart();
    EXPECT_EQ(s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr), nullptr);
    const auto& zones = chart->xAxis()->zones();
    ASSERT_EQ(zones.size(), 3u);
    const double o = chart::kChartTimeOffset1904;
    EXPECT_EQ(zones[0].start, at(10, 0) + o);
    EXPECT_EQ(zones[0].end, at(10, 5) + o);
    EXPECT_EQ(zones[1].end, at(10, 10) + o);
    EXPECT_EQ(zones[2].start, at(10, 20) + o);
    EXPECT_EQ(zones[2].end, at(11, 0) + o);
    EXPECT_EQ(zones[0].colour, 0x00FF0000);
    // The last zone reaches 11:00, but no point for that time remains in the caches afterwards.
    EXPECT_EQ(s->DateCache.size(), 4u);
    EXPECT_FALSE(s->EndDataInferred);
    EXPECT_TRUE(s->includeInLegend);
}

TEST(SeriesLanes, MotionLineReachesTheRangeEnds)
{
    Series s(QStringLiteral("MotionLine"), QStringLiteral("dot"));
    // The off readings leave, and the two on readings, at 8:00 and 12:00, take the lane level 1.
    // Points at the range start and end are then added at that level, so the line crosses the
    // whole day.
    s.load({{at(0, 0), 0}, {at(8, 0), 1}, {at(8, 1), 0}, {at(12, 0), 1}, {at(12, 2), 0}, {at(23, 59, 59), 0}});
    s->includeInLegend = true;
    auto chart = framedChart();
    chart::Layer* line = s->DrawChart(chart.get(), at(0, 0), at(23, 59, 59), nullptr);
    ASSERT_NE(line, nullptr);
    const Points want = {{at(0, 0), 1}, {at(8, 0), 1}, {at(12, 0), 1}, {at(23, 59, 59), 1}};
    EXPECT_EQ(s.points(), want);
    EXPECT_EQ(dataOf(line, 0), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_TRUE(s->StartDataInfered);
    EXPECT_TRUE(s->EndDataInferred);
    EXPECT_FALSE(s->includeInLegend);
    // Symbols only at the two readings.
    auto* dots = dynamic_cast<chart::ScatterLayer*>(s->myLayer);
    // DrawChart returns the line layer, while myLayer points to the symbol layer that the dot
    // setting adds.
    ASSERT_NE(dots, nullptr);
    const auto y = dataOf(dots, 0);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_EQ(y[0], chart::kNoValue);
    EXPECT_EQ(y[1], 1);
    EXPECT_EQ(y[3], chart::kNoValue);
    EXPECT_EQ(s->ValueCache[0], 1);  // the hidden values are back
}

TEST(SeriesLanes, MotionStepsOnTheFiveMinuteGrid)
{
    // A past hour that ends at 12:03:20: the grid ends on 12:00:00.
    Series s(QStringLiteral("MotionLogic"));
    // Readings are counted in 300-second steps from the range start, not from the grid marks: the
    // slot is floor((t - start) / 300) + 1. So 11:03:20 and 11:08:19 share slot 1, 11:08:20 opens
    // slot 2, and 11:00:00, before the start, falls into slot 0. 12:03:19 goes to slot 12 and
    // 12:03:20, the end itself, to slot 13. The off reading and the NaN add nothing.
    s.load({{at(11, 0), 1},
            {at(11, 3, 20), 1},
            {at(11, 8, 19), 1},
            {at(11, 8, 20), 1},
            {at(12, 3, 19), 1},
            {at(12, 3, 20), 1},
            {at(11, 30), 0},
            {at(11, 31), kNaN}});
    s->QueryStartDate = at(11, 3, 20);
    s->QueryEndDate = at(12, 3, 20);
    s->makeMotionReportSteps(at(11, 3, 20), at(12, 3, 20));
    // The expected dates are the range start, the twelve marks from 11:05 to 12:00, and the range
    // end: 14 dates beside 15 values.
    std::vector<double> dates = {at(11, 3, 20)};
    for (int m = 5; m <= 60; m += 5)
        dates.push_back(at(11, 0) + m * 60);
    dates.push_back(at(12, 3, 20));
    EXPECT_EQ(s->adjustedDateCache, dates);
    std::vector<double> counts = {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    ASSERT_EQ(s->ValueCache.size(), 15u);
    for (size_t j = 0; j < counts.size(); ++j) {
        // The band is 0.02 to either side of the lane when nothing was counted and grows by 0.05
        // per reading, so the two readings in slot 1 give 1.12 and 0.88.
        EXPECT_DOUBLE_EQ(s->ValueCache[j], 1 + 0.05 * counts[j] + 0.02) << j;
        EXPECT_DOUBLE_EQ(s->invertedData[j], 1 - 0.05 * counts[j] - 0.02) << j;
    }
    EXPECT_TRUE(s->EndDataInferred);

    // A range that ends now: its grid ends on now's mark, within 300 s.
    Series live(QStringLiteral("MotionLogic"));
    // The clock is read once, so the reading, the range and the mark below all refer to the same
    // moment.
    const double now = DateValue::Now().TotalSeconds();
    live.load({{now - 30, 1}});
    live->QueryStartDate = now - 3600;
    live->QueryEndDate = now;
    live->makeMotionReportSteps(now - 3600, now);
    DateValue mark(now);
    Globals::MostRecent5Minutes(mark);
    const auto& grid = live->adjustedDateCache;
    // The exact number of points depends on the time at which the test runs. An hour holds twelve
    // five-minute steps, so there are at least thirteen.
    ASSERT_GE(grid.size(), 13u);
    EXPECT_EQ(grid.front(), now - 3600);
    EXPECT_EQ(grid.back(), now);
    // The first and last entries are the range's own ends and need not lie on a five-minute mark,
    // so the loop skips them.
    for (size_t i = 1; i + 1 < grid.size(); ++i) {
        EXPECT_GT(grid[i], grid[i - 1]);
        EXPECT_EQ(std::fmod(grid[i] - mark.TotalSeconds(), 300), 0);
    }
    EXPECT_EQ(live->ValueCache.size(), grid.size() + 1);

    // Nine or more in one step stop at the cap; a reversed range fails.
    Series busy(QStringLiteral("MotionLogic"));
    // Twelve readings within twelve seconds all fall into slot 1. Uncapped they would give 1 + 12
    // * 0.05 + 0.02 = 1.62, but the level stops at 1.45. Eight readings would still fit, at 1.42.
    Points many;
    for (int i = 0; i < 12; ++i)
        many.emplace_back(at(11, 1) + i, 1);
    busy.load(many);
    busy->QueryStartDate = at(11, 0);
    busy->QueryEndDate = at(12, 0);
    busy->makeMotionReportSteps(at(11, 0), at(12, 0));
    EXPECT_DOUBLE_EQ(busy->ValueCache[1], 1.45);
    EXPECT_THROW(busy->makeMotionReportSteps(at(12, 0), at(11, 0)), OutOfBoundsException);
    EXPECT_THROW(busy->makeMotionReportSteps(std::nullopt, at(11, 0)), NilObjectException);
}

TEST(SeriesLanes, HVACStates)
{
    const double U = 1 + 0.45, B = 1 + -0.45, U2 = U + 0.2, B2 = B + -0.2;
    struct Case {
        double code;
        double value, inverted, hvac;
    };
    // Code 0 raises the inverted level, 1 the value and 2 the HVAC level, while the other two stay
    // low. Codes are matched exactly: 3, -1, 1.0000001 and NaN all take the wider pair, 1.65 and
    // 0.35, with the HVAC level low.
    const Case cases[] = {{0, B, U, B},    {1, U, B, B},           {2, B, B, U},     {3, U2, B2, B},
                          {-1, U2, B2, B}, {1.0000001, U2, B2, B}, {kNaN, U2, B2, B}};
    Series s(QStringLiteral("hvacPlot"));
    Points p;
    for (size_t i = 0; i < std::size(cases); ++i)
        p.emplace_back(at(10, int(i)), cases[i].code);
    s.load(p);
    s->makeHVACData();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(s->ValueCache[i], cases[i].value);
        EXPECT_EQ(s->invertedData[i], cases[i].inverted);
        EXPECT_EQ(s->HVACValue[i], cases[i].hvac);
    }
    struct Colour {
        qint64 opacity;
        quint32 red, blue, grey;
    };
    // Red and blue start from 0 instead of 25, so full opacity leaves their top byte at 00, and
    // opacity 20 gives 0.8 * 255 = 204, or 0xCC.
    for (const Colour& c :
         {Colour{100, 0x00FF4444, 0x004444FF, 0x19444444}, Colour{20, 0xCCFF4444, 0xCC4444FF, 0xE5444444}}) {
        s->setTransparency(c.opacity);
        EXPECT_EQ(quint32(s->laneFillColour(0xFF4444, 0)), c.red);
        EXPECT_EQ(quint32(s->laneFillColour(0x4444FF, 0)), c.blue);
        EXPECT_EQ(quint32(s->laneFillColour(0x444444, 25)), c.grey);
    }
}

TEST(SeriesLanes, PointSymbolsHideInferredEnds)
{
    struct Case {
        const char* type;
        int symbol;  // -1: no layer
    };
    // box and square share one symbol, and star ends up as the dot. None adds no layer.
    const Case cases[] = {
        {"None", -1},    {"dot", chart::Symbol::Dot}, {"circle", chart::Symbol::Circle}, {"box", 1}, {"square", 1},
        {"triangle", 3}, {"star", chart::Symbol::Dot}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Series s(QStringLiteral("smooth"), QString::fromLatin1(c.type));
        s.load({{at(10, 0), 5}});
        // The single point is both first and last, and DrawScatterChart is called directly, so the
        // flags are set by hand. They make the layer receive kNoValue in place of 5.
        s->StartDataInfered = s->EndDataInferred = true;
        auto chart = framedChart();
        // Kept to show that a series without symbols leaves myLayer as it was.
        chart::Layer* before = s->myLayer;
        s->DrawScatterChart(chart.get(), nullptr);
        auto* dots = dynamic_cast<chart::ScatterLayer*>(s->myLayer);
        if (c.symbol < 0) {
            EXPECT_EQ(s->myLayer, before);
            continue;
        }
        ASSERT_NE(dots, nullptr);
        EXPECT_EQ(dots->symbol(), c.symbol);
        EXPECT_EQ(dots->symbolSize(), int(9 * chart->scaleFactorOfChart()));
        EXPECT_EQ(dataOf(dots, 0), std::vector<double>{chart::kNoValue});
        // Hiding a point must not outlast the drawing: the cache has its 5 back.
        EXPECT_EQ(s->ValueCache[0], 5);
    }
}
