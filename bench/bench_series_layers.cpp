// Building the chart layers of 8 series of a day of 1-second points
// (86,400 each) against copying the same dates and values into the chart's
// arrays. The series use the plot types that keep one value array per layer
// (smooth, discreet, filled, SmoothFilled, logic, MotionLine), so the layers
// copy what the baseline copies and the difference is the frame's work and
// the in-place reshaping. Best of several rounds each, in one run.
// Target: at most 1.5 times the copy.

#include "chart/LineLayer.h"
#include "chart/StepLineLayer.h"
#include "chart/XYChart.h"
#include "core/CXML.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Allocator.h"
#include "platform/Clocks.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr int kPoints = 86400;
constexpr int kRounds = 15;
constexpr double kTarget = 1.5;
const char* const kPlotTypes[8] = {"smooth", "discreet",   "filled", "SmoothFilled",
                                   "logic",  "MotionLine", "smooth", "logic"};

std::unique_ptr<chart::XYChart> makeChart()
{
    auto c = std::make_unique<chart::XYChart>(674, 235);
    c->setPlotArea(50, 35, 575, 170);
    return c;
}

[[gnu::noinline]] double copyRound(const std::vector<double>& dates, const std::vector<double>& values)
{
    auto chart = makeChart();
    const double started = Clocks::Microseconds();
    for (int s = 0; s < 8; ++s) {
        chart::StepLineLayer* layer = chart->addStepLineLayer(std::span<const double>(values), 0xFF0000, QString());
        layer->setXData(std::span<const double>(dates), chart::kChartTimeOffset1904);
    }
    return Clocks::Microseconds() - started;
}

[[gnu::noinline]] double layersRound(std::vector<std::shared_ptr<cSavedQuery>>& series,
                                     const std::vector<double>& dates, const std::vector<double>& values)
{
    for (auto& q : series) {
        q->DateCache.assign(dates.begin(), dates.end());
        q->ValueCache.assign(values.begin(), values.end());
    }
    auto chart = makeChart();
    const double started = Clocks::Microseconds();
    for (auto& q : series)
        q->DrawChart(chart.get(), dates.front(), dates.back(), nullptr);
    return Clocks::Microseconds() - started;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double day = 3791836800.0;  // a day in store seconds
    std::vector<double> dates(kPoints), values(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        dates[size_t(i)] = day + i;
        values[size_t(i)] = (i / 600) % 2 ? 21.5 + (i % 7) : 0;
    }
    std::vector<std::shared_ptr<cSavedQuery>> series;
    for (const char* type : kPlotTypes) {
        auto q = std::make_shared<cSavedQuery>();
        q->MyXML = std::make_shared<CXML>();
        q->MyXML->Name = QStringLiteral("SavedQuery");
        q->MyXML->SetStringValue(QStringLiteral("color"), QStringLiteral("200, 40, 40"));
        q->SetPlotType(QString::fromLatin1(type));
        series.push_back(q);
    }
    double bestCopy = 1e300, bestLayers = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        bestCopy = std::min(bestCopy, copyRound(dates, values));
        bestLayers = std::min(bestLayers, layersRound(series, dates, values));
    }
    const double ratio = bestLayers / bestCopy;
    const bool ok = ratio <= kTarget;
    std::printf("copy of 8 x %d dates and values into the chart: %.1f us\n", kPoints, bestCopy);
    std::printf("DrawChart of 8 series (%d points each): %.1f us\n", kPoints, bestLayers);
    std::printf("ratio %.2f (target <= %.2f): %s\n", ratio, kTarget, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
