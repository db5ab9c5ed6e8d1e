// Fast line mode against the pixel-bound floor.
//
// Eight line layers of 86,400 points each (one point a second for a day) at
// scale factor 2 on a 624 x 200 plot, laid out and rendered in fast line
// mode, against drawing eight already-decimated polylines of 1,248 points
// (one per device column) with the same pen on an image of the same size.
// Target: the chart costs at most 3 times the floor. Both are measured in
// this run, interleaved, best of several rounds.
//
// The floor strokes each polyline in runs of four segments: that is the
// quickest way QPainter strokes a long antialiased polyline (one call for
// the whole line is several times slower here, which would flatter the
// ratio).

#include "BenchRun.h"
#include "chart/LineLayer.h"
#include "chart/XYChart.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLayers = 8;
constexpr int kPoints = 86400;
constexpr int kPlotW = 624, kPlotH = 200;
constexpr int kChartW = kPlotW + 50, kChartH = kPlotH + 70;
constexpr double kScale = 2;
constexpr int kColours[kLayers] = {0x3366CC, 0xCC3333, 0x33AA33, 0xAA33AA, 0xCC9933, 0x3399AA, 0x666666, 0x996633};

double series(int layer, int i)
{
    return 50 + 30 * std::sin(i * 2 * M_PI / kPoints + layer) + 6 * std::sin(i * 0.05 * (layer + 1)) + layer;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);

    const double t0 = chart::chartTime(2024, 3, 1);
    std::vector<double> x(kPoints);
    for (int i = 0; i < kPoints; ++i)
        x[size_t(i)] = t0 + i;
    chart::XYChart c(kChartW, kChartH, chart::Color::Background, chart::Color::Transparent, 0, kScale);
    c.setBackground(0xFFFFFF);
    c.setPlotArea(25, 35, kPlotW, kPlotH, 0xFFFFFF, -1, 0x121212, chart::Color::Transparent, chart::Color::Transparent);
    c.setClipping(0);
    c.xAxis()->setLabelFormat("{value|h:nna}");
    for (int l = 0; l < kLayers; ++l) {
        std::vector<double> y(kPoints);
        for (int i = 0; i < kPoints; ++i)
            y[size_t(i)] = series(l, i);
        chart::LineLayer* layer = c.addLineLayer(y, kColours[l]);
        layer->setXData(x);
        layer->setLineWidth(2);
        layer->setFastLineMode(true);
    }

    // The floor: one point per device column, already on the image's scale.
    const int columns = int(kPlotW * kScale);  // 1,248
    std::vector<std::vector<QPointF>> polylines(kLayers);
    for (int l = 0; l < kLayers; ++l) {
        for (int col = 0; col < columns; ++col) {
            const int i = int(double(col) * (kPoints - 1) / (columns - 1));
            const double v = series(l, i);
            polylines[size_t(l)].push_back(
                QPointF((25 + col / kScale) * kScale, (35 + kPlotH * (1 - v / 100)) * kScale));
        }
    }
    auto drawFloor = [&] {
        QImage img(int(kChartW * kScale), int(kChartH * kScale), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int l = 0; l < kLayers; ++l) {
            p.setPen(QPen(chart::toQColor(kColours[l]), 2 * kScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const auto& pl = polylines[size_t(l)];
            for (size_t k = 0; k + 1 < pl.size(); k += 4)
                p.drawPolyline(pl.data() + k, int(std::min<size_t>(5, pl.size() - k)));
        }
        p.end();
        return img.width();
    };
    auto drawChart = [&] {
        c.touch();  // lay out again each round: autoscaling reads every point
        return c.makeChartPicture().width();
    };

    drawFloor();
    drawChart();
    double bestFloor = 1e9, bestChart = 1e9;
    long sink = 0;
    for (int round = 0; round < 15; ++round) {
        auto a = std::chrono::steady_clock::now();
        sink += drawFloor();
        auto b = std::chrono::steady_clock::now();
        sink += drawChart();
        auto e = std::chrono::steady_clock::now();
        bestFloor = std::min(bestFloor, seconds(a, b));
        bestChart = std::min(bestChart, seconds(b, e));
    }
    const double ratio = bestChart / bestFloor;
    std::printf("floor (8 x 1,248-point polylines): %.3f ms\n", bestFloor * 1e3);
    std::printf("chart (8 x 86,400 points, fast line mode): %.3f ms\n", bestChart * 1e3);
    std::printf("ratio %.2f (target <= 3.00): %s\n", ratio, ratio <= 3.0 ? "PASS" : "FAIL");
    return sink > 0 && ratio <= 3.0 ? 0 : 1;
}
