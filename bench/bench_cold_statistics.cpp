// A 24-hour average over a unit of a year of one-minute records (525,600),
// cold (the block cache and the unit's read descriptors emptied, as after
// start-up or after another unit's reads pushed its blocks out) against the
// same average warm, best of several rounds each, in one run.
// Target: the cold one at most 3 times the warm one.

#include "BenchUnits.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "store/UnitStatistics.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRounds = 30;
constexpr double kTarget = 3.0;
constexpr qint64 kRecords = 525'600;
constexpr double kStart = 3.6e9;

volatile double gSink;

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchunits::BenchFolder folder;
    auto unit = benchunits::makeUnit(1, benchunits::makeRecords(kRecords, kStart, 60));
    const double end = kStart + double(kRecords - 1) * 60;
    const UnitStatistics::Clock now = [end] { return end; };

    double cold = 1e18, warm = 1e18;
    double coldValue = 0, warmValue = 0;
    for (int r = 0; r < kRounds; ++r) {
        benchunits::cache().ClearDiskCache(unit.get());
        double t = Clocks::Microseconds();
        coldValue = UnitStatistics::Average(*unit, 24 * 60, now);
        cold = std::min(cold, Clocks::Microseconds() - t);
        t = Clocks::Microseconds();
        warmValue = UnitStatistics::Average(*unit, 24 * 60, now);
        warm = std::min(warm, Clocks::Microseconds() - t);
    }
    gSink = coldValue + warmValue;
    const double ratio = cold / warm;
    const bool pass = ratio <= kTarget && coldValue == warmValue;
    std::printf("24-hour average over %lld records: cold %.1f us, warm %.1f us, ratio %.2f (target <= %.1f)%s: %s\n",
                static_cast<long long>(kRecords), cold, warm, ratio, kTarget,
                coldValue == warmValue ? "" : ", RESULTS DIFFER", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
