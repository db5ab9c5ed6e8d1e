// The redraw pool: three redraw threads against one.
//
// 24 day graphs are entered in the redraw set at once, and the time until
// every one holds its new picture is taken, first with only redraw thread 0
// running and then with the three threads, best of several alternating
// rounds. Each is the real day graph of tests/graphs/DayGraph.h drawn by
// the line graph renderer at scale factor 2: 8 series over units of 86,400
// one-second records (the 24 graphs share the 8 units; each has its own
// series), read through the shared disk block cache with the baton held,
// rasterised with it released. Encoding is not part of a drawing: it
// happens at delivery or saving. The main thread keeps asking for a wake-up
// while it waits, as windows and the host do, so no thread sleeps out its
// idle pause while work is waiting.
//
// Target (on 3 or more cores): three threads take at most 1/2.2 of the time
// of one, i.e. a speed-up of 2.2 or more.

#include "BenchGraphModel.h"
#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/Preferences.h"
#include "graphs/GraphRenderers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/cRedrawThread.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "platform/cSemaphore.h"
#include "store/cDatabase.h"
#include "tests/graphs/DayGraph.h"
#include "tests/support/TestSupport.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGraphs = 24;
constexpr int kRounds = 5;
constexpr double kTarget = 2.2;
const DateValue kDay(2024, 3, 1, 0, 0, 0);

// Seconds until every graph has a new picture.
double drawAll(GraphingModule& model, const std::vector<GraphRef>& graphs, int threads)
{
    for (const GraphRef& graph : graphs)
        graph->LastImage = QImage();
    benchgraphs::startThreads(model, threads);
    testsupport::spinEventLoop(50);
    const auto start = Clock::now();
    for (const GraphRef& graph : graphs)
        model.workSets.EnterRedraw(graph);
    model.wakeupARedrawThread();
    const bool done = testsupport::waitUntil(
        [&] {
            model.wakeupARedrawThread();
            return std::all_of(graphs.begin(), graphs.end(), [](const GraphRef& g) { return !g->LastImage.isNull(); });
        },
        600000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchgraphs::stopThreads(model);
    return done ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    benchunits::BenchFolder folder;
    auto model = benchgraphs::setUp(folder.dir.path());
    const auto units = benchgraphs::dayUnits(1000, kDay, 1);
    std::vector<GraphRef> graphs;
    for (int i = 0; i < kGraphs; ++i) {
        GraphRef graph = benchgraphs::savedGraph(*model, 500 + i);
        daygraph::bindGraph(*graph, units, kDay, false);
        graphs.push_back(graph);
    }

    // One untimed pass warms the block cache and the fonts.
    drawAll(*model, graphs, 3);
    double bestOne = 1e300, bestThree = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const double one = drawAll(*model, graphs, 1);
        const double three = drawAll(*model, graphs, 3);
        if (one < 0 || three < 0) {
            std::printf("a drawing did not finish\n");
            return 2;
        }
        bestOne = std::min(bestOne, one);
        bestThree = std::min(bestThree, three);
    }
    const QSize size = graphs[0]->LastImage.size();
    const double speedUp = bestOne / bestThree;
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%d day graphs of %d series of %d records, %dx%d pictures (line graph renderer)\n", kGraphs,
                daygraph::kSeries, daygraph::kDaySeconds, size.width(), size.height());
    std::printf("one redraw thread:    %.3f s\n", bestOne);
    std::printf("three redraw threads: %.3f s\n", bestThree);
    // One thread pauses 100 ms after every 11th item of a cycle (the pool's
    // pacing); three threads share the 24 items and never reach 11. The
    // figure without those pauses shows what the drawing alone gains.
    const double pauses = double((kGraphs - 1) / 11) * cRedrawThread::kPoolPauseMs / 1000.0;
    std::printf("one thread without its %.1f s of pacing pauses: speed-up %.2f\n", pauses,
                (bestOne - pauses) / bestThree);
    std::printf("three take %.3f of one's time: speed-up %.2f (target %.1f, %u cores) %s\n", bestThree / bestOne,
                speedUp, kTarget, cores,
                cores < 3            ? "NOT JUDGED (fewer than 3 cores)"
                : speedUp >= kTarget ? "PASS"
                                     : "FAIL");
    graphs.clear();
    benchgraphs::tearDown(model);
    return cores < 3 || speedUp >= kTarget ? 0 : 1;
}
