// A day chart from the store to PNG bytes against `rrdtool graph` of the same
// points, both as whole processes.
//
// 86,400 one-second records are appended to one unit in a temporary
// database folder and the same points go into an rrdtool database (create
// and update, untimed). Timed, best of several interleaved rounds, from
// spawn to exit:
//   - this program run as a child with --one-chart: opens the unit, reads
//     the day through getCacheForReading and cCacheStream as the statistics
//     do, draws the day chart (one line layer, axes, a title; 705 x 254
//     around a 624 x 200 plot, or at scale 2), encodes it with EncodePNG and
//     writes the file;
//   - `rrdtool graph` of the day at -w 624 -h 200 (with --zoom 2 for scale
//     2), the same title, DEF and LINE1.
// Target: the chart at most 0.8 times rrdtool at each size. Without rrdtool
// installed the benchmark says so and ends successfully.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "bench/RrdtoolRuns.h"
#include "bench/DayChart.h"
#include "core/ProgramState.h"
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

// The child: one chart from the unit in `folder` at `scale`, written to `out`.
int oneChart(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const double scale = std::atof(argv[3]);
    const QString out = QString::fromLocal8Bit(argv[4]);
    Globals::gDatabaseFolder = FolderItem(folder);
    cDatabase unit;
    unit.UniqueID = 1;
    unit.name = QStringLiteral("bench");
    unit.loadFromFolder(Globals::gDatabaseFolder);

    std::vector<double> x, y;
    x.reserve(daychart::kPoints);
    y.reserve(daychart::kPoints);
    std::unique_ptr<cCacheStream> s = unit.getCacheForReading(kStoreStart);
    if (!s)
        return kChildBadRead;
    while (!s->Eof()) {
        x.push_back(s->ReadDouble() + kChartTimeOffset);
        y.push_back(s->ReadDouble());
        YieldToNextThread();
    }
    s->close();
    if (int(x.size()) != daychart::kPoints)
        return kChildBadRead;

    const QByteArray png = ImageEncoding::EncodePNG(daychart::make(x, y, scale)->makeChartPicture());
    QFile f(out);
    if (png.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
        return kChildBadPicture;
    return 0;
}



}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    if (argc == 5 && std::string(argv[1]) == kOneChart)
        return oneChart(argc, argv);

    QCoreApplication app(argc, argv);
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
    std::printf("day chart of %d one-second records to a PNG file, both as whole processes\n", daychart::kPoints);
    bool pass = true;
    for (int zoom : {1, 2}) {
        const std::string chartPng = dir.filePath(QStringLiteral("vemo.png")).toStdString();
        const std::string rrdPng = dir.filePath(QStringLiteral("rrd.png")).toStdString();
        const std::vector<std::string> chartRun = {self, kOneChart, dir.path().toStdString(), std::to_string(zoom),
                                                   chartPng};
        std::vector<std::string> rrdRun = {rrdtool.toStdString(), "graph", rrdPng,
                                           "--start", std::to_string(kUnixStart),
                                           "--end", std::to_string(kUnixStart + daychart::kPoints - 1),
                                           "-w", "624", "-h", "200", "--title", kTitle};
        if (zoom != 1) {
            rrdRun.push_back("--zoom");
            rrdRun.push_back(std::to_string(zoom));
        }
        rrdRun.push_back("DEF:v=" + rrd.toStdString() + ":v:AVERAGE");
        rrdRun.push_back("LINE1:v#3366CC");

        // One untimed run each fills the page cache and the font caches.
        if (rrdruns::timedRun(chartRun) < 0 || rrdruns::timedRun(rrdRun) < 0) {
            std::printf("a run failed at zoom %d: FAIL\n", zoom);
            return 1;
        }
        double bestChart = 1e18, bestRrd = 1e18;
        for (int r = 0; r < kRounds; ++r) {
            const double c = rrdruns::timedRun(chartRun);
            const double g = rrdruns::timedRun(rrdRun);
            if (c < 0 || g < 0) {
                std::printf("a run failed at zoom %d: FAIL\n", zoom);
                return 1;
            }
            bestChart = std::min(bestChart, c);
            bestRrd = std::min(bestRrd, g);
        }
        const double ratio = bestChart / bestRrd;
        const QImage chartImage(QString::fromStdString(chartPng));
        const QImage rrdImage(QString::fromStdString(rrdPng));
        std::printf("%s (plot %d x %d):\n", zoom == 1 ? "624 x 200" : "scale 2 against --zoom 2", 624 * zoom,
                    200 * zoom);
        std::printf("  Vemo store read, chart, EncodePNG (%d x %d): %.2f ms\n", chartImage.width(),
                    chartImage.height(), bestChart * 1e3);
        std::printf("  rrdtool graph (%d x %d):                     %.2f ms\n", rrdImage.width(), rrdImage.height(),
                    bestRrd * 1e3);
        std::printf("  ratio %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
        pass = pass && ratio <= kTarget;
    }
    return pass ? 0 : 1;
}
