#include "platform/DateValue.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// Days from 1904-01-01 to 1970-01-01.
constexpr qint64 kDays1904To1970 = 24107;
constexpr qint64 kSeconds1904To1970 = kDays1904To1970 * kSecondsPerDay;  // 2,082,844,800

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Proleptic Gregorian calendar <-> days since 1970-01-01 (H. Hinnant's
// civil-days algorithms), exact for any year.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

// The local UTC offset at a real instant (seconds since the Unix epoch), as
// the C library sees the time zone (TZ and tzset, which Qt's local time also
// follows).
qint64 offsetAt(qint64 unixSeconds)
{
    const time_t t = time_t(unixSeconds);
    struct tm tmv {};
    if (!localtime_r(&t, &tmv))
        return 0;
    return tmv.tm_gmtoff;
}

// The real instant of a local wall time given as seconds since 1970-01-01
// 00:00 wall time. Repeated wall times take their first occurrence; wall
// times in a gap keep the offset from before the gap (so they land the same
// distance past the transition).
qint64 instantOfWall(qint64 wall)
{
    std::set<qint64> offsets{offsetAt(wall - kSecondsPerDay), offsetAt(wall), offsetAt(wall + kSecondsPerDay)};
    bool found = false;
    qint64 best = 0;
    for (qint64 off : offsets) {
        const qint64 u = wall - off;
        if (offsetAt(u) == off && (!found || u < best)) {
            best = u;
            found = true;
        }
    }
    if (found)
        return best;
    // A gap: the offset grows at the transition, so the offset from before it
    // is the smallest one around.
    return wall - *offsets.begin();
}

// Remove the time-zone token 't' (outside quotes) from a Qt time format.
QString withoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

// The locale's long date form without the weekday and with abbreviated month
// names: "Feb 3, 1998" in en_US, "3. Feb. 1998" in de_DE.
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::LongFormat);
    // Drop the weekday token and the punctuation and blanks that join it to
    // the rest.
    const qsizetype w = f.indexOf(QStringLiteral("dddd"));
    if (w >= 0) {
        qsizetype end = w + 4;
        while (end < f.size() && (f[end] == u',' || f[end] == u' ' || f[end] == u'\u060c'))
            ++end;
        qsizetype begin = w;
        if (end == f.size())  // weekday at the end: take the joiner before it
            while (begin > 0 && (f[begin - 1] == u',' || f[begin - 1] == u' '))
                --begin;
        f.remove(begin, end - begin);
    }
    f.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return f.trimmed();
}

}  // namespace

DateValue::DateValue() : DateValue(Now()) {}

DateValue::DateValue(double totalSeconds) : m_seconds(totalSeconds) {}

DateValue::DateValue(int year, int month, int day, int hour, int minute, int second)
    : m_seconds(SecondsFromFields(year, month, day, hour, minute, second))
{}

DateValue DateValue::Now()
{
    const qint64 u = QDateTime::currentSecsSinceEpoch();
    return DateValue(double(u + offsetAt(u) + kSeconds1904To1970));
}

DateValue DateValue::FromQDateTime(const QDateTime& dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    const qint64 u = floorDiv(ms, 1000);
    const double frac = double(ms - u * 1000) / 1000.0;
    return DateValue(double(u + offsetAt(u) + kSeconds1904To1970) + frac);
}

double DateValue::SecondsFromFields(int year, int month, int day, int hour, int minute, double second)
{
    // Months roll into years first; days, hours, minutes and seconds are
    // plain offsets from the first of that month.
    const qint64 m0 = qint64(month) - 1;
    const qint64 y = qint64(year) + floorDiv(m0, 12);
    const int m = int(m0 - floorDiv(m0, 12) * 12) + 1;
    const qint64 days = daysFromCivil(y, m, 1) + kDays1904To1970 + (qint64(day) - 1);
    return double(days * kSecondsPerDay + qint64(hour) * 3600 + qint64(minute) * 60) + second;
}

DateValue::Fields DateValue::fields() const
{
    // A date read from damaged input can be any double: the calendar
    // arithmetic holds about 31 million years either way, so anything
    // beyond (or not a number) is shown pinned rather than overflowing.
    constexpr double kLimit = 1e15;
    const double seconds = std::isfinite(m_seconds) ? std::clamp(m_seconds, -kLimit, kLimit) : 0.0;
    const double whole = std::floor(seconds);
    const qint64 s = qint64(whole);
    Fields f{};
    f.fraction = seconds - whole;
    const qint64 days = floorDiv(s, kSecondsPerDay);
    const qint64 rest = s - days * kSecondsPerDay;
    qint64 y;
    civilFromDays(days - kDays1904To1970, y, f.month, f.day);
    f.year = int(y);
    f.hour = int(rest / 3600);
    f.minute = int(rest % 3600 / 60);
    f.second = int(rest % 60);
    return f;
}

void DateValue::setFields(const Fields& f)
{
    m_seconds = SecondsFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second + f.fraction);
}

int DateValue::Year() const
{
    return fields().year;
}
int DateValue::Month() const
{
    return fields().month;
}
int DateValue::Day() const
{
    return fields().day;
}
int DateValue::Hour() const
{
    return fields().hour;
}
int DateValue::Minute() const
{
    return fields().minute;
}
int DateValue::Second() const
{
    return fields().second;
}

int DateValue::DayOfWeek() const
{
    // 1904-01-01 was a Friday (6 with Sunday = 1).
    const qint64 days = floorDiv(qint64(std::floor(m_seconds)), kSecondsPerDay);
    return int(((days + 5) % 7 + 7) % 7) + 1;
}

int DateValue::DayOfYear() const
{
    const Fields f = fields();
    const qint64 days = floorDiv(qint64(std::floor(m_seconds)), kSecondsPerDay);
    return int(days - (daysFromCivil(f.year, 1, 1) + kDays1904To1970)) + 1;
}

void DateValue::setYear(int v)
{
    Fields f = fields();
    f.year = v;
    setFields(f);
}
void DateValue::setMonth(int v)
{
    Fields f = fields();
    f.month = v;
    setFields(f);
}
void DateValue::setDay(int v)
{
    Fields f = fields();
    f.day = v;
    setFields(f);
}
void DateValue::setHour(int v)
{
    Fields f = fields();
    f.hour = v;
    setFields(f);
}
void DateValue::setMinute(int v)
{
    Fields f = fields();
    f.minute = v;
    setFields(f);
}
void DateValue::setSecond(int v)
{
    Fields f = fields();
    f.second = v;
    setFields(f);
}

QDateTime DateValue::toQDateTime() const
{
    const double whole = std::floor(m_seconds);
    const qint64 wall = qint64(whole) - kSeconds1904To1970;
    const qint64 ms = qint64(std::llround((m_seconds - whole) * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(instantOfWall(wall) * 1000 + ms, Qt::LocalTime);
}

QString DateValue::ShortDate(const QLocale& locale) const
{
    const Fields f = fields();
    return locale.toString(QDate(f.year, f.month, f.day), QLocale::ShortFormat);
}

QString DateValue::LongDate(const QLocale& locale) const
{
    const Fields f = fields();
    return locale.toString(QDate(f.year, f.month, f.day), QLocale::LongFormat);
}

QString DateValue::AbbreviatedDate(const QLocale& locale) const
{
    const Fields f = fields();
    return locale.toString(QDate(f.year, f.month, f.day), abbreviatedDateFormat(locale));
}

QString DateValue::ShortTime(const QLocale& locale) const
{
    const Fields f = fields();
    return locale.toString(QTime(f.hour, f.minute, f.second), withoutZone(locale.timeFormat(QLocale::ShortFormat)));
}

QString DateValue::LongTime(const QLocale& locale) const
{
    // The long time form without the zone name: "3:04:05 PM", "15:04:05".
    const Fields f = fields();
    return locale.toString(QTime(f.hour, f.minute, f.second), withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QString DateValue::SQLDate() const
{
    const Fields f = fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

QString DateValue::SQLDateTime() const
{
    const Fields f = fields();
    return SQLDate() + QStringLiteral(" %1:%2:%3")
                           .arg(f.hour, 2, 10, QLatin1Char('0'))
                           .arg(f.minute, 2, 10, QLatin1Char('0'))
                           .arg(f.second, 2, 10, QLatin1Char('0'));
}
