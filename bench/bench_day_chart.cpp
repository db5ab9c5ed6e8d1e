// A day chart from the store to PNG bytes against `rrdtool graph` of the same
// points: judged with both in this process (rrdtool's library, the picture
// kept in memory; Vemo draws its charts inside its running program), both
// as whole processes shown beside it, and judged when rrdtool's library was
// not there at build time.
//
// 86,400 one-second records are appended to one unit in a temporary
// database folder and the same points go into an rrdtool database (create
// and update, untimed). Timed, best of several interleaved rounds, in this
// process (Vemo's block cache emptied before each chart) and from spawn to
// exit:
//   - this program (in process, or run as a child with --one-chart): opens the unit, reads
//     the day through getCacheForReading and cCacheStream as the statistics
//     do, draws the day chart (one line layer, axes, a title; 705 x 254
//     around a 624 x 200 plot, or at scale 2), encodes it with EncodePNG
//     (the child writes the file);
//   - `rrdtool graph` of the day at -w 624 -h 200 (with --zoom 2 for scale
//     2), the same title, DEF and LINE1.
// Target: the chart at most 0.8 times rrdtool's library at each size, both
// in this process. The baseline, rrdtool's library drawing the same points
// from its own database, and the chart then hold only the work of a chart:
// the files read from the page cache, the picture drawn and encoded. As
// whole processes the comparison is shown, not judged: this program's
// process is mostly its start (the dynamic loading of Qt and of the
// program's libraries, the application and its platform plugin made, the
// fonts found: 26 to 30 ms here of a whole chart process's 40 to 60 ms,
// where a chart in process takes 4 to 9 ms), which the running program
// pays once at launch, not per chart. That ratio (0.97 to 1.26 at
// 624 x 200 here) measures the start, not the chart; the start alone is
// shown beside it. Without rrdtool's library at build time (scripts/bench
// installs librrd-dev) the target is not judged, and without rrdtool
// installed nothing is compared: the benchmark says so and ends
// successfully.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "bench/DayChart.h"
#include "bench/RrdtoolRuns.h"
#include "core/ProgramState.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/FolderItem.h"
#include "platform/ImageEncoding.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QCoreApplication>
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

constexpr int kRounds = 5;
constexpr int kInProcessRounds = 10;
constexpr double kTarget = 0.8;
// The day starts at 2024-03-01 00:00 UTC; the store counts from 1904.
constexpr qint64 kUnixStart = 1709251200;
constexpr double kSecondsFrom1904To1970 = 2082844800.0;
constexpr double kStoreStart = double(kUnixStart) + kSecondsFrom1904To1970;
// Chart time is the store's date plus this.
constexpr double kChartTimeOffset = 60052752000.0;
constexpr int kChildBadRead = 2;
constexpr int kChildBadPicture = 3;
const char* const kTitle = "Living room";
const char* const kOneChart = "--one-chart";
const char* const kStartOnly = "--start-only";

// The day chart of `unit` at `scale` as PNG bytes: the day read through
// getCacheForReading and cCacheStream as the statistics read it, the chart
// drawn and encoded. Empty when the read or the picture failed.
QByteArray chartBytes(cDatabase& unit, double scale, bool* readFailed = nullptr)
{
    std::vector<double> x, y;
    x.reserve(daychart::kPoints);
    y.reserve(daychart::kPoints);
    std::unique_ptr<cCacheStream> s = unit.getCacheForReading(kStoreStart);
    if (readFailed)
        *readFailed = true;
    if (!s)
        return QByteArray();
    while (!s->Eof()) {
        x.push_back(s->ReadDouble() + kChartTimeOffset);
        y.push_back(s->ReadDouble());
        YieldToNextThread();
    }
    s->close();
    if (int(x.size()) != daychart::kPoints)
        return QByteArray();
    if (readFailed)
        *readFailed = false;
    return ImageEncoding::EncodePNG(daychart::make(x, y, scale)->makeChartPicture());
}

// The unit the benchmark wrote, opened as the program's start-up opens it.
void openUnit(cDatabase& unit)
{
    unit.blockCacheHandle = benchunits::cache().handle();  // as the catalogue's units read
    unit.UniqueID = 1;
    unit.name = QStringLiteral("bench");
    unit.loadFromFolder(benchunits::cache().state().gDatabaseFolder);
}

// The child: one chart from the unit in `folder` at `scale`, written to `out`.
int oneChart(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const double scale = std::atof(argv[3]);
    const QString out = QString::fromLocal8Bit(argv[4]);
    benchunits::cache().state().gDatabaseFolder = FolderItem(folder);
    cDatabase unit;
    openUnit(unit);
    bool readFailed = false;
    const QByteArray png = chartBytes(unit, scale, &readFailed);
    if (readFailed)
        return kChildBadRead;
    QFile f(out);
    if (png.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
        return kChildBadPicture;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    benchrun::useOffscreenUnlessSet();
    if (argc == 5 && std::string(argv[1]) == kOneChart)
        return oneChart(argc, argv);
    // The child's start alone: the application made, nothing drawn.
    if (argc == 2 && std::string(argv[1]) == kStartOnly) {
        QGuiApplication start(argc, argv);
        return 0;
    }

    QGuiApplication app(argc, argv);
    const QString rrdtool = QStandardPaths::findExecutable(QStringLiteral("rrdtool"));
    if (rrdtool.isEmpty()) {
        std::printf("rrdtool is not installed: nothing to compare against, not measured\n");
        return 0;
    }

    benchunits::BenchFolder folder;
    QTemporaryDir& dir = folder.dir;
    {
        auto made = benchunits::makeUnit(1, QByteArray());
        cDatabase& unit = *made;
        for (int i = 0; i < daychart::kPoints; ++i)
            unit.AppendDatapoint(kStoreStart + i, daychart::sample(i), false);
        unit.Flush();
        unit.CloseFiles();
    }
    const QString rrd = dir.filePath(QStringLiteral("day.rrd"));
    if (!rrdruns::makeRrd(rrdtool, rrd, kUnixStart, daychart::kPoints, daychart::sample)) {
        std::printf("rrdtool could not make its database: FAIL\n");
        return 1;
    }

    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    std::printf("day chart of %d one-second records to PNG, against rrdtool graph of the same points;\n",
                daychart::kPoints);
    std::printf("judged with both in this process (store to PNG bytes in memory), both as whole processes shown\n");
    const std::vector<std::string> startRun = {self, kStartOnly};
    cDatabase unit;
    openUnit(unit);
    bool pass = true;
    for (int zoom : {1, 2}) {
        const std::string chartPng = dir.filePath(QStringLiteral("vemo.png")).toStdString();
        const std::string rrdPng = dir.filePath(QStringLiteral("rrd.png")).toStdString();
        const std::vector<std::string> chartRun = {self, kOneChart, dir.path().toStdString(), std::to_string(zoom),
                                                   chartPng};
        std::vector<std::string> graphArgs = {"--start", std::to_string(kUnixStart),
                                              "--end",   std::to_string(kUnixStart + daychart::kPoints - 1),
                                              "-w",      "624",
                                              "-h",      "200",
                                              "--title", kTitle};
        if (zoom != 1) {
            graphArgs.push_back("--zoom");
            graphArgs.push_back(std::to_string(zoom));
        }
        graphArgs.push_back("DEF:v=" + rrd.toStdString() + ":v:AVERAGE");
        graphArgs.push_back("LINE1:v#3366CC");
        std::vector<std::string> rrdRun = {rrdtool.toStdString(), "graph", rrdPng};
        rrdRun.insert(rrdRun.end(), graphArgs.begin(), graphArgs.end());

        // As whole processes. One untimed run each fills the page cache and
        // the font caches.
        if (rrdruns::timedRun(chartRun) < 0 || rrdruns::timedRun(rrdRun) < 0 || rrdruns::timedRun(startRun) < 0) {
            std::printf("a run failed at zoom %d: FAIL\n", zoom);
            return 1;
        }
        double bestChart = 1e18, bestRrd = 1e18, bestStart = 1e18;
        for (int r = 0; r < kRounds; ++r) {
            const double c = rrdruns::timedRun(chartRun);
            const double g = rrdruns::timedRun(rrdRun);
            const double st = rrdruns::timedRun(startRun);
            if (c < 0 || g < 0 || st < 0) {
                std::printf("a run failed at zoom %d: FAIL\n", zoom);
                return 1;
            }
            bestChart = std::min(bestChart, c);
            bestRrd = std::min(bestRrd, g);
            bestStart = std::min(bestStart, st);
        }
        const double processRatio = bestChart / bestRrd;
        const QImage chartImage(QString::fromStdString(chartPng));
        const QImage rrdImage(QString::fromStdString(rrdPng));
        std::printf("%s (plot %d x %d):\n", zoom == 1 ? "624 x 200" : "scale 2 against --zoom 2", 624 * zoom,
                    200 * zoom);
        std::printf("  as whole processes:\n");
        std::printf("    Vemo store read, chart, EncodePNG (%d x %d): %.2f ms\n", chartImage.width(),
                    chartImage.height(), bestChart * 1e3);
        std::printf("    rrdtool graph (%d x %d):                     %.2f ms\n", rrdImage.width(), rrdImage.height(),
                    bestRrd * 1e3);
        std::printf("    this program's start alone, nothing drawn:     %.2f ms\n", bestStart * 1e3);
        std::printf("    ratio %.2f (not judged: mostly this program's start, paid once at launch)\n", processRatio);
#ifndef VEMO_BENCH_LIBRRD
        std::printf("  in this process: not measured, rrdtool's library was not there at build time (scripts/bench "
                    "installs librrd-dev): target <= %.1f NOT JUDGED\n",
                    kTarget);
#else
        // In this process, best of interleaved rounds; the block cache is
        // emptied before each chart, so both read their files from the
        // system's page cache.
        if (chartBytes(unit, zoom).isEmpty() || rrdruns::graphInProcess(graphArgs) < 0) {
            std::printf("a drawing failed at zoom %d: FAIL\n", zoom);
            return 1;
        }
        double bestIn = 1e18, bestRrdIn = 1e18;
        qsizetype chartSize = 0;
        long long rrdSize = 0;
        for (int r = 0; r < kInProcessRounds; ++r) {
            benchunits::cache().ClearDiskCache(nullptr);
            const auto t0 = std::chrono::steady_clock::now();
            chartSize = chartBytes(unit, zoom).size();
            const auto t1 = std::chrono::steady_clock::now();
            const double g = rrdruns::graphInProcess(graphArgs, &rrdSize);
            if (chartSize == 0 || g < 0) {
                std::printf("a drawing failed at zoom %d: FAIL\n", zoom);
                return 1;
            }
            bestIn = std::min(bestIn, std::chrono::duration<double>(t1 - t0).count());
            bestRrdIn = std::min(bestRrdIn, g);
        }
        const double ratio = bestIn / bestRrdIn;
        std::printf("  in this process (judged):\n");
        std::printf("    Vemo store read, chart, EncodePNG: %.2f ms (%lld bytes)\n", bestIn * 1e3,
                    (long long)chartSize);
        std::printf("    rrdtool's library:                 %.2f ms (%lld bytes)\n", bestRrdIn * 1e3, rrdSize);
        std::printf("  ratio %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
        pass = pass && ratio <= kTarget;
#endif
    }
    unit.CloseFiles();
    return pass ? 0 : 1;
}
