// Loading a report range into a series: store reads checked against a
// brute-force reading of the same records, the roll of a live range, reads
// that fail, and a data file cut or lengthened under an open unit.

#include "SeriesTestSupport.h"

#include "platform/DateValue.h"

#include <QRegularExpression>

using namespace seriestest;

namespace {

class RangeLoad : public SeriesTest {
protected:
    // What a load of [start, end] must hold, read straight from the record
    // table: from the record in force at the start (the last one at or
    // before it, else the first), every record up to and including the first
    // one after the end. Empty records (date 0) and dates at or below 0 are
    // never points.
    static std::vector<Record> oracle(const std::vector<Record>& records, double start, double end)
    {
        std::vector<Record> real;
        for (const Record& r : records)
            if (r.first > 0)
                real.push_back(r);
        size_t first = 0;
        for (size_t i = 0; i < real.size(); ++i)
            if (real[i].first <= start)
                first = i;
        std::vector<Record> out;
        for (size_t i = first; i < real.size(); ++i) {
            out.push_back(real[i]);
            if (real[i].first > end)
                break;
        }
        return out;
    }
};

}  // namespace

TEST_F(RangeLoad, StoreReadAroundIndexNodesAndBlockEdgesMatchesTheRecords)
{
    // 1,700 records: index nodes at records 0, 500, 1000, 1500 and cache
    // blocks of 500 records, so windows can start and end on either side of
    // each.
    const double base = 3.0e9;
    const auto records = ascending(1700, base, 60);
    auto unit = addUnit(11, QStringLiteral("Meter"), records);
    auto series = seriesFor(unit);

    const auto at = [&](int i) { return base + 60.0 * i; };
    std::vector<std::pair<double, double>> windows;
    for (int node : {0, 499, 500, 501, 999, 1000, 1001, 1499, 1500, 1699}) {
        for (double shift : {-30.0, 0.0, 30.0}) {
            windows.emplace_back(at(node) + shift, at(node) + shift + 3600);
            windows.emplace_back(at(node) + shift, at(node) + shift);  // a window of no length
            windows.emplace_back(at(0) - 600, at(node) + shift);       // from before the first record
            windows.emplace_back(at(node) + shift, at(1699) + 600);    // to after the last
        }
    }
    for (const auto& [start, end] : windows) {
        SCOPED_TRACE(QStringLiteral("window %1 .. %2").arg(start - base).arg(end - base).toStdString());
        series->RunQuery(QStringLiteral("historical"), start, end);
        EXPECT_EQ(pointsOf(*series), oracle(records, start, end));
        EXPECT_TRUE(series->DataValidForAdjustment);
        EXPECT_EQ(series->recordCount, qint64(series->ValueCache.size()));
        EXPECT_EQ(series->QueryStartDate, start);
        EXPECT_EQ(series->QueryEndDate, end);
        EXPECT_EQ(series->myReportType, QStringLiteral("historical"));
    }
}

TEST_F(RangeLoad, SmallTablesAndEmptyRecords)
{
    struct Case {
        const char* name;
        std::vector<Record> records;
        double start, end;
        std::vector<Record> want;
    };
    const std::vector<Record> six = {{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 5}, {600, 6}};
    const Case cases[] = {
        {"window between records", six, 250, 450, {{200, 2}, {300, 3}, {400, 4}, {500, 5}}},
        {"start on a record keeps no point before it", six, 300, 450, {{300, 3}, {400, 4}, {500, 5}}},
        {"end on a record takes one more", six, 250, 400, {{200, 2}, {300, 3}, {400, 4}, {500, 5}}},
        {"window before every record", six, 10, 50, {{100, 1}}},
        {"window after every record", six, 700, 800, {{600, 6}}},
        {"empty records before the first are skipped",
         {{0, 9}, {0, 9}, {100, 1}, {200, 2}},
         50,
         150,
         {{100, 1}, {200, 2}}},
    };
    double id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        auto series = seriesFor(addUnit(id, QStringLiteral("Unit %1").arg(id), c.records));
        series->RunQuery(QStringLiteral("24"), c.start, c.end);
        EXPECT_EQ(pointsOf(*series), c.want);
        EXPECT_TRUE(series->DataValidForAdjustment);
    }
}

TEST_F(RangeLoad, AUnitWithoutRecordsHasNoPoints)
{
    // Not a point dated 0 with the value 0, which the chart would draw as a
    // flat line from 1904.
    for (const auto& records : {std::vector<Record>{}, std::vector<Record>{{0, 0}, {0, 5}}}) {
        auto series = seriesFor(addUnit(records.empty() ? 21 : 22, QStringLiteral("Empty"), records));
        series->RunQuery(QStringLiteral("24"), 1000.0, 2000.0);
        EXPECT_TRUE(series->DateCache.empty());
        EXPECT_TRUE(series->ValueCache.empty());
        EXPECT_EQ(series->recordCount, 0);
        EXPECT_TRUE(series->DataValidForAdjustment);
        EXPECT_TRUE(series->timingString.startsWith(QStringLiteral("[0r ")));
    }
}

TEST_F(RangeLoad, MissingDatesMeanNowAndOneDayLater)
{
    auto series = seriesFor(addUnit(23, QStringLiteral("Now"), ascending(3)));
    const double before = DateValue::Now().TotalSeconds();
    series->RunQuery(QStringLiteral("historical"), std::nullopt, std::nullopt);
    const double after = DateValue::Now().TotalSeconds();
    ASSERT_TRUE(series->QueryStartDate && series->QueryEndDate);
    EXPECT_GE(*series->QueryStartDate, before);
    EXPECT_LE(*series->QueryStartDate, after);
    EXPECT_EQ(*series->QueryEndDate, *series->QueryStartDate + 86400);
    series->RunQuery(QStringLiteral("historical"), 5000.0, std::nullopt);
    EXPECT_EQ(*series->QueryEndDate, 5000.0 + 86400);
}

TEST_F(RangeLoad, AnUnboundSeriesChangesNothingButItsLayer)
{
    cSavedQuery series;
    series.myReportType = QStringLiteral("LastHour");
    series.DateCache = {1, 2};
    series.ValueCache = {3, 4};
    series.myLayer = reinterpret_cast<chart::Layer*>(&series);  // a layer of an earlier chart
    series.RunQuery(QStringLiteral("24"), 1.0, 2.0);
    EXPECT_EQ(series.myReportType, QStringLiteral("LastHour"));
    EXPECT_EQ(series.DateCache, (SeriesArray<double>{1, 2}));
    EXPECT_FALSE(series.QueryStartDate.has_value());
    // Each drawing starts without the layer of the one before.
    EXPECT_EQ(series.myLayer, nullptr);
}

TEST_F(RangeLoad, ALiveRangeRollsForwardWithoutReadingTheStore)
{
    const double t = 3.0e9;
    struct Case {
        const char* name;
        const char* reportType;
        std::vector<double> dates;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"one point passed", "24", {t - 10, t - 5, t + 1, t + 2}, {t - 5, t + 1, t + 2}},
        {"second point exactly at the start stays", "24", {t - 10, t, t + 1}, {t - 10, t, t + 1}},
        {"never fewer than two points", "LastHour", {t - 30, t - 20, t - 10}, {t - 20, t - 10}},
        {"two points both before the start", "24", {t - 20, t - 10}, {t - 20, t - 10}},
        {"letter case of the report type is ignored", "lasthour", {t - 9, t - 8, t - 7, t + 5}, {t - 7, t + 5}},
    };
    auto unit = addUnit(31, QStringLiteral("Roller"), {{t - 100, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = seriesFor(unit);
        series->DateCache.assign(c.dates.begin(), c.dates.end());
        series->ValueCache = series->DateCache;  // values follow their dates
        series->DataValidForAdjustment = true;
        series->RunQuery(QString::fromLatin1(c.reportType), t, t + 3600);
        const SeriesArray<double> want(c.want.begin(), c.want.end());
        EXPECT_EQ(series->DateCache, want);
        EXPECT_EQ(series->ValueCache, want);
        EXPECT_TRUE(series->DataValidForAdjustment);
        EXPECT_TRUE(series->timingString.startsWith(QStringLiteral("[*%1r ").arg(c.want.size())))
            << series->timingString.toStdString();
    }

    // "historical" reads the store even with valid data.
    auto series = seriesFor(unit);
    series->DateCache = {t - 10, t - 5, t + 1};
    series->ValueCache = {0, 0, 0};
    series->DataValidForAdjustment = true;
    series->RunQuery(QStringLiteral("historical"), t, t + 3600);
    EXPECT_EQ(pointsOf(*series), (std::vector<Record>{{t - 100, 1}}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[1r \\d+ms \\d+ms\\]$")).match(series->timingString).hasMatch())
        << series->timingString.toStdString();
}

TEST_F(RangeLoad, DebugLinesOfARollAndARead)
{
    LogCapture log;
    const double t = 3.0e9;
    auto series = seriesFor(addUnit(32, QStringLiteral("Chatty"), {{0, 0}, {t - 50, 1}, {t + 50, 2}}));
    series->setDEBUGAddDatapoint(true);
    series->RunQuery(QStringLiteral("24"), t - 100, t);
    EXPECT_TRUE(log.contains(QStringLiteral("Chatty: cache is not in use or is invalid, reloading the query data")));
    EXPECT_TRUE(log.contains(QStringLiteral("Chatty: skipped 1 empty records at the start the read loop")));
    EXPECT_TRUE(log.contains(QStringLiteral("Chatty: 2 records were read from disk or memory cache")));
    EXPECT_TRUE(log.containsPart(QStringLiteral(" -- got EOF in read stream")));
    series->RunQuery(QStringLiteral("24"), t - 100, t);
    EXPECT_TRUE(log.contains(QStringLiteral("Chatty: using data cache with 2 records")));

    // Without the flag only failures are logged.
    log.clear();
    series->setDEBUGAddDatapoint(false);
    series->DataValidForAdjustment = false;
    series->RunQuery(QStringLiteral("24"), t - 100, t);
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(RangeLoad, AReadThatCannotMoveOnEndsTheLoad)
{
    // Four blocks of records. Once the reader holds the first block, the
    // unit's data file reference is emptied in place, so fetching the next
    // block fails where the reader stands. The load must end (it used to
    // retry that read forever) and leave the series to be read again.
    const double base = 3.0e9;
    const auto records = ascending(2000, base, 60);
    auto unit = addUnit(41, QStringLiteral("Failing"), records);
    auto series = seriesFor(unit);
    series->setDEBUGAddDatapoint(true);
    LogCapture log;
    const FolderItem dataFile = *unit->MyDataFolderitem;
    log.onLine = [&](const QString& message) {
        if (message.startsWith(QStringLiteral("  --  inStartDate")))
            *unit->MyDataFolderitem = FolderItem();
    };
    series->RunQuery(QStringLiteral("24"), base, base + 200000 * 60.0);
    log.onLine = nullptr;
    *unit->MyDataFolderitem = dataFile;
    EXPECT_TRUE(log.containsPart(QStringLiteral("Failing: exception in disk loop ")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("failed without moving on")));
    EXPECT_FALSE(series->DataValidForAdjustment);
    EXPECT_LT(series->DateCache.size(), records.size());
    EXPECT_GT(series->DateCache.size(), 0u);
    const std::vector<Record> readSoFar(records.begin(), records.begin() + qsizetype(series->DateCache.size()));
    EXPECT_EQ(pointsOf(*series), readSoFar);

    // The next drawing reads the store again, whole.
    series->RunQuery(QStringLiteral("24"), base, base + 200000 * 60.0);
    EXPECT_EQ(pointsOf(*series), records);
    EXPECT_TRUE(series->DataValidForAdjustment);
}

// Bytes cut off the data file, or added to it, by another program while
// the unit is open and its blocks cached: the graph's load takes the whole
// records the file holds now, and no point is made of the partial one.
TEST_F(RangeLoad, APartialRecordMadeUnderAnOpenUnitIsNoPoint)
{
    const double base = 3.0e9;
    const auto records = ascending(10, base, 60);
    const struct {
        qint64 change;  // bytes added (cut off when negative)
        size_t whole;
    } cases[] = {{-5, 9}, {7, 10}, {-21, 8}};
    double id = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto unit = addUnit(++id, QStringLiteral("Meter"), records);
        auto series = seriesFor(unit);
        series->RunQuery(QStringLiteral("historical"), base, base + 3600);
        ASSERT_EQ(pointsOf(*series), records);
        QByteArray bytes = encodeRecords(records);
        if (c.change < 0)
            bytes.chop(-c.change);
        else
            bytes.append(QByteArray(int(c.change), '\x41'));
        writeAll(dataPath(id), bytes);
        series->RunQuery(QStringLiteral("historical"), base, base + 3600);
        EXPECT_EQ(pointsOf(*series), std::vector<Record>(records.begin(), records.begin() + qsizetype(c.whole)));
    }
}
