// Every gauge type against one day line graph.
//
// All twelve gauge types (the nine makers, the square meter in its four
// orientations), each with three zones, two series, a title and a legend,
// built and encoded as PNG at scale factor 2, against one day line graph
// of one series: its 86,400 one-second records read from a unit of the
// store (through the block cache, as a redraw reads them), drawn by the
// line graph renderer at scale factor 2 and encoded as PNG. Target: all the gauges
// together take less time than the one graph (ratio below 1). Both are
// measured in this run, interleaved, best of several rounds.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/ImageEncoding.h"
#include "tests/graphs/DayGraph.h"
#include "tests/graphs/GaugeTestSupport.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    benchrun::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    Baton::Acquire();
    const double gaugeScale = 2;  // "retina" on

    gaugetest::FakeGauge gauge;
    gauge.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Boiler"));
    gauge.zone(0, 30, 0x3366FF);
    gauge.zone(30, 70, 0x33CC33);
    gauge.zone(70, 100, 0xFF3333);
    gauge.add(42, 0x202020, QStringLiteral("Flow"));
    gauge.add(67, 0xCC6600, QStringLiteral("Return"));

    // One series of one-second records over 2024-03-01, drawn as Vemo draws
    // a line graph (series query through the block cache, layers, axes,
    // legend) and encoded as the redraw threads encode it.
    const DateValue day(2024, 3, 1, 0, 0, 0);
    benchunits::BenchFolder folder;
    std::vector<std::shared_ptr<cDatabase>> units{
        std::shared_ptr<cDatabase>(benchunits::makeUnit(1, daygraph::recordBytes(0, day, 1)).release())};
    units[0]->name = QString::fromUtf8(daygraph::kSpecs[0].name);
    GraphingModule graphModel;
    gaugetest::usePreferences(graphModel.state, true);
    cGraph graph(graphModel);
    daygraph::bindGraph(graph, units, day, false);

    auto drawGraph = [&]() -> qsizetype {
        const QImage picture = LineGraphRendering::drawLineGraph(graph, {}).picture;
        if (picture.isNull())
            return 0;
        BatonRelease released;
        return ImageEncoding::EncodePNG(picture).size();
    };
    auto drawGauges = [&] {
        qsizetype bytes = 0;
        for (const gaugetest::GaugeType& type : gaugetest::allGaugeTypes())
            bytes +=
                ImageEncoding::EncodePNG(GaugeMakers::makeGauge(gauge, type.kind, type.orientation, gaugeScale)).size();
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
    // Where the gauges' time goes: each type's best build-and-draw and best
    // encode, with its picture's size and bytes (not part of the verdict).
    std::printf("per gauge type (best of 10): draw ms, PNG ms, pixels, bytes\n");
    for (const gaugetest::GaugeType& type : gaugetest::allGaugeTypes()) {
        double bestDraw = 1e9, bestEncode = 1e9;
        QImage picture;
        qsizetype bytes = 0;
        for (int round = 0; round < 10; ++round) {
            auto a = std::chrono::steady_clock::now();
            picture = GaugeMakers::makeGauge(gauge, type.kind, type.orientation, gaugeScale);
            auto b = std::chrono::steady_clock::now();
            bytes = ImageEncoding::EncodePNG(picture).size();
            auto e = std::chrono::steady_clock::now();
            bestDraw = std::min(bestDraw, seconds(a, b));
            bestEncode = std::min(bestEncode, seconds(b, e));
        }
        std::printf("  %-16s %6.3f %6.3f  %4d x %-4d %7lld\n", type.name, bestDraw * 1e3, bestEncode * 1e3,
                    picture.width(), picture.height(), static_cast<long long>(bytes));
    }
    const double ratio = bestGauges / bestGraph;
    std::printf("day line graph (86,400 records read, drawn, PNG, factor 2): %.3f ms\n", bestGraph * 1e3);
    std::printf("all %zu gauge types (PNG, factor 2): %.3f ms\n", gaugetest::allGaugeTypes().size(), bestGauges * 1e3);
    std::printf("ratio %.2f (target < 1.00): %s\n", ratio, ratio < 1.0 ? "PASS" : "FAIL");
    return sink > 0 && ratio < 1.0 ? 0 : 1;
}
