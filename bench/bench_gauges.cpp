// Every gauge type against one day line graph.
//
// All twelve gauge types (the nine makers, the square meter in its four
// orientations), each with three zones, two series, a title and a legend,
// built and encoded as PNG at scale factor 2, against one day line graph
// of one series: its 86,400 one-second records read from a unit of the
// store (through the block cache, as a redraw reads them), drawn as the
// day chart at scale factor 2 and encoded as PNG. Target: all the gauges
// together take less time than the one graph (ratio below 1). Both are
// measured in this run, interleaved, best of several rounds.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "DayChart.h"
#include "platform/Baton.h"
#include "store/cCacheStream.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "platform/ImageEncoding.h"
#include "tests/graphs/GaugeTestSupport.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchrun::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    gaugetest::usePreferences(true);
    chart::setScaleFactor(2);

    gaugetest::FakeGauge gauge;
    gauge.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Boiler"));
    gauge.zone(0, 30, 0x3366FF);
    gauge.zone(30, 70, 0x33CC33);
    gauge.zone(70, 100, 0xFF3333);
    gauge.add(42, 0x202020, QStringLiteral("Flow"));
    gauge.add(67, 0xCC6600, QStringLiteral("Return"));

    // The day starts at 2024-03-01 00:00 in the store's seconds since 1904.
    const double dayStart = 1709251200.0 + 2082844800.0;
    benchunits::BenchFolder folder;
    std::unique_ptr<cDatabase> unit =
        benchunits::makeUnit(1, benchunits::makeRecords(daychart::kPoints, dayStart, 1));

    auto drawGraph = [&]() -> qsizetype {
        std::vector<double> x, y;
        x.reserve(daychart::kPoints);
        y.reserve(daychart::kPoints);
        std::unique_ptr<cCacheStream> s = unit->getCacheForReading(dayStart);
        if (!s)
            return 0;
        while (!s->Eof()) {
            x.push_back(s->ReadDouble() + chart::kChartTimeOffset1904);
            y.push_back(s->ReadDouble());
            YieldToNextThread();
        }
        s->close();
        auto c = daychart::make(x, y, 2);
        return ImageEncoding::EncodePNG(c->makeChartPicture()).size();
    };
    auto drawGauges = [&] {
        qsizetype bytes = 0;
        for (const gaugetest::GaugeType& type : gaugetest::allGaugeTypes())
            bytes += ImageEncoding::EncodePNG(GaugeMakers::makeGauge(gauge, type.kind, type.orientation)).size();
        return bytes;
    };

    drawGraph();
    drawGauges();
    double bestGraph = 1e9, bestGauges = 1e9;
    long long sink = 0;
    for (int round = 0; round < 10; ++round) {
        auto a = std::chrono::steady_clock::now();
        sink += drawGraph();
        auto b = std::chrono::steady_clock::now();
        sink += drawGauges();
        auto e = std::chrono::steady_clock::now();
        bestGraph = std::min(bestGraph, seconds(a, b));
        bestGauges = std::min(bestGauges, seconds(b, e));
    }
    const double ratio = bestGauges / bestGraph;
    std::printf("day line graph (86,400 records read, drawn, PNG, factor 2): %.3f ms\n", bestGraph * 1e3);
    std::printf("all %zu gauge types (PNG, factor 2): %.3f ms\n", gaugetest::allGaugeTypes().size(), bestGauges * 1e3);
    std::printf("ratio %.2f (target < 1.00): %s\n", ratio, ratio < 1.0 ? "PASS" : "FAIL");
    return sink > 0 && ratio < 1.0 ? 0 : 1;
}
