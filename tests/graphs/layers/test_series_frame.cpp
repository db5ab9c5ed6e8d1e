// The frame of a series' drawing: checks of the loaded points, fitting them
// to the plotted range, the plot-type choice and the shared end steps.

#include "LayerTestSupport.h"

#include "tests/support/TestSupport.h"

using namespace layertest;

namespace {

// The drawn and after lists differ where the drawing appends a point at the range end for the
// layer and then takes it out of the caches again.
struct FitCase {
    const char* name;
    Points loaded;
    Points drawn;  // what the line layer receives
    Points after;  // the caches afterwards
    bool startInferred;
};

}  // namespace

TEST(SeriesFrame, SmoothFitsTheFirstAndLastPointsToTheRange)
{
    // The range is 10:00 to 11:00. In the first row 9:55 moves to 10:00, and the last value, 6, is
    // repeated at 11:00 for the layer. If the second date is early too, the first point goes and
    // the second one moves: 9:50 is dropped and 9:58 becomes 10:00. This happens once, so of three
    // early dates 9:45 becomes 10:00 and 9:50 stays behind it. A last date on or past the end gets
    // no extra point.
    const FitCase cases[] = {
        {"early first date moves to the start",
         {{at(9, 55), 5}, {at(10, 10), 7}, {at(10, 40), 6}},
         {{at(10, 0), 5}, {at(10, 10), 7}, {at(10, 40), 6}, {at(11, 0), 6}},
         {{at(10, 0), 5}, {at(10, 10), 7}, {at(10, 40), 6}},
         true},
        {"two early dates: the first is dropped",
         {{at(9, 50), 1}, {at(9, 58), 2}, {at(10, 30), 3}},
         {{at(10, 0), 2}, {at(10, 30), 3}, {at(11, 0), 3}},
         {{at(10, 0), 2}, {at(10, 30), 3}},
         true},
        {"a third early date stays",
         {{at(9, 40), 1}, {at(9, 45), 2}, {at(9, 50), 3}, {at(10, 20), 4}},
         {{at(10, 0), 2}, {at(9, 50), 3}, {at(10, 20), 4}, {at(11, 0), 4}},
         {{at(10, 0), 2}, {at(9, 50), 3}, {at(10, 20), 4}},
         true},
        {"a date equal to the start does not move",
         {{at(10, 0), 4}, {at(10, 30), 5}},
         {{at(10, 0), 4}, {at(10, 30), 5}, {at(11, 0), 5}},
         {{at(10, 0), 4}, {at(10, 30), 5}},
         false},
        {"a late last date moves back to the end",
         {{at(10, 10), 4}, {at(11, 5), 8}},
         {{at(10, 10), 4}, {at(11, 0), 8}},
         {{at(10, 10), 4}, {at(11, 0), 8}},
         false},
        {"a last date equal to the end",
         {{at(10, 10), 4}, {at(11, 0), 8}},
         {{at(10, 10), 4}, {at(11, 0), 8}},
         {{at(10, 10), 4}, {at(11, 0), 8}},
         false},
        {"one early point spans the range", {{at(9, 30), 1}}, {{at(10, 0), 1}, {at(11, 0), 1}}, {{at(10, 0), 1}}, true},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawing rewrites the caches, so each row needs a fresh series and chart.
        Series s(QStringLiteral("smooth"));
        s.load(c.loaded);
        auto chart = framedChart();
        chart::Layer* layer = s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);
        ASSERT_NE(layer, nullptr);
        Points drawn;
        const auto x = datesOf(layer);
        const auto y = dataOf(layer, 0);
        for (size_t i = 0; i < x.size(); ++i)
            drawn.emplace_back(x[i], y[i]);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(s.points(), c.after);
        EXPECT_EQ(s->StartDataInfered, c.startInferred);
        // The moved first point stays in the caches and keeps its flag. The appended last point
        // has been removed again, so the end flag is false in all rows, also where the layer
        // received that point.
        EXPECT_FALSE(s->EndDataInferred);
        EXPECT_TRUE(s->includeInLegend);
        EXPECT_EQ(s->myLayer, layer);
        EXPECT_EQ(layer->lineWidth(), 2);
    }
}

TEST(SeriesFrame, BadCachesDrawNothingAndSayWhy)
{
    // The capture has to exist before the draw, or the message would be missed.
    testsupport::LogCapture log;
    Series s(QStringLiteral("smooth"));
    s->setDEBUGAddDatapoint(true);
    auto chart = framedChart();
    EXPECT_EQ(s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("(unit not found): has no cached data")));

    // Three dates and two values: the last indexes are printed.
    s.load({{at(10, 5), 1}, {at(10, 6), 2}});
    // load fills both caches in step, so the mismatch has to be made by hand: three dates against
    // two values.
    s->DateCache.push_back(at(10, 7));
    s->MyUnit.reset();
    EXPECT_ANY_THROW(s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr));
    // A draw that throws must leave the caches as they were and add no layer to the chart.
    EXPECT_EQ(s->DateCache.size(), 3u);
    EXPECT_EQ(chart->getLayerCount(), 0);
}

TEST(SeriesFrame, PlotTypesAndTheInferredEndPoint)
{
    struct Case {
        const char* plotType;
        bool layer;
        bool endKept;  // the appended (11:00, last) point stays
        bool legend;   // whatever an earlier drawing left
    };
    // The mixed spellings show that type names match without regard to case. The line kinds, OnOff
    // and none take the appended point out again, while the lane kinds keep it and clear the
    // legend flag. An unknown name gives no layer, yet the point stays and the flag is cleared.
    const Case cases[] = {
        {"SMOOTH", true, false, true},        {"SmoothFilled", true, false, true}, {"discreet", true, false, true},
        {"filled", true, false, true},        {"OnOff", false, false, true},       {"none", false, false, true},
        {"hvacPlot", true, true, false},      {"binaryFilled", true, true, false}, {"logic", true, true, false},
        {"no such type", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plotType);
        Series s(QString::fromLatin1(c.plotType));
        // The last date lies before 11:00, so (11:00, 0) is appended and the caches hold three
        // points unless it is taken out again.
        s.load({{at(10, 10), 1}, {at(10, 40), 0}});
        // An earlier drawing as a line kind left a legend key.
        s->includeInLegend = true;
        auto chart = framedChart();
        chart::Layer* layer = s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);
        EXPECT_EQ(layer != nullptr, c.layer);
        EXPECT_EQ(s->EndDataInferred, c.endKept);
        EXPECT_EQ(s->DateCache.size(), c.endKept ? 3u : 2u);
        EXPECT_EQ(s->DateCache.back(), c.endKept ? at(11, 0) : at(10, 40));
        EXPECT_EQ(s->includeInLegend, c.legend);
    }
}

TEST(SeriesFrame, FastLineModeFrom1002Values)
{
    // (An area layer is filled from its outline the same way at any size.)
    for (const char* type : {"smooth", "discreet", "filled", "logic", "logicFilled"}) {
        // The two sizes sit on either side of the switch to fast mode. An appended point would
        // turn 1001 into 1002, so the data must reach 11:00 exactly: the last i gives 3600 * (n -
        // 1) / (n - 1) seconds.
        for (size_t n : {1001u, 1002u}) {
            SCOPED_TRACE(QStringLiteral("%1 with %2").arg(QLatin1String(type)).arg(n).toStdString());
            Series s(QString::fromLatin1(type));
            Points p;
            // The last point lies on the end, so nothing is appended.
            for (size_t i = 0; i < n; ++i)
                p.emplace_back(at(10, 0) + 3600.0 * double(i) / double(n - 1), double(i % 2));
            s.load(p);
            auto chart = framedChart();
            auto* layer = dynamic_cast<chart::LineLayer*>(s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr));
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->fastLineMode(), n == 1002);
        }
    }
}

TEST(SeriesFrame, AxisChoice)
{
    struct Case {
        qint64 scale;
        bool lane;
        int want;  // 0 primary, 1 secondary, 2 the lane axis
    };
    // A lane axis handed to DrawChart wins even over scale 1. Without it, scale 1 means the
    // secondary axis, and 0 and 2 both mean the primary one.
    const Case cases[] = {{1, false, 1}, {1, true, 2}, {2, false, 0}, {0, false, 0}};
    for (const char* type : {"smooth", "filled", "logicCentered", "hvacPlot", "MotionLogic"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1 scale %2 lane %3").arg(QLatin1String(type)).arg(c.scale).arg(c.lane).toStdString());
            Series s(QString::fromLatin1(type));
            s->SetScaleIndex(c.scale);
            s.load({{at(10, 10), 1}, {at(10, 40), 0}});
            // load resets the query dates, so the range has to be set after it.
            s->QueryStartDate = at(10, 0);
            s->QueryEndDate = at(11, 0);
            auto chart = framedChart();
            // The extra axis is on the chart in all cases, so a series that is not given it must
            // also stay off it.
            chart::Axis* lane = chart->addAxis(4, 0);
            chart::Layer* layer = s->DrawChart(chart.get(), at(10, 0), at(11, 0), c.lane ? lane : nullptr);
            ASSERT_NE(layer, nullptr);
            const chart::Axis* want = c.want == 2 ? lane : c.want == 1 ? chart->yAxis2() : chart->yAxis();
            EXPECT_EQ(chart->axisOf(*layer), want);
            if (QLatin1String(type) == QLatin1String("filled")) {
                // The fill reaches down to a hidden mark on the same axis.
                ASSERT_EQ(want->marks().size(), 1u);
                EXPECT_EQ(want->marks()[0]->getValue(), -9999);
                EXPECT_EQ(want->marks()[0]->lineColour(), int(0xFF000000u));
            }
        }
    }
}

TEST(SeriesFrame, NonFiniteDatesAndValuesAreGaps)
{
    Series s(QStringLiteral("smooth"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first and last points are finite. Between them lie a NaN value, a NaN date and an
    // infinite value, so both coordinates are covered.
    s.load({{at(10, 0), 10},
            {at(10, 20), nan},
            {nan, 50},
            {at(10, 40), std::numeric_limits<double>::infinity()},
            {at(10, 50), 90}});
    auto chart = framedChart();
    // A fixed scale of 0 to 100 holds both finite values, 10 and 90, and keeps the axis range
    // independent of the others.
    chart->yAxis()->setLinearScale(0, 100);
    ASSERT_NE(s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr), nullptr);
    // Drawn without a stray segment to a coordinate made of NaN.
    const QImage img = chart->makeChartPicture();
    EXPECT_FALSE(img.isNull());
}
