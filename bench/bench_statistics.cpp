// Statistics and queries against reading and byte-swapping the same bytes
// from memory, warm, best of several rounds each, in one run:
//   runQuery over a year of one-minute records (525,600), against reading
//   and swapping them into the two arrays a result holds;
//   hitCount over a day of one-second records (86,400), against reading
//   and swapping them.
// Target: each at most 3 times its memory read.

#include "BenchUnits.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "store/UnitQueries.h"
#include "store/UnitStatistics.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 40;
constexpr double kTarget = 3.0;
constexpr double kStart = 3.6e9;

volatile double gSink;

double memoryRound(const QByteArray& bytes)
{
    const double started = Clocks::Microseconds();
    double sum = 0;
    const char* p = bytes.constData();
    for (qsizetype at = 0; at + 16 <= bytes.size(); at += 16)
        sum += qFromBigEndian<double>(p + at) * 0 + qFromBigEndian<double>(p + at + 8);
    gSink = sum;
    return Clocks::Microseconds() - started;
}

// What a query must deliver without the store: the same bytes read and
// byte-swapped into two new arrays of dates and values. The arrays are new
// each round, as a result's are: on this machine first-touch page faults of
// 8.4 MB of fresh memory cost far more than the reading itself, and both
// sides pay them alike.
double memoryIntoArraysRound(const QByteArray& bytes)
{
    const double started = Clocks::Microseconds();
    const size_t n = size_t(bytes.size() / 16);
    std::vector<double> dates;
    std::vector<double> values;
    dates.reserve(n);
    values.reserve(n);
    const char* p = bytes.constData();
    for (size_t i = 0; i < n; ++i) {
        dates.push_back(qFromBigEndian<double>(p + i * 16));
        values.push_back(qFromBigEndian<double>(p + i * 16 + 8));
    }
    gSink = dates.back() + values.back();
    return Clocks::Microseconds() - started;
}

template <typename Run>
double timed(Run run)
{
    const double started = Clocks::Microseconds();
    run();
    return Clocks::Microseconds() - started;
}

struct Result {
    double memory = 1e18;
    double store = 1e18;
    bool correct = true;
    double swapOnly = 1e18;  // informational: read and swap, nothing kept
};

bool report(const char* what, const Result& r)
{
    const double ratio = r.store / r.memory;
    const bool pass = ratio <= kTarget && r.correct;
    std::printf("%s: memory %.1f us, store %.1f us, ratio %.2f (target <= %.1f)%s: %s\n", what, r.memory, r.store,
                ratio, kTarget, r.correct ? "" : ", WRONG RESULT", pass ? "PASS" : "FAIL");
    if (r.swapOnly < 1e18 && r.swapOnly != r.memory)
        std::printf("  (against reading and swapping without keeping anything, %.1f us: ratio %.2f)\n", r.swapOnly,
                    r.store / r.swapOnly);
    return pass;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    benchunits::cache().state().gDatabaseFolder = FolderItem(dir.path());

    constexpr int kYear = 525600;
    const QByteArray yearBytes = benchunits::makeRecords(kYear, kStart, 60);
    auto year = benchunits::makeUnit(1, yearBytes);
    const DateValue from(kStart);
    const DateValue to(kStart + 60.0 * (kYear - 1));

    constexpr int kDay = 86400;
    const QByteArray dayBytes = benchunits::makeRecords(kDay, kStart, 1);
    auto day = benchunits::makeUnit(2, dayBytes);
    const double dayNow = kStart + kDay - 1;
    const UnitStatistics::Clock clock = [dayNow] { return dayNow; };
    const qint64 expectedHits = (kDay + 2) / 3;

    Result hits;
    gSink = double(UnitStatistics::hitCount(*day, 1440, clock));  // warm the cache
    for (int r = 0; r < kRounds; ++r) {
        hits.memory = std::min(hits.memory, memoryRound(dayBytes));
        qint64 count = 0;
        hits.store = std::min(hits.store, timed([&] { count = UnitStatistics::hitCount(*day, 1440, clock); }));
        hits.correct = hits.correct && count == expectedHits;
    }
    // Each phase has the cache to itself, as a scan of one unit would.
    benchunits::cache().ClearDiskCache(day.get());
    // Room for the whole year in the cache, so every round is warm.
    benchunits::cache().kChunkLimit = 2000;
    Result query;
    gSink = double(UnitQueries::runQuery(*year, from, to).dateCache.size());  // warm the cache
    for (int r = 0; r < kRounds; ++r) {
        query.memory = std::min(query.memory, memoryIntoArraysRound(yearBytes));
        query.swapOnly = std::min(query.swapOnly, memoryRound(yearBytes));
        size_t points = 0;
        query.store =
            std::min(query.store, timed([&] { points = UnitQueries::runQuery(*year, from, to).dateCache.size(); }));
        query.correct = query.correct && points == size_t(kYear);
    }

    const bool queryPass = report("runQuery, 525,600 one-minute records", query);
    const bool hitsPass = report("hitCount, 86,400 one-second records", hits);
    return queryPass && hitsPass ? 0 : 1;
}
