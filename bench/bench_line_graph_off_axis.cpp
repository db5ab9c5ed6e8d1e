// A line graph whose values lie far outside its fixed value axis.
//
// A 12-hour graph with its axis fixed at 0 .. 100 and one unit whose value
// alternates between 0 and X every minute (720 records), drawn from the
// store to a picture at scale factor 2 the way a redraw thread draws it,
// once for each plot type that draws the values as they are (a line, steps,
// filled steps, an area, point symbols alone; the lines carry no symbols). Every picture is timed for X from
// inside the axis (100) to 1e299 (the largest value the chart plots),
// 1e308 (beyond: no value), infinity and NaN; judged: X = 1e9 against
// X = 100, per plot type, best of several interleaved rounds, target ratio
// <= 1.5. A value far off the axis must cost what one at its edge costs.
//
// `--one PLOTTYPE X` draws one picture and prints its time (for timing an
// old build under a time limit).

#include "BenchRun.h"
#include "BenchUnits.h"
#include "chart/XYChart.h"
#include "core/CXML.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"

#include <QGuiApplication>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr double kTarget = 1.5;
constexpr int kMinutes = 12 * 60;
constexpr double kInside = 100;
constexpr double kJudged = 1e9;
const DateValue kStart(2024, 3, 1, 6, 0, 0);

const char* const kPlotTypes[] = {"smooth", "discreet", "filled", "SmoothFilled", "none"};

struct Far {
    const char* label;
    double value;
};
const Far kValues[] = {
    {"100 (inside)", kInside},
    {"1e3", 1e3},
    {"1e4", 1e4},
    {"1e5", 1e5},
    {"1e9", kJudged},
    {"1e299", 1e299},
    {"-1e299", -1e299},
    {"1e308", 1e308},
    {"inf", std::numeric_limits<double>::infinity()},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
};

// 12 hours of records a minute apart, 0 and `far` in turn.
QByteArray records(double far)
{
    QByteArray bytes(qsizetype(kMinutes) * 16, '\0');
    for (int i = 0; i < kMinutes; ++i) {
        qToBigEndian(kStart.TotalSeconds() + 60.0 * i, bytes.data() + qsizetype(i) * 16);
        qToBigEndian(i % 2 ? far : 0.0, bytes.data() + qsizetype(i) * 16 + 8);
    }
    return bytes;
}

// The graph of one unit, axis 0 .. 100, plot type `plotType`.
struct OffAxisGraph {
    GraphingModule graphModel;
    std::shared_ptr<cDatabase> unit;
    std::shared_ptr<cGraph> graph = std::make_shared<cGraph>(graphModel);

    OffAxisGraph(double id, double far, const char* plotType)
    {
        using namespace GraphSettingsKeys;
        graphModel.state.PrefRoot = std::make_shared<CXML>();
        graphModel.state.PrefRoot->SetBooleanValue(kPrefRetina, true);
        unit = std::shared_ptr<cDatabase>(benchunits::makeUnit(id, records(far)).release());
        graph->MyXML = std::make_shared<CXML>();
        graph->MyXML->Name = kGraphNode;
        CXML& xml = *graph->MyXML;
        graph->Name = QStringLiteral("Off axis");
        xml.SetStringValue(kName, graph->Name);
        xml.SetStringValue(kReportType, kHistorical);
        xml.SetDate(kStartDate, kStart);
        xml.SetDate(kEndDate, DateValue(kStart.TotalSeconds() + kMinutes * 60 - 1));
        graph->SetAutoscale(false, 0);
        graph->SetYAxisStart(0, 0);
        graph->SetYAxisEnd(100, 0);
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(unit);
        xml.InsertContainer(series->MyXML);
        series->SetPlotType(QString::fromLatin1(plotType));
        // The symbols-only plot type draws boxes; the others draw none.
        if (std::string(plotType) == "none")
            series->SetPointType(QStringLiteral("box"));
        series->SetColor(0xD03030);
        series->SetDisplayName(QStringLiteral("Sensor"));
        graph->MyQueries.push_back(series);
    }

    // Seconds for one picture; negative when it could not be drawn.
    double draw()
    {
        const auto t0 = Clock::now();
        const QImage picture = LineGraphRendering::drawLineGraph(*graph, {}).picture;
        const auto t1 = Clock::now();
        return picture.isNull() ? -1 : std::chrono::duration<double>(t1 - t0).count();
    }
};

int one(const char* plotType, double far)
{
    OffAxisGraph g(900, far, plotType);
    const double t = g.draw();
    std::printf("%s, X = %g: %.3f s\n", plotType, far, t);
    return t < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Allocator::KeepFreedMemoryForReuse();
    benchrun::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    Baton::Acquire();
    benchunits::BenchFolder folder;
    if (argc == 4 && std::string(argv[1]) == "--one")
        return one(argv[2], std::strtod(argv[3], nullptr));

    std::printf("12-hour graph, axis fixed at 0 .. 100, a unit alternating 0 and X every minute, scale 2;\n"
                "best of %d rounds per picture (ms):\n\n",
                kRounds);
    std::printf("%-14s", "X");
    for (const char* type : kPlotTypes)
        std::printf("%14s", type);
    std::printf("\n");

    // Each plot type's graphs, drawn once untimed (fonts, caches), then in
    // interleaved rounds.
    constexpr size_t kTypes = std::size(kPlotTypes), kFar = std::size(kValues);
    std::vector<std::unique_ptr<OffAxisGraph>> graphs;
    double id = 900;
    for (const Far& far : kValues)
        for (const char* type : kPlotTypes)
            graphs.push_back(std::make_unique<OffAxisGraph>(id++, far.value, type));
    for (auto& g : graphs) {
        if (g->draw() < 0) {
            std::printf("a graph could not be drawn: FAIL\n");
            return 1;
        }
    }
    std::vector<double> best(graphs.size(), 1e18);
    for (int r = 0; r < kRounds; ++r)
        for (size_t k = 0; k < graphs.size(); ++k)
            best[k] = std::min(best[k], graphs[k]->draw());
    size_t insideRow = 0, judgedRow = 0;
    for (size_t f = 0; f < kFar; ++f) {
        if (kValues[f].value == kInside)
            insideRow = f;
        if (kValues[f].value == kJudged)
            judgedRow = f;
        std::printf("%-14s", kValues[f].label);
        for (size_t t = 0; t < kTypes; ++t)
            std::printf("%14.1f", best[f * kTypes + t] * 1e3);
        std::printf("\n");
    }
    std::printf("\n");
    bool pass = true;
    for (size_t t = 0; t < kTypes; ++t) {
        const double ratio = best[judgedRow * kTypes + t] / best[insideRow * kTypes + t];
        const std::string what = std::string(kPlotTypes[t]) + ": X = 1e9 against X = 100";
        pass &= benchrun::report(what.c_str(), ratio, ratio <= kTarget, "<= 1.5");
    }
    return pass ? 0 : 1;
}
