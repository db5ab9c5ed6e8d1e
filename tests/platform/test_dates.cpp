/*
 * Checks a date type that counts seconds from 1904-01-01 00:00:00 in wall time, with no zone of
 * its own. Tables and Qt's calendar test the mapping between seconds and fields, and the setters
 * are tested with values outside their field's range. A time zone matters only when a value is
 * turned into a QDateTime or back, so those tests first fix TZ for their own scope and then walk
 * through daylight-saving changes. The rest covers locale texts, the current time and doubles far
 * outside the calendar.
 */
#include "platform/DateValue.h"
#include "tests/support/ParamName.h"

#include <gtest/gtest.h>
#include <limits>

#include <QDate>
#include <QTime>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs a test under a fixed time zone and restores the process's own one.
class ScopedTimeZone {
public:
    // TZ belongs to the whole process, so the object must exist before the first conversion of a
    // test and live until its last. Its destructor also runs when an ASSERT leaves the test early.
    explicit ScopedTimeZone(const char* tz)
    {
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library read the changed TZ now; the destructor does the same after
        // restoring it.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty if TZ was not set at all, which the destructor must restore with unsetenv and not with
    // an empty value.
    std::optional<std::string> m_old;
};

struct FieldsCase {
    int year, month, day, hour, minute, second;
    double seconds;
};

// Fixed points: the 1904 epoch, the Unix epoch (2,082,844,800 s later) and
// the 2001 reference date (3,061,152,000), leap days and dates before 1904.
const FieldsCase kFieldCases[] = {
    {1904, 1, 1, 0, 0, 0, 0},
    {1904, 1, 1, 0, 0, 1, 1},
    {1904, 1, 2, 0, 0, 0, 86400},
    {1904, 2, 29, 0, 0, 0, 59 * 86400.0},
    {1904, 3, 1, 0, 0, 0, 60 * 86400.0},
    {1905, 1, 1, 0, 0, 0, 366 * 86400.0},
    {1903, 12, 31, 23, 59, 59, -1},
    {1900, 3, 1, 0, 0, 0, -1401 * 86400.0},
    {1970, 1, 1, 0, 0, 0, 2082844800},
    {2001, 1, 1, 0, 0, 0, 3061152000},
    {2000, 2, 29, 12, 30, 15, 3029529600.0 + 59 * 86400 + 12 * 3600 + 30 * 60 + 15},
    {2024, 3, 31, 2, 30, 0, 3794697000},
};

class DateFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(DateFields, MapBothWays)
{
    const FieldsCase& c = GetParam();
    EXPECT_EQ(DateValue::SecondsFromFields(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds);
    // Negative counts must round down, not towards zero. The row with -1 is 23:59:59 on
    // 1903-12-31; cutting -1/86400 to 0 would put it on 1904-01-01.
    const DateValue d(c.seconds);
    EXPECT_EQ(d.Year(), c.year);
    EXPECT_EQ(d.Month(), c.month);
    EXPECT_EQ(d.Day(), c.day);
    EXPECT_EQ(d.Hour(), c.hour);
    EXPECT_EQ(d.Minute(), c.minute);
    EXPECT_EQ(d.Second(), c.second);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateFields, ::testing::ValuesIn(kFieldCases), [](const auto& info) {
    const FieldsCase& c = info.param;
    char name[40];
    // The time is part of the name because two rows share 1904-01-01 and GoogleTest needs unique
    // names.
    std::snprintf(name, sizeof name, "%04d_%02d_%02d_%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return std::string(name);
});

TEST(DateValue, AgreesWithQDateOverFourCenturies)
{
    // Every day from 1800 to 2200 against Qt's own calendar, at a time of day
    // that exercises all fields.
    const QDate epoch(1904, 1, 1);
    // The range holds the century years 1800, 1900 and 2100, which are not leap years, and 2000,
    // which is one.
    for (QDate q(1800, 1, 1); q < QDate(2200, 1, 1); q = q.addDays(1)) {
        // daysTo is negative before 1904: for 1903-12-31 it gives -1, so s is -86400 + 86398 = -2,
        // two seconds before the epoch.
        const double s = double(epoch.daysTo(q)) * 86400 + 23 * 3600 + 59 * 60 + 58;
        const DateValue d(s);
        ASSERT_EQ(d.Year(), q.year()) << q.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(d.Month(), q.month());
        ASSERT_EQ(d.Day(), q.day());
        ASSERT_EQ(d.DayOfYear(), q.dayOfYear());
        ASSERT_EQ(d.DayOfWeek(), q.dayOfWeek() % 7 + 1);  // Qt: Monday 1 .. Sunday 7
        ASSERT_EQ(DateValue(q.year(), q.month(), q.day(), 23, 59, 58).TotalSeconds(), s);
    }
}

struct WeekdayCase {
    int year, month, day, dayOfWeek, dayOfYear;
};

const WeekdayCase kWeekdayCases[] = {
    {1904, 1, 1, 6, 1},      // Friday
    {1904, 12, 31, 7, 366},  // leap year
    {1900, 1, 1, 2, 1},      // Monday, before the epoch
    {1900, 12, 31, 2, 365},  // 1900 is no leap year
    {2000, 12, 31, 1, 366},  // 2000 is one
    {2100, 12, 31, 6, 365},  // 2100 is not
    {2024, 3, 10, 1, 70},    // Sunday
};

class DateWeekday : public ::testing::TestWithParam<WeekdayCase> {};

TEST_P(DateWeekday, CountsSundayAsOne)
{
    const WeekdayCase& c = GetParam();
    // An hour after midnight catches wrong rounding before the epoch. 1900-01-01 13:00 is about
    // -1459.46 days; it must round down to -1460, a Monday (2), while cutting to -1459 would give
    // Tuesday (3).
    const DateValue d(c.year, c.month, c.day, 13, 0, 0);
    EXPECT_EQ(d.DayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(d.DayOfYear(), c.dayOfYear);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateWeekday, ::testing::ValuesIn(kWeekdayCases), [](const auto& info) {
    const WeekdayCase& c = info.param;
    char name[24];
    std::snprintf(name, sizeof name, "%04d_%02d_%02d", c.year, c.month, c.day);
    return std::string(name);
});

// The order must match kFieldNames, which is indexed with these values.
enum class Field { Year, Month, Day, Hour, Minute, Second };

struct SetCase {
    const char* start;  // SQL form
    Field field;
    int value;
    const char* expected;
};

// A value out of range carries into the larger fields. Month 2 on January 31 means February 31,
// which is March 3 in 2023 and March 2 in the leap year 2024. Month 0 is December of the year
// before, and -11 is January of that same earlier year. Second 3630 on 23:59 runs past midnight to
// 00:59:30.
const SetCase kSetCases[] = {
    {"2023-01-15 10:20:30", Field::Day, 32, "2023-02-01 10:20:30"},
    {"2023-01-15 10:20:30", Field::Day, 0, "2022-12-31 10:20:30"},
    {"2024-03-15 10:20:30", Field::Day, 0, "2024-02-29 10:20:30"},
    {"2023-01-31 10:20:30", Field::Month, 2, "2023-03-03 10:20:30"},
    {"2024-01-31 10:20:30", Field::Month, 2, "2024-03-02 10:20:30"},
    {"2023-05-15 10:20:30", Field::Month, 13, "2024-01-15 10:20:30"},
    {"2023-05-15 10:20:30", Field::Month, 0, "2022-12-15 10:20:30"},
    {"2023-05-15 10:20:30", Field::Month, -11, "2022-01-15 10:20:30"},
    {"2024-02-29 10:20:30", Field::Year, 2023, "2023-03-01 10:20:30"},
    {"2023-03-01 00:20:30", Field::Hour, -1, "2023-02-28 23:20:30"},
    {"2023-12-31 10:20:30", Field::Hour, 24, "2024-01-01 00:20:30"},
    {"2023-12-31 23:59:30", Field::Minute, 60, "2024-01-01 00:00:30"},
    {"2023-12-31 23:59:30", Field::Second, 30 + 3600, "2024-01-01 00:59:30"},
    {"2023-01-01 00:00:00", Field::Second, -1, "2022-12-31 23:59:59"},
    {"2023-06-15 12:00:00", Field::Day, 365, "2024-05-30 12:00:00"},
};

DateValue fromSql(const char* text)
{
    int y, mo, d, h, mi, s;
    // Needs all six fields in the text, as every start value in the table has. %d reads "08" as
    // decimal 8, where %i would take the leading zero as octal.
    sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return DateValue(y, mo, d, h, mi, s);
}

class DateSetters : public ::testing::TestWithParam<SetCase> {};

TEST_P(DateSetters, NormaliseOverflow)
{
    const SetCase& c = GetParam();
    DateValue d = fromSql(c.start);
    // Proves that parsing and formatting agree before the setter runs, so a later mismatch points
    // at the setter.
    ASSERT_EQ(d.SQLDateTime().toStdString(), c.start);
    switch (c.field) {
    case Field::Year:
        d.setYear(c.value);
        break;
    case Field::Month:
        d.setMonth(c.value);
        break;
    case Field::Day:
        d.setDay(c.value);
        break;
    case Field::Hour:
        d.setHour(c.value);
        break;
    case Field::Minute:
        d.setMinute(c.value);
        break;
    case Field::Second:
        d.setSecond(c.value);
        break;
    }
    EXPECT_EQ(d.SQLDateTime().toStdString(), c.expected);
}

const char* const kFieldNames[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

INSTANTIATE_TEST_SUITE_P(Calendar, DateSetters, ::testing::ValuesIn(kSetCases), [](const auto& info) {
    // The start text alone would not be unique: "2023-01-15 10:20:30" appears with day 32 and with
    // day 0.
    const SetCase& c = info.param;
    return testsupport::ParamName(
        {testsupport::ParamWord(c.start), kFieldNames[int(c.field)], testsupport::ParamWord(double(c.value))});
});

TEST(DateValue, KeepsTheFractionOfASecondThroughFieldSetters)
{
    DateValue d(3600.25);
    EXPECT_EQ(d.Hour(), 1);
    EXPECT_EQ(d.Second(), 0);
    // 3600.25 is 01:00:00 and a quarter second. Minute 2 adds 120, and the fraction must survive,
    // giving 3720.25.
    d.setMinute(2);
    EXPECT_DOUBLE_EQ(d.TotalSeconds(), 3720.25);
    DateValue before(-0.5);  // half a second before the epoch
    EXPECT_EQ(before.SQLDateTime(), "1903-12-31 23:59:59");
}

TEST(DateValue, SqlFormsPadEveryField)
{
    const DateValue d(1905, 2, 3, 4, 5, 6);
    EXPECT_EQ(d.SQLDateTime(), "1905-02-03 04:05:06");
    EXPECT_EQ(d.SQLDate(), "1905-02-03");
}

struct DstDay {
    const char* zone;
    int year, month, day;
    // For a repeated hour this only documents the row; the test compares it only when a wall time
    // has moved.
    int gapOrRepeatHour;  // the wall hour skipped or repeated
    bool springForward;
};

const DstDay kDstDays[] = {
    {"Europe/Berlin", 2024, 3, 31, 2, true},       {"Europe/Berlin", 2024, 10, 27, 2, false},
    {"America/New_York", 2024, 3, 10, 2, true},    {"America/New_York", 2024, 11, 3, 1, false},
    {"Australia/Lord_Howe", 2024, 4, 7, 1, false},  // half-hour shift (repeats 1:30-2:00)
};

class DstChangeDay : public ::testing::TestWithParam<DstDay> {};

// Every second of a DST change day: the wall time maps to an instant whose
// local wall time is the same (fields exact), except in the spring-forward
// gap, where it lands one shift later; and every instant of the day maps back
// to the wall time the clock showed.
TEST_P(DstChangeDay, EverySecondRoundTrips)
{
    const DstDay& c = GetParam();
    ScopedTimeZone tz(c.zone);
    // Counted in wall time, so adding s from 0 to 86399 names every clock time of the day,
    // including those the zone skips.
    const double midnight = DateValue::SecondsFromFields(c.year, c.month, c.day, 0, 0, 0);
    int skipped = 0;
    for (int s = 0; s < 86400; ++s) {
        const DateValue wall(midnight + s);
        // fields -> seconds -> fields exact regardless of the zone
        ASSERT_EQ(DateValue(wall.Year(), wall.Month(), wall.Day(), wall.Hour(), wall.Minute(), wall.Second()), wall);
        ASSERT_EQ(wall.Hour(), s / 3600);
        const QDateTime q = wall.toQDateTime();
        ASSERT_TRUE(q.isValid());
        const DateValue back = DateValue::FromQDateTime(q);
        if (back == wall) {
            ASSERT_EQ(q.date(), QDate(c.year, c.month, c.day));
            ASSERT_EQ(q.time(), QTime(s / 3600, s / 60 % 60, s % 60));
        } else {
            // Only a wall time that does not exist may move, and forward by
            // the shift.
            ASSERT_TRUE(c.springForward) << wall.SQLDateTime().toStdString();
            ASSERT_EQ(wall.Hour(), c.gapOrRepeatHour);
            // In Berlin, 02:30:00 on 2024-03-31 comes back as 03:30:00, 3600 seconds later. Both
            // spring rows shift by a full hour.
            ASSERT_EQ(back.TotalSeconds() - wall.TotalSeconds(), 3600.0);
            ++skipped;
        }
    }
    EXPECT_EQ(skipped, c.springForward ? 3600 : 0);

    // Real instants of the whole day (25, 24 or 23 hours) all map to a wall
    // time on that day, and the local fields Qt reports agree.
    const qint64 first = DateValue(midnight).toQDateTime().toSecsSinceEpoch();
    const qint64 last = DateValue(midnight + 86399).toQDateTime().toSecsSinceEpoch();
    for (qint64 u = first; u <= last; ++u) {
        const QDateTime q = QDateTime::fromSecsSinceEpoch(u, Qt::LocalTime);
        const DateValue d = DateValue::FromQDateTime(q);
        ASSERT_EQ(d.Day(), c.day);
        ASSERT_EQ(d.Hour(), q.time().hour());
        ASSERT_EQ(d.Minute(), q.time().minute());
        ASSERT_EQ(d.Second(), q.time().second());
    }
    // Both ends count, hence + 1. The expected lengths are 82,800 seconds in spring, 90,000 in
    // autumn and 88,200 for the half-hour change.
    const qint64 realLength = last - first + 1;
    EXPECT_EQ(realLength, c.springForward
                              ? 86400 - 3600
                              : (std::string(c.zone) == "Australia/Lord_Howe" ? 86400 + 1800 : 86400 + 3600));
}

INSTANTIATE_TEST_SUITE_P(Zones, DstChangeDay, ::testing::ValuesIn(kDstDays), [](const auto& info) {
    const DstDay& c = info.param;
    char day[24];
    std::snprintf(day, sizeof day, "%04d_%02d_%02d", c.year, c.month, c.day);
    return testsupport::ParamName({testsupport::ParamWord(c.zone), day});
});

TEST(DateValueDst, RepeatedHourTakesItsFirstOccurrence)
{
    ScopedTimeZone tz("Europe/Berlin");
    // 02:30 happens twice that night, at offset +2 and again at +1. Both instants give the same
    // DateValue, so converting the second one to a DateValue and back lands an hour earlier.
    const DateValue wall(2024, 10, 27, 2, 30, 0);
    const QDateTime q = wall.toQDateTime();
    EXPECT_EQ(q.offsetFromUtc(), 7200);  // still summer time
    // The second occurrence, an hour later in real time, has the same wall
    // time.
    EXPECT_EQ(DateValue::FromQDateTime(q.addSecs(3600)), wall);
}

TEST(DateValueDst, SkippedHourLandsPastTheGap)
{
    ScopedTimeZone tz("America/New_York");
    // 02:30 does not exist that day. Read with the offset before the change, -5 hours, it is 07:30
    // UTC, which the clock shows as 03:30 at -4 hours.
    const QDateTime q = DateValue(2024, 3, 10, 2, 30, 0).toQDateTime();
    EXPECT_EQ(q.time(), QTime(3, 30));
    EXPECT_EQ(q.offsetFromUtc(), -4 * 3600);
}

TEST(DateValueDst, DayArithmeticKeepsTheWallClockHour)
{
    // Adding 86,400 across a change keeps 10:00 at 10:00, while the real
    // times differ by 23 or 25 hours.
    ScopedTimeZone tz("Europe/Berlin");
    const DateValue sat(2024, 3, 30, 10, 0, 0);
    const DateValue sun(sat.TotalSeconds() + 86400);
    EXPECT_EQ(sun.Hour(), 10);
    // Saturday 10:00 is 09:00 UTC and Sunday 10:00 is 08:00 UTC, so only 23 real hours pass.
    EXPECT_EQ(sat.toQDateTime().secsTo(sun.toQDateTime()), 23 * 3600);
}

TEST(DateValue, ConvertsInstantsOfAnyTimeSpec)
{
    ScopedTimeZone tz("America/New_York");
    // The conversion must go through local time whatever zone the QDateTime carries: 16:00 UTC in
    // July is 12:00 in New York. The 250 ms must survive both directions.
    const QDateTime utc(QDate(2024, 7, 1), QTime(16, 0, 0, 250), Qt::UTC);
    const DateValue d = DateValue::FromQDateTime(utc);
    EXPECT_EQ(d.SQLDateTime(), "2024-07-01 12:00:00");
    EXPECT_DOUBLE_EQ(d.TotalSeconds() - std::floor(d.TotalSeconds()), 0.25);
    EXPECT_EQ(d.toQDateTime().toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
}

TEST(DateValue, NowIsTheLocalWallClock)
{
    ScopedTimeZone tz("America/New_York");
    const QDateTime before = QDateTime::currentDateTime();
    // The default value is the current time cut to whole seconds, so it may lie just below the
    // earlier reading. That is why the lower limit is rounded down and the upper one is not.
    const DateValue now;
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(now.TotalSeconds(), std::floor(now.TotalSeconds()));
    EXPECT_GE(now.TotalSeconds(), std::floor(DateValue::FromQDateTime(before).TotalSeconds()));
    EXPECT_LE(now.TotalSeconds(), DateValue::FromQDateTime(after).TotalSeconds());
}

struct TextCase {
    const char* locale;
    const char* shortDate;
    const char* longDate;
    const char* abbreviatedDate;
    const char* shortTime;
    const char* longTime;
};

const TextCase kTextCases[] = {
    {"en_US", "2/3/98", "Tuesday, February 3, 1998", "Feb 3, 1998", "3:04 PM", "3:04:05 PM"},
    {"de_DE", "03.02.98", "Dienstag, 3. Februar 1998", "3. Feb. 1998", "15:04", "15:04:05"},
    {"en_GB", "03/02/1998", "Tuesday, 3 February 1998", "3 Feb 1998", "15:04", "15:04:05"},
};

class DateTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTexts, FollowTheLocale)
{
    const TextCase& c = GetParam();
    const QLocale loc{QString::fromUtf8(c.locale)};
    // Single-digit day, month, minute and second show where a locale pads with zeros, and hour 15
    // shows whether it uses a 12-hour clock.
    const DateValue d(1998, 2, 3, 15, 4, 5);
    EXPECT_EQ(d.ShortDate(loc).toStdString(), c.shortDate);
    EXPECT_EQ(d.LongDate(loc).toStdString(), c.longDate);
    EXPECT_EQ(d.AbbreviatedDate(loc).toStdString(), c.abbreviatedDate);
    EXPECT_EQ(d.ShortTime(loc).toStdString(), c.shortTime);
    EXPECT_EQ(d.LongTime(loc).toStdString(), c.longTime);
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(DateValue, TextsShowTheWallTimeEvenInAGap)
{
    ScopedTimeZone tz("Europe/Berlin");
    const QLocale loc{QStringLiteral("de_DE")};
    // The text must come from the stored fields. Going through toQDateTime would move this skipped
    // time to 03:30:00.
    EXPECT_EQ(DateValue(2024, 3, 31, 2, 30, 0).LongTime(loc), "02:30:00");
}

}  // namespace

// Dates from damaged files or packets can be any double; reading their
// fields must not overflow the day arithmetic.
TEST(DateValue, DatesBeyondTheCalendarArePinned)
{
    // NaN and infinity have no day number, so they read as the epoch year, the same as the plain
    // 0.0 row.
    const struct {
        double seconds;
        int year;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1904},
        {std::numeric_limits<double>::infinity(), 1904},
        {0.0, 1904},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateValue(c.seconds).Year(), c.year) << c.seconds;
    // Finite but huge: this is about 6.4e23 days, more than a 64-bit integer can hold (about
    // 9.2e18). Such a value must stop at a far limit on its own side of the epoch and not fall
    // back to 1904.
    EXPECT_GT(DateValue(5.53402e+28).Year(), 30000000);
    EXPECT_LT(DateValue(-5.53402e+28).Year(), -30000000);
}
