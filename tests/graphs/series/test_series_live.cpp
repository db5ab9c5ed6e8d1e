// Live values: queueing on the main thread, the merge into the loaded
// points and the roll-off of the points the window has left, checked
// against fresh loads of the same window.

#include "SeriesTestSupport.h"

#include "platform/DateValue.h"

#include <random>

using namespace seriestest;

namespace {

double now()
{
    return DateValue::Now().TotalSeconds();
}

class LiveValues : public SeriesTest {
protected:
    // A series that has loaded its unit as a live graph does.
    std::shared_ptr<cSavedQuery> liveSeries(double id, const std::vector<Record>& records,
                                            const QString& reportType = QStringLiteral("24"))
    {
        auto series = seriesFor(addUnit(id, QStringLiteral("Live %1").arg(id), records));
        const double end = now();
        series->RunQuery(reportType, end - (reportType == QStringLiteral("24") ? 86400 : 3600), end);
        EXPECT_TRUE(series->DataValidForAdjustment);
        return series;
    }
};

}  // namespace

TEST_F(LiveValues, OnlyAValidLiveRangeQueues)
{
    LogCapture log;
    const double t = now() - 600;
    auto series = liveSeries(1, {{t, 1}});
    series->setDEBUGAddDatapoint(true);

    series->DataValidForAdjustment = false;
    series->hasNewLiveDatapoint(t + 1, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Live 1: DataValidForAdjustment is false, not adding new value")));
    EXPECT_TRUE(series->newDataPoints.isEmpty());
    EXPECT_FALSE(Globals::NewDatapointsWaiting.contains(series.get()));

    series->DataValidForAdjustment = true;
    series->myReportType = QStringLiteral("historical");
    series->hasNewLiveDatapoint(t + 1, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Live 1: Not the proper report type, not saving data")));
    EXPECT_TRUE(series->newDataPoints.isEmpty());

    series->myReportType = QStringLiteral("LASTHOUR");
    series->hasNewLiveDatapoint(t + 1, 2);
    series->hasNewLiveDatapoint(t + 2, 3);
    EXPECT_EQ(series->newDataPoints, (QList<QPair<double, double>>{{t + 1, 2}, {t + 2, 3}}));
    EXPECT_EQ(Globals::NewDatapointsWaiting.size(), 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("Live 1: appending new value (2.) with date ")));
}

TEST_F(LiveValues, MergeRules)
{
    LogCapture log;
    const double t = now() - 600;
    struct Case {
        const char* name;
        std::vector<Record> loaded;
        bool endInferred;
        std::vector<Record> queued;
        std::vector<Record> want;
        const char* logged;  // a line the merge must write, or nullptr
    };
    const Case cases[] = {
        {"newer values are appended in order",
         {{t, 1}},
         false,
         {{t + 1, 2}, {t + 2, 3}},
         {{t, 1}, {t + 1, 2}, {t + 2, 3}},
         nullptr},
        {"an equal date replaces the last value", {{t - 5, 0}, {t, 1}}, false, {{t, 7}}, {{t - 5, 0}, {t, 7}}, nullptr},
        {"the inferred end point is replaced whatever the date",
         {{t, 1}, {t + 500, 1}},
         true,
         {{t + 10, 4}, {t + 20, 5}},
         {{t, 1}, {t + 10, 4}, {t + 20, 5}},
         nullptr},
        {"empty lists with an inferred end",
         {},
         true,
         {{t, 4}},
         {{t, 4}},
         "Live %1: out of bounds avoided in endDataInferred"},
        {"empty lists",
         {},
         false,
         {{t, 4}, {t + 1, 5}},
         {{t, 4}, {t + 1, 5}},
         "Live %1: out of bounds avoided in NOT endDataInferred"},
    };
    double id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = liveSeries(++id, {{t - 7200, 9}});
        series->DateCache.clear();
        series->ValueCache.clear();
        for (const Record& r : c.loaded) {
            series->DateCache.push_back(r.first);
            series->ValueCache.push_back(r.second);
        }
        series->EndDataInferred = c.endInferred;
        for (const Record& r : c.queued)
            series->hasNewLiveDatapoint(r.first, r.second);
        ASSERT_EQ(Globals::NewDatapointsWaiting.takeFirst(), series);
        series->AddWaitingDatapointsThreaded();
        EXPECT_EQ(pointsOf(*series), c.want);
        EXPECT_FALSE(series->EndDataInferred);
        EXPECT_TRUE(series->newDataPoints.isEmpty());
        EXPECT_TRUE(series->DataAccessSemaphore->TrySignal()) << "the merge left the lock taken";
        series->DataAccessSemaphore->Release();
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged).arg(id)));
        }
    }
}

TEST_F(LiveValues, RollOffKeepsTheLastPointBeforeTheWindow)
{
    const double n = now();
    // A "LastHour" series reaching back three hours.
    auto series =
        liveSeries(21, {{n - 3 * 3600, 1}, {n - 2 * 3600, 2}, {n - 1800, 3}, {n - 60, 4}}, QStringLiteral("LastHour"));
    series->DateCache = {n - 3 * 3600, n - 2 * 3600, n - 5400, n - 1800, n - 60};
    series->ValueCache = {1, 2, 2.5, 3, 4};
    series->setDEBUGAddDatapoint(true);
    LogCapture log;
    series->AddWaitingDatapointsThreaded();  // an empty queue still rolls
    EXPECT_EQ(series->DateCache, (SeriesArray<double>{n - 5400, n - 1800, n - 60}));
    EXPECT_EQ(series->ValueCache, (SeriesArray<double>{2.5, 3, 4}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Live 21: 2 records were rolled off the start due to update of the start date")));

    // Two points both before the window stay.
    series->DateCache = {n - 9000, n - 8000};
    series->ValueCache = {1, 2};
    series->AddWaitingDatapointsThreaded();
    EXPECT_EQ(series->DateCache.size(), 2u);
}

TEST_F(LiveValues, ANonLiveSeriesKeepsItsQueue)
{
    const double t = now() - 600;
    auto series = liveSeries(22, {{t, 1}});
    series->hasNewLiveDatapoint(t + 1, 2);
    series->myReportType = QStringLiteral("historical");
    series->AddWaitingDatapointsThreaded();
    EXPECT_EQ(series->newDataPoints.size(), 1);
    EXPECT_EQ(series->DateCache, (SeriesArray<double>{t}));
}

TEST_F(LiveValues, WithoutTheLockTheValuesWaitForTheNextCycle)
{
    // The drawing holds the lock: the merge must not change the lists under
    // it (it used to go on without the lock after ten tries).
    LogCapture log;
    const double t = now() - 600;
    auto series = liveSeries(23, {{t - 7200, 0}, {t, 1}});
    series->hasNewLiveDatapoint(t + 1, 2);
    ASSERT_EQ(Globals::NewDatapointsWaiting.takeFirst(), series);
    ASSERT_TRUE(series->DataAccessSemaphore->TrySignal());
    series->AddWaitingDatapointsThreaded();
    EXPECT_EQ(series->DateCache, (SeriesArray<double>{t - 7200, t}));
    EXPECT_EQ(series->newDataPoints, (QList<QPair<double, double>>{{t + 1, 2}}));
    EXPECT_TRUE(Globals::NewDatapointsWaiting.contains(series.get()));
    const QString refused =
        QStringLiteral("Live 23: addWaitingDatapointsThreaded fails to lock the DataAccessSemaphore");
    EXPECT_EQ(log.countPart(refused), 1);
    // Every cycle tries again; the line is not written again while the
    // drawing goes on.
    Globals::NewDatapointsWaiting.takeFirst()->AddWaitingDatapointsThreaded();
    EXPECT_EQ(log.countPart(refused), 1);

    // Next cycle, the drawing done: merged.
    series->DataAccessSemaphore->Release();
    Globals::NewDatapointsWaiting.takeFirst()->AddWaitingDatapointsThreaded();
    EXPECT_EQ(series->DateCache, (SeriesArray<double>{t - 7200, t, t + 1}));

    // A later drawing that holds the lock is reported again.
    series->hasNewLiveDatapoint(t + 2, 3);
    ASSERT_TRUE(series->DataAccessSemaphore->TrySignal());
    Globals::NewDatapointsWaiting.takeFirst()->AddWaitingDatapointsThreaded();
    series->DataAccessSemaphore->Release();
    EXPECT_EQ(log.countPart(refused), 2);
}

TEST_F(LiveValues, ValuesQueuedBeforeAFreshLoadAreNotPutBackOutOfOrder)
{
    const double t = now() - 600;
    auto series = liveSeries(24, {{t - 7200, 0}, {t, 1}});
    auto& unit = *series->MyUnit;
    for (double d : {t + 10, t + 20}) {
        unit.AppendDatapoint(d, d - t, false);
        series->hasNewLiveDatapoint(unit.LastRecordDate->TotalSeconds(), unit.CurrentValue());
    }
    // The graph's data are invalidated; the next drawing reads the store,
    // which holds both values already.
    series->DataValidForAdjustment = false;
    const double end = now();
    series->RunQuery(QStringLiteral("24"), end - 86400, end);
    Globals::NewDatapointsWaiting.takeFirst()->AddWaitingDatapointsThreaded();
    EXPECT_EQ(pointsOf(*series), (std::vector<Record>{{t - 7200, 0}, {t, 1}, {t + 10, 10}, {t + 20, 20}}));
}

TEST_F(LiveValues, RandomAppendsAndRedrawsAlwaysDrawWhatAFreshLoadReads)
{
    // Dates carry half seconds so that no record ever sits exactly on a
    // window start taken from the whole-second clock.
    const double start = now();
    std::vector<Record> records;
    for (double d = start - 2 * 86400 + 0.5; d < start - 3600; d += 37)
        records.emplace_back(d, std::fmod(d, 5));
    auto series = liveSeries(30, records);
    auto& unit = *series->MyUnit;
    auto oracleSeries = seriesFor(series->MyUnit);

    std::mt19937 random(20240917);
    double last = records.back().first;
    int redraws = 0;
    for (int step = 0; step < 400; ++step) {
        const int what = int(random() % 10);
        if (what < 6) {
            // A value stored for the unit, passed on as the graph does. A
            // step of 0 overwrites the last record's value.
            last += double(random() % 8);
            unit.AppendDatapoint(last, double(random() % 100), false);
            series->hasNewLiveDatapoint(unit.LastRecordDate->TotalSeconds(), unit.CurrentValue());
        } else if (what < 7) {
            // The graph's data invalidated (a rebuild, a new report type).
            series->DataValidForAdjustment = false;
        } else if (what < 8) {
            // A merge cycle without a drawing.
            if (auto waiting = Globals::NewDatapointsWaiting.takeFirst())
                waiting->AddWaitingDatapointsThreaded();
        } else {
            // A redraw cycle: merge, then load the window and compare.
            if (auto waiting = Globals::NewDatapointsWaiting.takeFirst())
                waiting->AddWaitingDatapointsThreaded();
            const double end = now();
            series->RunQuery(QStringLiteral("24"), end - 86400, end);
            oracleSeries->RunQuery(QStringLiteral("historical"), end - 86400, end);
            ASSERT_EQ(pointsOf(*series), pointsOf(*oracleSeries)) << "after step " << step;
            ++redraws;
        }
    }
    EXPECT_GT(redraws, 50);
}
