#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A point in time as the store keeps it: a double of seconds since
// 1904-01-01 00:00 in LOCAL WALL TIME. "Wall time" means the count is taken
// on the calendar the clock on the wall shows, as if every day had exactly
// 86,400 seconds: 10:00 on a day with a DST change is still 10 hours after
// that day's midnight in this count, however many real seconds passed.
// So fields -> seconds -> fields is exact for every representable field
// combination, and arithmetic on days (+86,400) never drifts by an hour.
//
// Only the conversion to and from real instants (QDateTime, "now") meets the
// time zone:
// - a wall time that does not exist (the hour skipped when clocks spring
//   forward) maps to the instant the same number of seconds after the last
//   valid wall time before the gap, i.e. 02:30 on a spring-forward day in
//   Europe/Berlin becomes 03:30 CEST; converting that instant back gives the
//   03:30 wall time. Nothing ever fails or becomes invalid.
// - a wall time that occurs twice (the hour repeated when clocks fall back)
//   maps to its FIRST occurrence (daylight time); both real instants of that
//   hour convert to the same wall-time seconds.
//
// 0 means "no date" to the rest of the program; the type itself treats it as
// 1904-01-01 00:00:00 like any other value.
class DateValue {
public:
    // The current local date and time, whole seconds.
    DateValue();
    explicit DateValue(double totalSeconds);
    // Calendar fields; out-of-range values roll over as the setters do.
    DateValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static DateValue Now();
    static DateValue FromQDateTime(const QDateTime& dt);

    double TotalSeconds() const { return m_seconds; }
    void setTotalSeconds(double s) { m_seconds = s; }

    // Calendar fields of the wall time. A fraction of a second in
    // TotalSeconds is kept by field setters and dropped by Second().
    int Year() const;
    int Month() const;  // 1..12
    int Day() const;    // 1..31
    int Hour() const;   // 0..23
    int Minute() const;
    int Second() const;
    int DayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
    int DayOfYear() const;  // 1..366

    // Each setter changes one field and then normalises the whole date, as
    // the framework did: Day = 32 in January is February 1, Month = 13 is
    // January of the next year, Hour = -1 is 23:00 the day before, Day = 0
    // is the last day of the previous month. Day 31 kept while Month is set
    // to a shorter month rolls over too (Jan 31, Month = 2 gives March 3, or
    // March 2 in a leap year).
    void setYear(int v);
    void setMonth(int v);
    void setDay(int v);
    void setHour(int v);
    void setMinute(int v);
    void setSecond(int v);

    // The real instant this wall time stands for (see the class comment for
    // gaps and repeated hours), in local time.
    QDateTime toQDateTime() const;

    // Texts in the locale's forms; the default is the system locale.
    QString ShortDate(const QLocale& locale = QLocale::system()) const;
    QString LongDate(const QLocale& locale = QLocale::system()) const;
    QString AbbreviatedDate(const QLocale& locale = QLocale::system()) const;
    QString ShortTime(const QLocale& locale = QLocale::system()) const;
    QString LongTime(const QLocale& locale = QLocale::system()) const;
    // "YYYY-MM-DD HH:MM:SS", locale-independent.
    QString SQLDateTime() const;
    QString SQLDate() const;  // "YYYY-MM-DD"

    // Seconds since 1904-01-01 00:00 of the given wall-time fields, no time
    // zone involved; out-of-range fields roll over.
    static double SecondsFromFields(int year, int month, int day, int hour, int minute, double second);

    bool operator==(const DateValue& o) const { return m_seconds == o.m_seconds; }
    bool operator!=(const DateValue& o) const { return m_seconds != o.m_seconds; }
    bool operator<(const DateValue& o) const { return m_seconds < o.m_seconds; }

private:
    struct Fields {
        int year, month, day, hour, minute, second;
        double fraction;
    };
    Fields fields() const;
    void setFields(const Fields& f);

    double m_seconds = 0;
};
