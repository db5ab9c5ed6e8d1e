// A change in the graph editor until its new preview is on the screen,
// against the drawing of that preview alone.
//
// The day graph of tests/graphs/DayGraph.h (8 series; one-minute records,
// and again one-second records) is open in the graph editor with the three
// redraw threads running, as in the program. Timed, best of several
// interleaved rounds:
//   - the render alone: the line graph renderer drawing the graph (series
//     queries, layers, point data, rasterising), on the main thread;
//   - a change: the primary axis' autoscale box is clicked, which writes
//     the setting, asks for a new preview and saves the preferences file;
//     a redraw thread draws the graph and hands the picture to the main
//     thread, and the editor's canvas paints it (its frame, the scaled
//     picture, the readout). The clock stops when that paint ends.
// Target: the change takes at most 1.5 times the render alone.

#include "BenchGraphModel.h"
#include "BenchUnits.h"
#include "chart/XYChart.h"
#include "core/LogPrompts.h"
#include "core/Preferences.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/cRedrawThread.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "platform/Services.h"
#include "platform/cApplication.h"
#include "platform/cSemaphore.h"
#include "tests/graphs/DayGraph.h"
#include "tests/support/TestSupport.h"
#include "ui/common/Graphics.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/MenuBar1.h"

#include <QCheckBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
constexpr double kTarget = 1.5;
const DateValue kDay(2024, 3, 1, 0, 0, 0);

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One graph of records every `step` seconds, open in its editor; true when
// the change met the target.
bool measure(GraphingModule& model, int step, double unitIdBase)
{
    const auto units = benchgraphs::dayUnits(unitIdBase, kDay, step);
    GraphRef graph = benchgraphs::savedGraph(model, unitIdBase);
    daygraph::bindGraph(*graph, units, kDay, true);
    graph->ShowEditWindow();
    auto* editor = dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow);
    if (!editor) {
        std::printf("the graph editor did not open\n");
        return false;
    }
    cGraphDisplayCanvas* canvas = editor->Canvas1();
    // The end of the canvas's paint of a picture it had not shown before.
    std::optional<Clock::time_point> shown;
    qint64 shownKey = canvas->MyPicture().cacheKey();
    const auto readout = canvas->paint;
    canvas->paint = [&](ui::Graphics& g) {
        readout(g);
        if (canvas->MyPicture().cacheKey() != shownKey) {
            shownKey = canvas->MyPicture().cacheKey();
            shown = Clock::now();
        }
    };
    auto change = [&]() -> double {
        shown.reset();
        const auto start = Clock::now();
        editor->AutoscaleCheckbox()->click();
        if (!testsupport::waitUntil([&] { return shown.has_value(); }, 60000))
            return -1;
        return seconds(start, *shown);
    };
    // Untimed: the first preview, the block cache, the fonts.
    if (change() < 0) {
        std::printf("no preview arrived\n");
        return false;
    }
    double bestRender = 1e300, bestChange = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = Clock::now();
        if (LineGraphRendering::drawLineGraph(*graph, {}).picture.isNull()) {
            std::printf("the graph could not be drawn\n");
            return false;
        }
        bestRender = std::min(bestRender, seconds(start, Clock::now()));
        const double c = change();
        if (c < 0) {
            std::printf("no preview arrived\n");
            return false;
        }
        bestChange = std::min(bestChange, c);
    }
    const double ratio = bestChange / bestRender;
    std::printf("day graph of %d series, a record every %d s (%d each), preview %d x %d:\n", daygraph::kSeries, step,
                daygraph::kDaySeconds / step, canvas->MyPicture().width(), canvas->MyPicture().height());
    std::printf("  render alone:                              %.1f ms\n", bestRender * 1e3);
    std::printf("  change to painted preview (write, render, paint): %.1f ms\n", bestChange * 1e3);
    std::printf("  ratio %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
    editor->Close();
    testsupport::spinEventLoop(20);
    return ratio <= kTarget;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    cApplication app(argc, argv);
    benchunits::BenchFolder folder;
    auto model = benchgraphs::setUp(folder.dir.path());
    // Nothing here asks the user.
    LogPrompts prompts;
    SystemServices services(prompts);
    MenuBar1 menus;
    GraphWindowStartup::Views views(menus, prompts,
                                    GraphEditorStartup::EditorMaker(services.services(), model->state, menus));
    model->views = &views;
    GraphEditorStartup::Install(menus, services.services(), *model);
    benchgraphs::startThreads(*model, 3);

    const bool light = measure(*model, 60, 2000);
    const bool heavy = measure(*model, 1, 3000);

    benchgraphs::stopThreads(*model);
    benchgraphs::tearDown(model);
    return light && heavy ? 0 : 1;
}
