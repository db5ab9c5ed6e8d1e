// Reading every record of one unit through the store (getCacheForReading and
// the batched stream read the statistics use, a yield per record) at 86,400,
// 864,000 and 8,640,000 records: the cost per record must not grow with the
// unit. Each round starts cold (no block of the unit cached), so every size
// pays the same block reads per record; best of several rounds each, in one
// run.
// Target: the largest unit's cost per record at most 1.3 times the smallest's.

#include "BenchUnits.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "store/cCacheStream.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kTarget = 1.3;
constexpr double kStart = 3.0e9;

volatile double gSink;

// Every record from the first, as a statistic over the whole unit reads it.
double readAll(cDatabase& unit, qint64 expected, bool& complete)
{
    const double started = Clocks::Microseconds();
    std::unique_ptr<cCacheStream> s = unit.getCacheForReading(0);
    double sum = 0;
    qint64 n = 0;
    if (s) {
        // The stream yields after each record itself.
        s->forEachRecord(expected * 16, [&](double date, double value) {
            sum += value + date * 0;
            ++n;
            return true;
        });
    }
    const double elapsed = Clocks::Microseconds() - started;
    gSink = sum;
    complete = n == expected;
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchunits::BenchFolder folder;

    const qint64 sizes[] = {86'400, 864'000, 8'640'000};
    const int rounds[] = {20, 5, 3};
    double perRecord[3] = {};
    bool allComplete = true;
    for (int i = 0; i < 3; ++i) {
        auto unit = benchunits::makeUnit(i + 1, benchunits::makeRecords(sizes[i], kStart, 1));
        double best = 1e18;
        for (int r = 0; r < rounds[i]; ++r) {
            benchunits::cache().ClearDiskCache(unit.get());
            bool complete = false;
            best = std::min(best, readAll(*unit, sizes[i], complete));
            allComplete = allComplete && complete;
        }
        perRecord[i] = best * 1000.0 / double(sizes[i]);
        std::printf("%9lld records: %.1f ms, %.2f ns per record\n", static_cast<long long>(sizes[i]), best / 1000.0,
                    perRecord[i]);
        benchunits::cache().ClearDiskCache(unit.get());
    }
    const double ratio = perRecord[2] / perRecord[0];
    const bool pass = ratio <= kTarget && allComplete;
    std::printf("per-record cost, largest against smallest: ratio %.2f (target <= %.1f)%s: %s\n", ratio, kTarget,
                allComplete ? "" : ", RECORDS MISSING", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
