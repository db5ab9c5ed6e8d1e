// Reading a 24-hour window of 1-second records (86,400) through
// getCacheForReading and cCacheStream, warm, with a yield per record as
// every reader of the program does, against reading and byte-swapping the
// same bytes from memory. Best of several rounds each, in one run.
// Target: at most 3 times the memory read.

#include "bench/BenchUnits.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "store/cDatabase.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecords = 86400;
constexpr int kRounds = 50;
constexpr double kTarget = 3.0;
constexpr double kStart = 3.6e9;

// Both sides deliver what a series load keeps: the dates and the values,
// in two arrays reserved once.
std::vector<double> gDates;
std::vector<double> gValues;

// Both rounds are kept out of line so that the compiler treats the two
// loops alike.
[[gnu::noinline]] double memoryRound(const QByteArray& bytes)
{
    gDates.clear();
    gValues.clear();
    const double started = Clocks::Microseconds();
    const char* p = bytes.constData();
    for (qsizetype at = 0; at + 16 <= bytes.size(); at += 16) {
        gDates.push_back(qFromBigEndian<double>(p + at));
        gValues.push_back(qFromBigEndian<double>(p + at + 8));
    }
    return Clocks::Microseconds() - started;
}

[[gnu::noinline]] double storeRound(cDatabase& unit, int& count)
{
    gDates.clear();
    gValues.clear();
    const double started = Clocks::Microseconds();
    std::unique_ptr<cCacheStream> s = unit.getCacheForReading(kStart);
    while (!s->Eof()) {
        gDates.push_back(s->ReadDouble());
        gValues.push_back(s->ReadDouble());
        YieldToNextThread();
    }
    s->close();
    const double elapsed = Clocks::Microseconds() - started;
    count = int(gDates.size());
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The unit reads through the run's block cache, as the catalogue's
    // units read through the program's.
    benchunits::BenchFolder folder;
    const QByteArray bytes = benchunits::makeRecords(kRecords, kStart, 1);
    std::unique_ptr<cDatabase> unit = benchunits::makeUnit(1, bytes);  // builds the index

    gDates.reserve(kRecords);
    gValues.reserve(kRecords);
    int count = 0;
    storeRound(*unit, count);  // warm the cache
    double bestMemory = 1e18;
    double bestStore = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        bestMemory = std::min(bestMemory, memoryRound(bytes));
        bestStore = std::min(bestStore, storeRound(*unit, count));
    }
    const double ratio = bestStore / bestMemory;
    std::printf("records read: %d\n", count);
    std::printf("memory read and byte swap: %.1f us\n", bestMemory);
    std::printf("getCacheForReading + cCacheStream, warm: %.1f us\n", bestStore);
    std::printf("ratio %.2f (target <= %.1f): %s\n", ratio, kTarget,
                ratio <= kTarget && count == kRecords ? "PASS" : "FAIL");
    return ratio <= kTarget && count == kRecords ? 0 : 1;
}
