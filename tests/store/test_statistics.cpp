// Window statistics over fixed record tables and a fixed clock.

#include "StoreTestSupport.h"

#include "core/CXMLErrors.h"
#include "store/RequestLimitException.h"
#include "store/UnitStatistics.h"

#include <cmath>
#include <limits>

using namespace storetest;
namespace us = UnitStatistics;

namespace {

constexpr double T = 3.0e9;  // "now" of every case
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

us::Clock fixedClock(double now = T)
{
    return [now] { return now; };
}

// What the six windowed statistics give for one record table.
struct WindowCase {
    const char* name;
    std::vector<Record> records;
    qint64 minutes;
    double average;
    qint64 hits;
    double max;
    double maxWhen;
    double min;
    double minWhen;
    qint64 runtime;
    double dutyCycle;
};

const WindowCase kWindowCases[] = {
    // start = T - 600. The record in force before the window is ignored by
    // the window statistics but counts from the start for the on-time.
    {"earlier record in force",
     {{T - 1000, 50}, {T - 500, 10}, {T - 300, 0}, {T - 100, 20}},
     10,
     10,
     2,
     20,
     T - 100,
     0,
     T - 300,
     100 + 200 + 100,
     66.6},
    // No record in the window: the last value stands for it.
    {"no record in window, last on", {{T - 2000, 5}, {T - 1000, 7}}, 10, 7, 0, 7, T - 1000, 7, T - 1000, 600, 100},
    {"no record in window, last off", {{T - 2000, 5}, {T - 1000, 0}}, 10, 0, 0, 0, T - 1000, 0, T - 1000, 0, 0},
    {"single record before the window", {{T - 5000, 4}}, 10, 4, 0, 4, T - 5000, 4, T - 5000, 600, 100},
    // A unit that begins inside the window: its first value counts from the
    // window start.
    {"single record inside the window", {{T - 100, 3}}, 10, 3, 1, 3, T - 100, 3, T - 100, 600, 100},
    // A record at exactly start and at exactly end are inside; one after
    // end (a host clock running ahead) is not, yet its interval counts for
    // the on-time, up to its distance from now.
    {"window edges", {{T - 600, 2}, {T, 4}, {T + 50, 100}}, 10, 3, 2, 4, T, 2, T - 600, 600 + 50 + 50, 100},
    // Of equal extremes the earliest gives the date.
    {"ties", {{T - 500, 5}, {T - 400, 7}, {T - 300, 7}, {T - 200, 5}}, 10, 6, 4, 7, T - 400, 5, T - 500, 600, 100},
    // Negative values are off and are no hits; 0.5 is on.
    {"negative and fractional values",
     {{T - 500, -1}, {T - 400, 0}, {T - 300, 0.5}},
     10,
     -0.5 / 3,
     1,
     0.5,
     T - 300,
     -1,
     T - 500,
     300,
     50},
    // A negative window starts after now and holds no record: the last
    // value stands for it, no hits, and the duty cycle is 100 or 0 by the
    // last value (the on-time runs back from the start to now).
    {"negative window, last on", {{T - 500, 3}, {T - 100, 5}}, -10, 5, 0, 5, T - 100, 5, T - 100, 600, 100},
    {"negative window, last off", {{T - 500, 3}, {T - 100, 0}}, -10, 0, 0, 0, T - 100, 0, T - 100, 0, 0},
    // Three on-intervals of 1.5 s add 3 s, not 4.5 s.
    {"per-interval truncation",
     {{T - 600, 1}, {T - 598.5, 0}, {T - 590, 1}, {T - 588.5, 0}, {T - 580, 1}, {T - 578.5, 0}},
     10,
     0.5,
     3,
     1,
     T - 600,
     0,
     T - 598.5,
     3,
     0.5},
};

class WindowStatistics : public StoreTest, public ::testing::WithParamInterface<WindowCase> {};

}  // namespace

TEST_P(WindowStatistics, MatchTheTable)
{
    const WindowCase& c = GetParam();
    writeUnitFiles(1, c.records);
    auto unit = loadUnit(1);
    const us::Clock now = fixedClock();

    EXPECT_DOUBLE_EQ(us::Average(*unit, c.minutes, now), c.average);
    EXPECT_EQ(us::hitCount(*unit, c.minutes, now), c.hits);
    EXPECT_EQ(us::maxValue(*unit, c.minutes, now), c.max);
    EXPECT_EQ(unit->minMaxTimestamp, c.maxWhen);
    EXPECT_EQ(us::minValue(*unit, c.minutes, now), c.min);
    EXPECT_EQ(unit->minMaxTimestamp, c.minWhen);
    EXPECT_EQ(us::Runtime(*unit, c.minutes, now), c.runtime);
    EXPECT_DOUBLE_EQ(us::DutyCycle(*unit, c.minutes, now), c.dutyCycle);

    // Every reader went back to the cache: no block keeps a user.
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, WindowStatistics, ::testing::ValuesIn(kWindowCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

class Statistics : public StoreTest {};

TEST_F(Statistics, DutyCycleTruncatesToTenths)
{
    // 3,599 s on of a 6,000 s window is 59.98 %: shown as 59.9, not 60.0.
    writeUnitFiles(1, {{T - 6000, 1}, {T - 2401, 0}});
    auto unit = loadUnit(1);
    EXPECT_DOUBLE_EQ(us::DutyCycle(*unit, 100, fixedClock()), 59.9);
    EXPECT_EQ(us::Runtime(*unit, 100, fixedClock()), 3599);
}

TEST_F(Statistics, ZeroWindowGivesFullDutyCycleWhateverTheState)
{
    writeUnitFiles(1, {{T - 100, 0}});
    writeUnitFiles(2, {{T - 100, 1}});
    auto off = loadUnit(1);
    auto on = loadUnit(2, QStringLiteral("Fan"));
    EXPECT_EQ(us::DutyCycle(*off, 0, fixedClock()), 100);
    EXPECT_EQ(us::DutyCycle(*on, 0, fixedClock()), 100);
}

TEST_F(Statistics, TheEndIsTheSecondClockReading)
{
    // Average, hitCount, maxValue and minValue read the clock for the start
    // and once more for the end; a record stored in between is inside.
    writeUnitFiles(1, {{T - 100, 1}, {T + 5, 9}, {T + 20, 4}});
    auto unit = loadUnit(1);
    auto scripted = [] {
        auto calls = std::make_shared<int>(0);
        return us::Clock([calls] { return (*calls)++ == 0 ? T : T + 10; });
    };
    EXPECT_DOUBLE_EQ(us::Average(*unit, 10, scripted()), 5);
    EXPECT_EQ(us::hitCount(*unit, 10, scripted()), 2);
    EXPECT_EQ(us::maxValue(*unit, 10, scripted()), 9);
}

TEST_F(Statistics, ValuesAtTheSentinelsNeverQualify)
{
    writeUnitFiles(1, {{T - 500, -9999999999.0}, {T - 400, -2e10}});
    writeUnitFiles(2, {{T - 500, 9999999999.0}, {T - 400, 2e10}});
    auto low = loadUnit(1);
    auto high = loadUnit(2, QStringLiteral("Heat"));

    // An earlier call left a date behind; a scan where nothing qualifies
    // must not report it as the date of the sentinel.
    low->minMaxTimestamp = T - 12345;
    EXPECT_EQ(us::maxValue(*low, 10, fixedClock()), us::kMaxSentinel);
    EXPECT_EQ(low->minMaxTimestamp, 0);
    EXPECT_EQ(us::minValue(*low, 10, fixedClock()), -2e10);
    EXPECT_EQ(low->minMaxTimestamp, T - 400);

    high->minMaxTimestamp = T - 12345;
    EXPECT_EQ(us::minValue(*high, 10, fixedClock()), us::kMinSentinel);
    EXPECT_EQ(high->minMaxTimestamp, 0);
    EXPECT_EQ(us::maxValue(*high, 10, fixedClock()), 2e10);
}

TEST_F(Statistics, NaNValuesAreNeitherExtremesNorHits)
{
    writeUnitFiles(1, {{T - 500, kNaN}, {T - 400, 3}, {T - 300, kNaN}});
    auto unit = loadUnit(1);
    EXPECT_EQ(us::maxValue(*unit, 10, fixedClock()), 3);
    EXPECT_EQ(us::minValue(*unit, 10, fixedClock()), 3);
    EXPECT_EQ(us::hitCount(*unit, 10, fixedClock()), 1);
}

TEST_F(Statistics, WindowLengthsOutsideTheRangeAreRefusedBeforeReading)
{
    writeUnitFiles(1, {{T - 100, 1}});
    auto unit = loadUnit(1);
    for (const qint64 minutes : {-us::kMaxWindowMinutes - 1, us::kMaxWindowMinutes + 1,
                                 std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(minutes);
        EXPECT_THROW(us::Average(*unit, minutes, fixedClock()), RequestLimitException);
        EXPECT_THROW(us::hitCount(*unit, minutes, fixedClock()), RequestLimitException);
        EXPECT_THROW(us::maxValue(*unit, minutes, fixedClock()), RequestLimitException);
        EXPECT_THROW(us::minValue(*unit, minutes, fixedClock()), RequestLimitException);
        EXPECT_THROW(us::Runtime(*unit, minutes, fixedClock()), RequestLimitException);
        EXPECT_THROW(us::DutyCycle(*unit, minutes, fixedClock()), RequestLimitException);
    }
    // The longest windows either way are answered.
    EXPECT_EQ(us::hitCount(*unit, us::kMaxWindowMinutes, fixedClock()), 1);
    EXPECT_EQ(us::DutyCycle(*unit, -us::kMaxWindowMinutes, fixedClock()), 100);
}

TEST_F(Statistics, UnitWithoutRecordsFailsEveryWindowStatistic)
{
    LogCapture log;
    writeUnitFiles(1, {});
    auto unit = loadUnit(1);
    EXPECT_ANY_THROW(us::Average(*unit, 10, fixedClock()));
    EXPECT_ANY_THROW(us::hitCount(*unit, 10, fixedClock()));
    EXPECT_ANY_THROW(us::maxValue(*unit, 10, fixedClock()));
    EXPECT_ANY_THROW(us::minValue(*unit, 10, fixedClock()));
    EXPECT_ANY_THROW(us::Runtime(*unit, 10, fixedClock()));
    EXPECT_ANY_THROW(us::DutyCycle(*unit, 10, fixedClock()));
    EXPECT_EQ(us::DutyCycleLastCycleOnly(*unit), 0);
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

TEST_F(Statistics, ReaderIsGivenBackWhenTheClockFails)
{
    // DutyCycle reads the clock once more after the scan; a failure there
    // must not leave the cache block pinned.
    writeUnitFiles(1, {{T - 500, 1}, {T - 400, 1}});
    auto unit = loadUnit(1);
    auto calls = std::make_shared<int>(0);
    us::Clock failing = [calls]() -> double {
        if ((*calls)++ > 0)
            throw std::runtime_error("clock gone");
        return T;
    };
    EXPECT_THROW(us::DutyCycle(*unit, 10, failing), std::runtime_error);
    ASSERT_FALSE(cache().ActiveDiskChunks.isEmpty());
    for (const auto& chunk : cache().ActiveDiskChunks)
        EXPECT_TRUE(chunk->InUseStreams.isEmpty());
}

struct LastCycleCase {
    const char* name;
    std::vector<Record> records;
    double expected;
};

TEST_F(Statistics, DutyCycleOfTheLastCycle)
{
    const double t = T;
    const LastCycleCase cases[] = {
        {"on, off, on", {{t, 1}, {t + 60, 0}, {t + 240, 1}}, 25},
        {"off, on, off", {{t, 0}, {t + 30, 1}, {t + 120, 0}}, 75},
        {"on to on adds nothing", {{t, 50}, {t + 10, 100}, {t + 40, 0}}, 75},
        {"only the newest three", {{t - 999, 1}, {t - 500, 0}, {t, 0}, {t + 10, 1}, {t + 40, 0}}, 75},
        {"rounded to one decimal", {{t, 1}, {t + 1, 0}, {t + 3, 1}}, 33.3},
        {"two records", {{t, 1}, {t + 60, 0}}, 0},
        {"no records", {}, 0},
        // Three records of one date: a cycle of no length, not 0 / 0.
        {"equal dates", {{t, 1}, {t, 0}, {t, 0}}, 0},
    };
    double id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeUnitFiles(id, c.records);
        auto unit = loadUnit(id);
        const double result = UnitStatistics::DutyCycleLastCycleOnly(*unit);
        EXPECT_TRUE(std::isfinite(result));
        EXPECT_DOUBLE_EQ(result, c.expected);
        id += 1;
    }
}
