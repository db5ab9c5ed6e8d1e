// Fast line mode draws the same line as the full polyline: per device
// column, the inked rows and the amount of ink must agree within a pixel.

#include "ChartTestSupport.h"
#include "chart/IndexSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>

using namespace chart;
using namespace charttest;

namespace {

// Per device column inside the plot area: how much of the column the line
// covers (in pixels, from how far each pixel moved from white towards the
// line's blue) and its first and last pixel covered at least half.
struct ColumnInk {
    double coverage = 0;
    int top = -1, bottom = -1;
};

std::vector<ColumnInk> columnInk(const QImage& img, const QRect& area)
{
    std::vector<ColumnInk> out;
    for (int x = area.left(); x <= area.right(); ++x) {
        ColumnInk ink;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const double cover = 1.0 - img.pixelColor(x, y).greenF();
            ink.coverage += cover;
            if (cover >= 0.5) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
        }
        out.push_back(ink);
    }
    return out;
}

}  // namespace

TEST(ChartFastLine, FastLineInksWhatTheFullLineInks)
{
    const int day = 86400;
    // A room temperature of one-second samples with sensor noise (the
    // picture's toothed band), a steep daily swing (its bold slopes), and
    // a gap.
    auto noisy = [](int i) {
        std::uint32_t h = std::uint32_t(i) * 2654435761u;
        h ^= h >> 15;
        return 50 + 30 * std::sin(i * 2 * M_PI / 86400) + 3 * double(h % 1000) / 1000.0;
    };
    auto steep = [](int i) { return 50 + 40 * std::sin(i * 12 * M_PI / 86400); };
    auto spiky = [](int i) {
        const double v = 50 + 8 * std::sin(i * 0.37) + (i % 3000 == 0 ? 25 : 0);
        return i > 40000 && i < 41000 ? kNoValue : v;
    };
    // Strict: each column's inked run ends within a pixel of the full
    // line's at the top and at the bottom, and its ink adds up to within
    // 1.5 pixels of it (the full stroke of points denser than the columns
    // lays its edges over each other and saturates its end pixels). Loose:
    // a one-sample spike or a step may stand in the neighbouring column in
    // one of them, so each column's run lies within its neighbours' in the
    // other, give or take two rows.
    const struct {
        const char* what;
        std::function<double(int)> value;
        bool step;
        double width;
        bool strict;
    } cases[] = {
        {"noisy day, 1 point pen", noisy, false, 1, true},
        {"steep swing, 1 point pen", steep, false, 1, true},
        {"steep swing, 2 point pen", steep, false, 2, true},
        {"spikes and a gap", spiky, false, 1, false},
        {"steps", steep, true, 1, false},
    };
    const std::vector<double> x = dayDates(day);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> y(static_cast<size_t>(day));
        for (int i = 0; i < day; ++i)
            y[size_t(i)] = c.value(i);
        QImage pictures[2];
        for (int fast = 0; fast < 2; ++fast) {
            auto chart = makeFramedChart(2);
            LineLayer* layer = c.step ? chart->addStepLineLayer(y, 0x0000FF) : chart->addLineLayer(y, 0x0000FF);
            layer->setXData(x);
            layer->setLineWidth(c.width);
            layer->setFastLineMode(fast == 1);
            pictures[fast] = chart->makeChartPicture();
        }
        // Inside the plot area's frame.
        const QRect plot(50 * 2 + 2, 35 * 2 + 2, 575 * 2 - 4, 170 * 2 - 4);
        const auto full = columnInk(pictures[0], plot), fast = columnInk(pictures[1], plot);
        auto withinNeighbours = [](const std::vector<ColumnInk>& ink, const std::vector<ColumnInk>& ref, size_t i) {
            if (ink[i].top < 0)
                return true;
            int top = INT_MAX, bottom = -1;
            for (size_t k = i >= 1 ? i - 1 : 0; k <= std::min(ref.size() - 1, i + 1); ++k) {
                if (ref[k].top < 0)
                    continue;
                top = std::min(top, ref[k].top);
                bottom = std::max(bottom, ref[k].bottom);
            }
            return bottom >= 0 && ink[i].top >= top - 2 && ink[i].bottom <= bottom + 2;
        };
        int worstEnd = 0, outside = 0;
        double worstInk = 0;
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(full[i].top < 0, fast[i].top < 0) << "column " << i;
            if (full[i].top < 0 || fast[i].top < 0)
                continue;
            worstEnd =
                std::max({worstEnd, std::abs(full[i].top - fast[i].top), std::abs(full[i].bottom - fast[i].bottom)});
            worstInk = std::max(worstInk, std::abs(full[i].coverage - fast[i].coverage));
            outside += !withinNeighbours(full, fast, i) || !withinNeighbours(fast, full, i);
        }
        EXPECT_EQ(outside, 0);
        if (c.strict) {
            EXPECT_LE(worstEnd, 1) << "rows apart at an end of a column's run";
            EXPECT_LE(worstInk, 1.5) << "pixels of ink apart in one column";
        }
    }
}

TEST(ChartFastLine, ShortSeriesKeepEveryPointAndDenseAreasFollowTheColumns)
{
    const int n = 1000;
    std::vector<double> x = dayDates(n), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = (i % 2) ? 10 : 90;
    auto c = makeFramedChart(2);
    LineLayer* layer = c->addLineLayer(y, 0x0000FF);
    layer->setXData(x);
    layer->setFastLineMode(true);
    const auto path = layer->devicePath(*c, 0);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].size(), size_t(n));
    std::vector<double> y2(2000, 50), x2 = dayDates(2000);
    LineLayer* dense = c->addLineLayer(y2, 0x0000FF);
    dense->setXData(x2);
    dense->setFastLineMode(true);
    EXPECT_LE(dense->devicePath(*c, 0)[0].size(), size_t(4 * 575 * 2 + 4));
}

TEST(ChartImageMap, OneAreaPerPointAndPixelWithFieldsFilled)
{
    auto c = makeFramedChart();
    const std::vector<double> x = dayDates(3);
    c->addLineLayer({10, 20, 30}, 0xFF0000)->setXData(x);
    const QString map = c->getHTMLImageMap(" ", " ", "x={x} value={value}", 0, 0);
    EXPECT_EQ(map.count("<area"), 3);
    EXPECT_TRUE(map.contains("value=20"));
    EXPECT_TRUE(map.contains(QStringLiteral("x=%1").arg(ChartText::plainNumber(x[1]))));
    EXPECT_TRUE(map.contains(QStringLiteral("coords=\"%1,").arg(c->getXCoor(x[0]) - 3)));
    // A dense series gives at most one area per x pixel.
    std::vector<double> y(50000, 5);
    c->addLineLayer(y, 0x00FF00)->setXData(dayDates(50000));
    EXPECT_LE(c->getHTMLImageMap(" ").count("<area"), 3 + 576);
}

// The map of a dense series is found column by column; it must hold the
// same areas as a walk over every point: the first point of each pixel
// column that has both coordinates, fields filled in the link, the query
// and the attributes.
TEST(ChartImageMap, DenseSeriesGiveTheAreasOfAWalkOverEveryPoint)
{
    struct Case {
        const char* what;
        bool reversedX;
        int gapEvery;  // every n-th value is missing (0: none)
        const char* url;
        const char* query;
    };
    const Case cases[] = {
        {"plain day", false, 0, " ", " "},
        {"missing values", false, 7, " ", " "},
        {"fields in the link and query", false, 0, "show?at={x}", "v={value}"},
        {"reversed time axis", true, 5, "{value}", " "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = makeFramedChart();
        const int n = 20000;
        const std::vector<double> x = dayDates(n);
        std::vector<double> y(size_t(n), 0);
        for (int i = 0; i < n; ++i)
            y[size_t(i)] = (k.gapEvery && i % k.gapEvery == 0) ? kNoValue : 50 + 40 * std::sin(i * 0.01);
        c->addLineLayer(y, 0x0000FF)->setXData(x);
        if (k.reversedX)
            c->xAxis()->setLinearScale(x.back(), x.front());
        const QString attrs = QStringLiteral("x={x} value={value}");
        const QString map = c->getHTMLImageMap(k.url, k.query, attrs, 2, -1);

        QString expected;
        long lastX = LONG_MIN;
        for (int i = 0; i < n; ++i) {
            const int px = c->getXCoor(x[size_t(i)]), py = c->getYCoor(y[size_t(i)]);
            if (px == kNoCoordinate || py == kNoCoordinate || px + 2 == lastX)
                continue;
            lastX = px + 2;
            auto fill = [&](QString t) {
                return t.replace("{x}", ChartText::plainNumber(x[size_t(i)]))
                    .replace("{value}", ChartText::plainNumber(y[size_t(i)]));
            };
            QString href = fill(k.url);
            const QString query = fill(k.query);
            if (!query.trimmed().isEmpty())
                href += (href.contains('?') ? "&" : "?") + query;
            expected += QStringLiteral("<area shape=\"rect\" coords=\"%1,%2,%3,%4\" href=\"%5\" %6>\n")
                            .arg(px + 2 - 3)
                            .arg(py - 1 - 3)
                            .arg(px + 2 + 3)
                            .arg(py - 1 + 3)
                            .arg(href.toHtmlEscaped(), fill(attrs));
        }
        EXPECT_GT(map.count("<area"), 500);
        EXPECT_EQ(map, expected);
    }
}

// Dense lines are sampled per column by search; the result must be the
// walk over every point's. A trailing date without a value (one more date
// than values, not a number) makes a layer's dates count as unordered, so
// the same line is sampled by the walk.
TEST(ChartLineSampling, SearchedColumnsMatchTheWalkOverEveryPoint)
{
    struct Case {
        const char* what;
        bool stepped;
        int gapEvery;     // every n-th value is missing (0: none)
        int repeatEvery;  // every n-th date repeats the one before (0: none)
        int points;
    };
    const Case cases[] = {
        {"dense line", false, 0, 0, 20000},     {"dense steps", true, 0, 0, 20000},
        {"missing values", false, 3, 0, 20000}, {"missing values in steps", true, 11, 0, 20000},
        {"repeated dates", false, 0, 4, 20000}, {"a few points per column", false, 5, 0, 3000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = makeFramedChart(2);
        std::vector<double> x = dayDates(k.points), y(size_t(k.points));
        for (int i = 0; i < k.points; ++i) {
            y[size_t(i)] = (k.gapEvery && i % k.gapEvery == 1) ? kNoValue : 50 + 40 * std::sin(i * 0.013);
            if (k.repeatEvery && i % k.repeatEvery == 1)
                x[size_t(i)] = x[size_t(i) - 1];
        }
        std::vector<double> unordered = x;
        unordered.push_back(std::nan(""));
        LineLayer* searched = k.stepped ? c->addStepLineLayer(y, 0x0000FF) : c->addLineLayer(y, 0x0000FF);
        searched->setXData(x);
        LineLayer* walked = k.stepped ? c->addStepLineLayer(y, 0x0000FF) : c->addLineLayer(y, 0x0000FF);
        walked->setXData(unordered);
        ASSERT_TRUE(searched->xAscending());
        ASSERT_FALSE(walked->xAscending());
        // From left of the plot to right of it, at the picture's columns.
        std::vector<double> a(1400), b(1400);
        searched->getLine(0)->sampleColumns(*c, 0, a);
        walked->getLine(0)->sampleColumns(*c, 0, b);
        int defined = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(std::isnan(a[i]), std::isnan(b[i])) << "column " << i;
            if (!std::isnan(a[i])) {
                ++defined;
                EXPECT_NEAR(a[i], b[i], 1e-9) << "column " << i;
            }
        }
        EXPECT_GT(defined, 1000);
    }
}

// A fast line whose dates ascend keeps, per column, the points the walk's
// decimator keeps, found by search; gaps break it in the same places.
TEST(ChartFastLine, ColumnSearchKeepsThePointsOfTheWalk)
{
    for (int gapEvery : {0, 997}) {
        SCOPED_TRACE(gapEvery);
        auto c = makeFramedChart(2);
        const int n = 86400;
        const std::vector<double> x = dayDates(n);
        std::vector<double> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::uint32_t h = std::uint32_t(i) * 2654435761u;
            h ^= h >> 15;
            y[size_t(i)] =
                (gapEvery && i % gapEvery == 5) ? kNoValue : 50 + 30 * std::sin(i * 1e-4) + double(h % 1000) / 100;
        }
        std::vector<double> unordered = x;
        unordered.push_back(std::nan(""));
        LineLayer* searched = c->addLineLayer(y, 0x0000FF);
        searched->setXData(x);
        searched->setFastLineMode(true);
        LineLayer* walked = c->addLineLayer(y, 0x0000FF);
        walked->setXData(unordered);
        walked->setFastLineMode(true);
        const auto a = searched->devicePath(*c, 0), b = walked->devicePath(*c, 0);
        ASSERT_EQ(a.size(), b.size());
        // Each missing value starts a new run.
        EXPECT_EQ(a.size(), size_t(1 + std::count(y.begin(), y.end(), kNoValue)));
        for (size_t r = 0; r < a.size(); ++r) {
            ASSERT_EQ(a[r].size(), b[r].size()) << "run " << r;
            for (size_t k = 0; k < a[r].size(); ++k) {
                EXPECT_NEAR(a[r][k].x(), b[r][k].x(), 1e-9);
                EXPECT_NEAR(a[r][k].y(), b[r][k].y(), 1e-9);
            }
        }
    }
}

// The map's text to the character, for a worked example: dates on whole
// and half seconds, values with and without decimals, an area pushed off
// the top, two layers, offsets.
TEST(ChartImageMap, WorkedExampleToTheCharacter)
{
    auto c = makeFramedChart();
    const double t0 = dayStart();
    c->addLineLayer({12.5, 50, 99.25, 0}, 0xFF0000)->setXData({t0, t0 + 3600.5, t0 + 43200, t0 + 86400});
    c->addLineLayer({1.0 / 3, 120}, 0x00FF00)->setXData({t0 + 600, t0 + 7200});
    const QString map = c->getHTMLImageMap("show?at={x}", "v={value}", "x={x} value={value}", 4, -2);
    const char* expected =
        "<area shape=\"rect\" coords=\"51,179,57,185\" href=\"show?at=63844848000&amp;v=12.5\" x=63844848000 "
        "value=12.5>\n"
        "<area shape=\"rect\" coords=\"75,115,81,121\" href=\"show?at=63844851601&amp;v=50\" x=63844851601 value=50>\n"
        "<area shape=\"rect\" coords=\"339,31,345,37\" href=\"show?at=63844891200&amp;v=99.25\" x=63844891200 "
        "value=99.25>\n"
        "<area shape=\"rect\" coords=\"626,200,632,206\" href=\"show?at=63844934400&amp;v=0\" x=63844934400 value=0>\n"
        "<area shape=\"rect\" coords=\"55,199,61,205\" href=\"show?at=63844848600&amp;v=0.3333333333\" x=63844848600 "
        "value=0.3333333333>\n"
        "<area shape=\"rect\" coords=\"99,-4,105,2\" href=\"show?at=63844855200&amp;v=120\" x=63844855200 value=120>\n";
    EXPECT_EQ(map.toStdString(), expected);
}

// Column searches start where the last column's size points: they must find
// the first index whatever the guess, also at the ends and past them.
TEST(IndexSearch, FindsTheFirstIndexReachedWhateverTheGuess)
{
    const int n = 1000;
    for (int answer : {0, 1, 2, 37, 500, 998, 999, 1000}) {
        for (int from : {0, 1, 36, 37, 400, 999, 1000}) {
            if (from > answer)
                continue;
            for (int guess : {0, 1, 2, 3, 38, 64, 999, 5000, INT_MAX}) {
                int tests = 0;
                const int found = chart::firstIndexNear(from, n, guess, [&](int i) {
                    ++tests;
                    EXPECT_GE(i, from);
                    EXPECT_LT(i, n);
                    return i >= answer;
                });
                EXPECT_EQ(found, answer) << "from " << from << " guess " << guess;
                // A guess that is right ends the search in two tests.
                if (guess > 1 && answer > from && guess - 1 == answer - from) {
                    EXPECT_LE(tests, 2);
                }
            }
        }
    }
}
