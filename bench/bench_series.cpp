// A series loading a 24-hour window of 1-second records (86,400) against
// the store's own query of the same window (UnitQueries::runQuery), and a
// live graph's per-minute update (the merge of 60 queued values, the
// roll-off of the 60 points the window has left and the roll of the next
// load) against that fresh load. Warm cache, best of several rounds each,
// in one run.
// Targets: the load at most 1.3 times the query; the update at most 1/50 of
// the load.

#include "bench/BenchUnits.h"
#include "core/Log.h"
#include "graphs/series/NewDatapointsWaiting.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Clocks.h"
#include "platform/DateValue.h"
#include "store/UnitQueries.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRecords = 86400;
constexpr int kRounds = 30;
constexpr double kLoadTarget = 1.3;
constexpr double kUpdateTarget = 1.0 / 50;

[[gnu::noinline]] double queryRound(cDatabase& unit, double start, size_t& count)
{
    const double started = Clocks::Microseconds();
    const cVemoQuery result = UnitQueries::runQuery(unit, DateValue(start), DateValue(start + kRecords - 1));
    const double elapsed = Clocks::Microseconds() - started;
    count = result.dateCache.size();
    return elapsed;
}

[[gnu::noinline]] double loadRound(cSavedQuery& series, double start, size_t& count)
{
    series.DataValidForAdjustment = false;
    const double started = Clocks::Microseconds();
    series.RunQuery(QStringLiteral("historical"), start, start + kRecords - 1);
    const double elapsed = Clocks::Microseconds() - started;
    count = series.DateCache.size();
    return elapsed;
}

// One minute of a live day graph: 60 values arrived, 60 points left the
// window.
[[gnu::noinline]] double updateRound(cSavedQuery& series, const SeriesArray<double>& dates,
                                     const SeriesArray<double>& values, double windowEnd, size_t& count)
{
    series.DateCache = dates;
    series.ValueCache = values;
    series.DataValidForAdjustment = true;
    series.myReportType = QStringLiteral("24");
    for (int i = 1; i <= 60; ++i)
        series.hasNewLiveDatapoint(dates.back() + i, double(i % 2));
    Globals::NewDatapointsWaiting.clear();
    const double started = Clocks::Microseconds();
    series.AddWaitingDatapointsThreaded();
    series.RunQuery(QStringLiteral("24"), windowEnd - 86400, windowEnd);
    const double elapsed = Clocks::Microseconds() - started;
    count = series.DateCache.size();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});
    benchunits::BenchFolder folder;

    const double start = 3.6e9;
    std::shared_ptr<cDatabase> unit(benchunits::makeUnit(1, benchunits::makeRecords(kRecords, start, 1)).release());
    auto series = std::make_shared<cSavedQuery>();
    series->SetupForNew(unit);

    size_t queried = 0, loaded = 0, updated = 0;
    loadRound(*series, start, loaded);  // warm the cache
    double bestQuery = 1e18, bestLoad = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        bestQuery = std::min(bestQuery, queryRound(*unit, start, queried));
        bestLoad = std::min(bestLoad, loadRound(*series, start, loaded));
    }

    // The live day: one point a second up to a minute ago, the oldest 60
    // (plus the one kept before the start) already out of the window.
    const double now = DateValue::Now().TotalSeconds();
    SeriesArray<double> dates, values;
    for (double d = now - 86400 - 60.5; d < now - 60; d += 1) {
        dates.push_back(d);
        values.push_back(double(int(d) % 2));
    }
    double bestUpdate = 1e18;
    for (int r = 0; r < kRounds; ++r)
        bestUpdate = std::min(bestUpdate, updateRound(*series, dates, values, now, updated));

    const double loadRatio = bestLoad / bestQuery;
    const double updateRatio = bestUpdate / bestLoad;
    const bool loadOk = loadRatio <= kLoadTarget && loaded == queried && queried == size_t(kRecords);
    // The clock moves while the rounds run, so a few more points may have
    // left the window by the last round.
    const bool updateOk = updateRatio <= kUpdateTarget && updated <= dates.size() && updated + 120 >= dates.size();
    std::printf("records: query %zu, series load %zu, live update %zu\n", queried, loaded, updated);
    std::printf("UnitQueries::runQuery: %.1f us\n", bestQuery);
    std::printf("cSavedQuery::RunQuery, store read: %.1f us\n", bestLoad);
    std::printf("load ratio %.2f (target <= %.2f): %s\n", loadRatio, kLoadTarget, loadOk ? "PASS" : "FAIL");
    std::printf("live update (merge 60, roll off 60, roll): %.1f us\n", bestUpdate);
    std::printf("update ratio %.4f (target <= %.4f): %s\n", updateRatio, kUpdateTarget, updateOk ? "PASS" : "FAIL");
    return loadOk && updateOk ? 0 : 1;
}
