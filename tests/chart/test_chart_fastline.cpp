// Fast line mode draws the same line as the full polyline: per device
// column, the inked rows must agree.

#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

using namespace chart;
using namespace charttest;

namespace {

// Top and bottom inked row of each device column inside the plot area
// (-1 where the column has no ink of the line's colour).
std::vector<std::pair<int, int>> inkExtent(const QImage& img, const QRect& area) {
    std::vector<std::pair<int, int>> out;
    for (int x = area.left(); x <= area.right(); ++x) {
        int top = -1, bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 100 && c.green() < 100) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        out.push_back({top, bottom});
    }
    return out;
}

QImage render(const std::vector<double>& x, const std::vector<double>& y, bool fast, bool step) {
    auto c = makeFramedChart();
    LineLayer* layer = step ? c->addStepLineLayer(y, 0x0000FF) : c->addLineLayer(y, 0x0000FF);
    layer->setXData(x);
    layer->setLineWidth(2);
    layer->setFastLineMode(fast);
    return c->makeChartPicture();
}

} // namespace

TEST(ChartFastLine, DecimatedLineMatchesTheFullLine) {
    ScaleGuard sg(2);
    // Dense enough for many points per device column; the full polyline
    // is slow to stroke, so not a whole day of seconds.
    const int n = 30000;
    std::vector<double> x = dayDates(n), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A daily swing with noise and a few spikes.
        y[size_t(i)] = 50 + 30 * std::sin(i * 2 * M_PI / n) + 8 * std::sin(i * 0.37) + (i % 3000 == 0 ? 25 : 0);
        if (i > 14000 && i < 14400)
            y[size_t(i)] = kNoValue;
    }
    for (bool step : {false, true}) {
        const QImage full = render(x, y, false, step);
        const QImage fast = render(x, y, true, step);
        const QRect plot(50 * 2, 35 * 2, 575 * 2, 170 * 2);
        const auto a = inkExtent(full, plot), b = inkExtent(fast, plot);
        // Each column's ink must lie within the other rendering's ink over
        // the pen's reach (two device columns either side, two rows of
        // slack): a one-sample spike may stand a column wider in one of them.
        auto within = [](const std::vector<std::pair<int, int>>& ink, const std::vector<std::pair<int, int>>& ref, size_t i) {
            if (ink[i].first < 0)
                return true;
            int top = INT_MAX, bottom = -1;
            for (size_t k = i >= 2 ? i - 2 : 0; k <= std::min(ref.size() - 1, i + 2); ++k) {
                if (ref[k].first < 0)
                    continue;
                top = std::min(top, ref[k].first);
                bottom = std::max(bottom, ref[k].second);
            }
            return bottom >= 0 && ink[i].first >= top - 2 && ink[i].second <= bottom + 2;
        };
        int bad = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!within(a, b, i) || !within(b, a, i))
                ++bad;
        }
        EXPECT_EQ(bad, 0) << (step ? "step" : "line");
        // And the two agree column by column almost everywhere.
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if ((a[i].first < 0) != (b[i].first < 0) || std::abs(a[i].first - b[i].first) > 2 ||
                std::abs(a[i].second - b[i].second) > 2)
                ++differ;
        }
        EXPECT_LE(differ, int(a.size()) / 50) << (step ? "step" : "line");
    }
}
TEST(ChartFastLine, ShortSeriesKeepEveryPointAndDenseAreasFollowTheColumns) {
    ScaleGuard sg(2);
    const int n = 1000;
    std::vector<double> x = dayDates(n), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = (i % 2) ? 10 : 90;
    auto c = makeFramedChart();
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
    EXPECT_LE(dense->devicePath(*c, 0)[0].size(), size_t(2 * 575 * 2 + 4));
}

TEST(ChartImageMap, OneAreaPerPointAndPixelWithFieldsFilled) {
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
