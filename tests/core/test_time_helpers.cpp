// Date, clock and number helpers of Globals, including days with a clock
// change and dates on either side of midnight.

#include "core/TimeHelpers.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Runs the test in a zone with clock changes, so that a helper that wrongly
// went through real instants would be off by an hour on those days.
class BerlinTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadTz = false;
};

double at(int y, int mo, int d, int h, int mi, double s)
{
    return DateValue::SecondsFromFields(y, mo, d, h, mi, s);
}

}  // namespace

TEST_F(BerlinTime, MostRecent5MinutesFallsOnTheDatesOwnBoundaries)
{
    struct Case {
        const char* what;
        double given;
        double expected;
    };
    const DateValue now = DateValue::Now();
    const int y = now.Year(), mo = now.Month(), d = now.Day();
    const Case cases[] = {
        {"mid-morning", at(y, mo, d, 10, 7, 42), at(y, mo, d, 10, 5, 0)},
        {"on a boundary", at(y, mo, d, 10, 5, 0), at(y, mo, d, 10, 5, 0)},
        {"just after midnight", at(y, mo, d, 0, 4, 59), at(y, mo, d, 0, 0, 0)},
        {"fraction kept", at(y, mo, d, 10, 7, 42.25), at(y, mo, d, 10, 5, 0.25)},
        // A date of yesterday (a caller just after midnight) stays on
        // yesterday's boundaries.
        {"yesterday late", at(y, mo, d - 1, 23, 59, 59), at(y, mo, d - 1, 23, 55, 0)},
        {"tomorrow", at(y, mo, d + 1, 0, 12, 0), at(y, mo, d + 1, 0, 10, 0)},
        // Spring forward (02:00 -> 03:00) and fall back (03:00 -> 02:00).
        {"spring-forward day", at(2024, 3, 31, 3, 7, 42), at(2024, 3, 31, 3, 5, 0)},
        {"fall-back day", at(2024, 10, 27, 23, 59, 59), at(2024, 10, 27, 23, 55, 0)},
    };
    for (const Case& c : cases) {
        DateValue date(c.given);
        Globals::MostRecent5Minutes(date);
        EXPECT_DOUBLE_EQ(date.TotalSeconds(), c.expected) << c.what;
    }
}

TEST_F(BerlinTime, DayStartIsMidnightOfTheSameDay)
{
    for (double given : {at(2024, 3, 31, 15, 30, 5), at(2024, 10, 27, 2, 30, 0), at(2023, 12, 31, 23, 59, 59)}) {
        DateValue date(given);
        const int day = date.Day();
        Globals::dayStart(date);
        EXPECT_EQ(date.Day(), day);
        EXPECT_EQ(date.Hour(), 0);
        EXPECT_EQ(date.Minute(), 0);
        EXPECT_EQ(date.Second(), 0);
        EXPECT_EQ(std::fmod(date.TotalSeconds(), 86400.0), 0.0);
    }
}

TEST(TimeHelpers, DoubleToDateOfZeroIsTheEpoch)
{
    const DateValue date = Globals::DoubleToDate(0);
    EXPECT_EQ(date.Year(), 1904);
    EXPECT_EQ(date.Month(), 1);
    EXPECT_EQ(date.Day(), 1);
    EXPECT_EQ(date.Hour(), 0);
    EXPECT_EQ(date.Second(), 0);
}

TEST(TimeHelpers, ClocksGiveWholeMicroseconds)
{
    const double a = Globals::cocoaMicroseconds();
    const double b = Globals::cocoaMicroseconds();
    EXPECT_EQ(a, std::floor(a));
    EXPECT_GE(b, a);
    // Ids never repeat, even when asked twice in the same microsecond.
    const double id1 = Globals::uniqueMicroseconds();
    const double id2 = Globals::uniqueMicroseconds();
    EXPECT_EQ(id1, std::floor(id1));
    EXPECT_GT(id2, id1);
}

TEST(TimeHelpers, SpecialDisplayDoubleToString)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},     {3.14, "3.1"}, {-2.06, "-2.1"}, {7.96, "8"},  {1234.56, "1234.6"}, {0.5, "0.5"},
        {-0.5, "-0.5"}, {0, "0"},      {0.04, "0"},     {-0.04, "0"}, {99.95, "100"},      {-7.96, "-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Globals::SpecialDisplayDoubleToString(c.value), QString::fromLatin1(c.text)) << c.value;
}
