// The graph window's mouse-over readout against drawing the window's
// picture: a window showing the day graph (8 series of 86,400 one-second
// records each, tests/graphs/DayGraph.h) drawn by the line graph renderer at
// scale factor 2 with its point data, the mouse over the middle of the plot
// area where all 8 series have a point. The readout's own cost (a paint with
// the readout less a paint of the picture alone) must stay at or below half
// the cost of drawing that picture: the readout is drawn over the finished
// picture at every mouse move, so it must stay far cheaper than drawing the
// graph again. Then 100 mouse moves sent between two paints must cost one
// paint: they only ask for a repaint.

#include "BenchUnits.h"
#include "chart/XYChart.h"
#include "core/LogPrompts.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/Baton.h"
#include "tests/graphs/DayGraph.h"
#include "tests/support/MouseMoves.h"
#include "tests/support/TestSupport.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kPaintsPerRound = 40;
constexpr int kDrawRounds = 5;
constexpr double kTarget = 0.5;
constexpr double kUnitIdBase = 800;
const DateValue kDay(2024, 3, 1, 0, 0, 0);

double bestSeconds(int rounds, int perRound, const std::function<void()>& work)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / perRound);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Baton::Acquire();
    benchunits::BenchFolder folder;

    std::vector<std::shared_ptr<cDatabase>> units;
    for (int k = 0; k < daygraph::kSeries; ++k) {
        std::shared_ptr<cDatabase> unit = benchunits::makeUnit(kUnitIdBase + k, daygraph::recordBytes(k, kDay, 1));
        unit->name = QString::fromUtf8(daygraph::kSpecs[k].name);
        units.push_back(unit);
    }
    GraphingModule graphModel;
    graphModel.state.PrefRoot = std::make_shared<CXML>();
    graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), true);
    auto graph = std::make_shared<cGraph>(graphModel);
    daygraph::bindGraph(*graph, units, kDay, true);

    // Drawing the picture (with its point data), as a redraw thread does.
    QImage picture;
    const double drawing =
        bestSeconds(kDrawRounds, 1, [&] { picture = LineGraphRendering::drawLineGraph(*graph, {}).picture; });
    if (picture.isNull() || !graph->layerPointData || graph->layerPointData->theData.empty()) {
        std::printf("the day graph could not be drawn with its point data: FAIL\n");
        return 1;
    }
    graph->LastImage = picture;
    const cLayerPointData& data = *graph->layerPointData;

    MenuBar1 bar;
    // The readout asks nothing.
    LogPrompts prompts;
    auto* window = new GraphWindow(bar, prompts);
    window->Setup(*graph);
    window->SetImage(picture);
    GraphCanvas* canvas = window->graphCanvas();
    QCoreApplication::processEvents();

    // Painting as the window does, onto a backing store of the window's size.
    QImage store(window->contentSize(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&store);
        window->graphCanvas_Paint(painter);
    };

    testsupport::moveMouse(canvas, QPoint(int(data.plotAreaLeft) - 10, int(data.plotAreaBottom) + 10));
    const double pictureOnly = bestSeconds(kRounds, kPaintsPerRound, paint);
    const QImage withoutReadout = store.copy();
    const QPoint middle(int(data.plotAreaLeft + data.plotAreaRight) / 2,
                        int(data.plotAreaTop + data.plotAreaBottom) / 2);
    testsupport::moveMouse(canvas, middle);
    const double withReadout = bestSeconds(kRounds, kPaintsPerRound, paint);
    if (store == withoutReadout) {
        std::printf("no readout was drawn at (%d, %d): FAIL\n", middle.x(), middle.y());
        delete window;
        return 1;
    }
    if (!qEnvironmentVariableIsEmpty("VEMO_SAMPLES"))
        store.save(QDir(qEnvironmentVariable("VEMO_SAMPLES")).filePath(QStringLiteral("bench_graph_readout.png")));
    const double readout = std::max(0.0, withReadout - pictureOnly);
    const double ratio = readout / drawing;
    std::printf("day graph, %d series of %d records, picture %d x %d (scale %g):\n", daygraph::kSeries,
                daygraph::kDaySeconds, picture.width(), picture.height(), picture.devicePixelRatio());
    std::printf("drawing the picture:        %9.3f ms\n", drawing * 1e3);
    std::printf("painting the picture alone: %9.3f ms\n", pictureOnly * 1e3);
    std::printf("painting it with readout:   %9.3f ms\n", withReadout * 1e3);
    std::printf("readout / drawing:  %.4f (target <= %.2f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");

    // 100 moves between two paints: one paint.
    int paints = 0;
    auto original = canvas->onPaint;
    canvas->onPaint = [&](QPainter& painter) {
        ++paints;
        original(painter);
    };
    window->show();
    QCoreApplication::processEvents();
    paints = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        testsupport::moveMouse(canvas, QPoint(middle.x() - 50 + i, middle.y()));
    QCoreApplication::processEvents();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double movesRatio = took.count() / withReadout;
    std::printf("100 moves then events: %d paint(s), %.3f ms = %.2f paints: %s\n", paints, took.count() * 1e3,
                movesRatio, paints == 1 ? "PASS" : "FAIL");

    delete window;
    return (ratio <= kTarget && paints == 1) ? 0 : 1;
}
