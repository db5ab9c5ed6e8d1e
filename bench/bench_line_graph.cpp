// The line graph renderer on a real day graph: 8 series of 86,400
// one-second records each (three temperatures on the primary axis, two on
// the secondary axis, motion, a light and the furnace in the binary lanes;
// tests/graphs/DayGraph.h), drawn from the store to PNG bytes at scale
// factor 2, the way a redraw thread draws it (series queries, layers,
// point data when asked, rasterising, encoding).
//
// 1. Against `rrdtool graph` of one series of the same 86,400 points at the
//    same pixel size (--full-size-mode, --zoom 2), best of several
//    interleaved rounds: eight times the data in no more time, target ratio
//    <= 1.0. Judged with both in this process (rrdtool's library, the
//    picture kept in memory), the way Vemo draws every graph; both as whole
//    processes from spawn to exit is shown beside it, and judged when
//    rrdtool's library is not installed.
// 2. The same drawing with its point data (every series' mouse-over data on,
//    delivered with the picture as GraphPictureData) against the drawing
//    without, in this process, best of several interleaved rounds: target
//    ratio <= 1.25.
// Without rrdtool installed the first comparison says so and is not judged.

#include "BenchUnits.h"
#include "bench/RrdtoolRuns.h"
#include "chart/XYChart.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphPictureData.h"
#include "graphs/GraphingModule.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/FolderItem.h"
#include "platform/ImageEncoding.h"
#include "platform/MemoryBlock.h"
#include "store/diskCache.h"
#include "tests/graphs/DayGraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kInProcessRounds = 10;
constexpr double kRrdTarget = 1.0;
constexpr double kPointDataTarget = 1.25;
constexpr double kUnitIdBase = 700;
const char* const kOneGraph = "--one-graph";
// The day: 2024-03-01, local wall time as the store counts it; rrdtool
// counts the same seconds from 1970.
const DateValue kDay(2024, 3, 1, 0, 0, 0);
constexpr double kSecondsFrom1904To1970 = 2082844800.0;

// Writes the eight units' files (untimed) in the database folder.
void writeUnits()
{
    for (int k = 0; k < daygraph::kSeries; ++k)
        benchunits::makeUnit(kUnitIdBase + k, daygraph::recordBytes(k, kDay, 1));
}

// The graph over the units of the database folder, as loaded at start-up.
struct DayGraph {
    std::vector<std::shared_ptr<cDatabase>> units;
    GraphingModule graphModel;
    std::shared_ptr<cGraph> graph = std::make_shared<cGraph>(graphModel);

    explicit DayGraph(bool pointData)
    {
        graphModel.state.PrefRoot = std::make_shared<CXML>();
        graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), true);
        for (int k = 0; k < daygraph::kSeries; ++k) {
            auto unit = std::make_shared<cDatabase>();
            unit->blockCacheHandle = benchunits::cache().handle();  // as the catalogue's units read
            unit->UniqueID = kUnitIdBase + k;
            unit->name = QString::fromUtf8(daygraph::kSpecs[k].name);
            unit->loadFromFolder(benchunits::cache().state().gDatabaseFolder);
            units.push_back(unit);
        }
        daygraph::bindGraph(*graph, units, kDay, pointData);
    }

    // The delivered bytes of one drawing: the PNG, and the point data with
    // it when the series keep theirs. Empty when the drawing failed.
    QByteArray draw()
    {
        const QImage picture = LineGraphRendering::drawLineGraph(*graph, {}).picture;
        if (picture.isNull())
            return QByteArray();
        QByteArray png;
        {
            BatonRelease released;
            png = ImageEncoding::EncodePNG(picture);
        }
        if (!graph->layerPointData)
            return png;
        const auto payload = GraphPictureData::Build(png, graph->layerPointData.get());
        return payload ? payload->Bytes() : QByteArray();
    }
};

// The child: one drawing of the day graph in `folder`, its PNG to `out`.
int oneGraph(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Baton::Acquire();
    benchunits::cache().state().gDatabaseFolder = FolderItem(QString::fromLocal8Bit(argv[2]));
    benchunits::cache().diskCacheEnabled = true;
    DayGraph day(false);
    const QByteArray png = day.draw();
    QFile f(QString::fromLocal8Bit(argv[3]));
    if (png.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
        return 3;
    return 0;
}

// 1: the whole drawing against rrdtool's. Judged with both in this process
// when rrdtool's library was there at build time: Vemo draws every graph
// inside its running program, and the library is how a program draws
// rrdtool graphs without starting a process each. Both as whole processes
// is shown beside it, and judged when the library is missing. True when
// judged and met, or not judged.
bool againstRrdtool(const QString& folder)
{
    const QString rrdtool = QStandardPaths::findExecutable(QStringLiteral("rrdtool"));
    if (rrdtool.isEmpty()) {
        std::printf("1. rrdtool is not installed: nothing to compare against, not judged\n");
        return true;
    }
    // The picture's size, for rrdtool's.
    DayGraph probe(false);
    const QImage picture = LineGraphRendering::drawLineGraph(*probe.graph, {}).picture;
    if (picture.isNull()) {
        std::printf("1. the day graph could not be drawn: FAIL\n");
        return false;
    }
    const int zoom = int(picture.devicePixelRatio());
    const int w = picture.width() / zoom, h = picture.height() / zoom;
    const qint64 unixStart = qint64(kDay.TotalSeconds() - kSecondsFrom1904To1970);
    const QString rrd = QDir(folder).filePath(QStringLiteral("day.rrd"));
    if (!rrdruns::makeRrd(rrdtool, rrd, unixStart, daygraph::kDaySeconds,
                          [](int i) { return daygraph::value(0, i); })) {
        std::printf("1. rrdtool could not make its database: FAIL\n");
        return false;
    }
    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    const std::string ours = QDir(folder).filePath(QStringLiteral("vemo.png")).toStdString();
    const std::string theirs = QDir(folder).filePath(QStringLiteral("rrd.png")).toStdString();
    const std::vector<std::string> graphArgs = {"--start",
                                                std::to_string(unixStart),
                                                "--end",
                                                std::to_string(unixStart + daygraph::kDaySeconds - 1),
                                                "--full-size-mode",
                                                "-w",
                                                std::to_string(w),
                                                "-h",
                                                std::to_string(h),
                                                "--zoom",
                                                std::to_string(zoom),
                                                "--title",
                                                "House",
                                                "DEF:v=" + rrd.toStdString() + ":v:AVERAGE",
                                                "LINE1:v#D03030"};
    const std::vector<std::string> ourRun = {self, kOneGraph, folder.toStdString(), ours};
    std::vector<std::string> rrdRun = {rrdtool.toStdString(), "graph", theirs};
    rrdRun.insert(rrdRun.end(), graphArgs.begin(), graphArgs.end());

    // As whole processes. One untimed run each fills the page cache and the
    // font caches.
    if (rrdruns::timedRun(ourRun) < 0 || rrdruns::timedRun(rrdRun) < 0) {
        std::printf("1. a run failed: FAIL\n");
        return false;
    }
    double bestOurs = 1e18, bestTheirs = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        const double a = rrdruns::timedRun(ourRun);
        const double b = rrdruns::timedRun(rrdRun);
        if (a < 0 || b < 0) {
            std::printf("1. a run failed: FAIL\n");
            return false;
        }
        bestOurs = std::min(bestOurs, a);
        bestTheirs = std::min(bestTheirs, b);
    }
    const QImage ourImage(QString::fromStdString(ours)), theirImage(QString::fromStdString(theirs));
    const bool judgeProcesses = !rrdruns::kLibraryBuiltIn;
    const double processRatio = bestOurs / bestTheirs;
    std::printf("1. day graph, %d series of %d records, store to PNG, scale %d, against rrdtool graph of one series "
                "of %d points:\n",
                daygraph::kSeries, daygraph::kDaySeconds, zoom, daygraph::kDaySeconds);
    std::printf("   both as whole processes, from spawn to exit%s:\n", judgeProcesses ? "" : " (shown, not judged)");
    std::printf("     Vemo (%d x %d):    %.1f ms\n", ourImage.width(), ourImage.height(), bestOurs * 1e3);
    std::printf("     rrdtool (%d x %d): %.1f ms\n", theirImage.width(), theirImage.height(), bestTheirs * 1e3);
    if (judgeProcesses) {
        std::printf("   rrdtool's library was not there at build time (scripts/bench installs librrd-dev)\n");
        std::printf("   ratio %.2f (target <= %.2f): %s\n", processRatio, kRrdTarget,
                    processRatio <= kRrdTarget ? "PASS" : "FAIL");
        return processRatio <= kRrdTarget;
    }
    std::printf("     ratio %.2f\n", processRatio);

#ifdef VEMO_BENCH_LIBRRD
    // Both in this process, best of interleaved rounds. Vemo's block cache
    // is emptied before each drawing, so both read their files from the
    // system's page cache.
    DayGraph day(false);
    long long rrdBytes = 0;
    if (day.draw().isEmpty() || rrdruns::graphInProcess(graphArgs) < 0) {
        std::printf("1. a drawing failed: FAIL\n");
        return false;
    }
    double bestIn = 1e18, bestTheirsIn = 1e18;
    qsizetype ourBytes = 0;
    for (int r = 0; r < kInProcessRounds; ++r) {
        benchunits::cache().ClearDiskCache(nullptr);
        const auto t0 = Clock::now();
        ourBytes = day.draw().size();
        const auto t1 = Clock::now();
        const double b = rrdruns::graphInProcess(graphArgs, &rrdBytes);
        if (ourBytes == 0 || b < 0) {
            std::printf("1. a drawing failed: FAIL\n");
            return false;
        }
        bestIn = std::min(bestIn, std::chrono::duration<double>(t1 - t0).count());
        bestTheirsIn = std::min(bestTheirsIn, b);
    }
    const double ratio = bestIn / bestTheirsIn;
    std::printf("   both in this process, store to PNG bytes in memory (judged):\n");
    std::printf("     Vemo:                %.1f ms (%lld bytes)\n", bestIn * 1e3, (long long)ourBytes);
    std::printf("     rrdtool's library:   %.1f ms (%lld bytes)\n", bestTheirsIn * 1e3, rrdBytes);
    std::printf("   ratio %.2f (target <= %.2f): %s\n", ratio, kRrdTarget, ratio <= kRrdTarget ? "PASS" : "FAIL");
    return ratio <= kRrdTarget;
#else
    return true;
#endif
}

// 2: with and without the point data, in this process.
bool pointDataCost()
{
    DayGraph plain(false), withData(true);
    if (plain.draw().isEmpty() || withData.draw().isEmpty()) {
        std::printf("2. the day graph could not be drawn: FAIL\n");
        return false;
    }
    double bestPlain = 1e18, bestWith = 1e18;
    qsizetype plainBytes = 0, withBytes = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = Clock::now();
        plainBytes = plain.draw().size();
        auto t1 = Clock::now();
        withBytes = withData.draw().size();
        auto t2 = Clock::now();
        bestPlain = std::min(bestPlain, std::chrono::duration<double>(t1 - t0).count());
        bestWith = std::min(bestWith, std::chrono::duration<double>(t2 - t1).count());
    }
    const double ratio = bestWith / bestPlain;
    std::printf("2. the same drawing in this process, store to delivered bytes:\n");
    std::printf("   picture alone:          %.1f ms (%lld bytes)\n", bestPlain * 1e3, (long long)plainBytes);
    std::printf("   with its point data:    %.1f ms (%lld bytes, %zu columns)\n", bestWith * 1e3, (long long)withBytes,
                withData.graph->layerPointData ? withData.graph->layerPointData->theData.size() : size_t(0));
    std::printf("   ratio %.2f (target <= %.2f): %s\n", ratio, kPointDataTarget,
                ratio <= kPointDataTarget ? "PASS" : "FAIL");
    return ratio <= kPointDataTarget;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == kOneGraph)
        return oneGraph(argc, argv);

    QGuiApplication app(argc, argv);
    Baton::Acquire();
    benchunits::BenchFolder folder;
    writeUnits();
    const bool first = againstRrdtool(folder.dir.path());
    const bool second = pointDataCost();
    return first && second ? 0 : 1;
}
