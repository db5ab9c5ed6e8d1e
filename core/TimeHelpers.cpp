#include "core/TimeHelpers.h"

#include "platform/Clocks.h"
#include "platform/NumberFormat.h"

#include <QLocale>
#include <cmath>

namespace Globals {

double cocoaMicroseconds()
{
    return std::floor(Clocks::Microseconds());
}

double uniqueMicroseconds()
{
    return std::floor(Clocks::UniqueMicroseconds());
}

void dayStart(DateValue& date)
{
    date.setTotalSeconds(DateValue::SecondsFromFields(date.Year(), date.Month(), date.Day(), 0, 0, 0));
}

DateValue DoubleToDate(double seconds)
{
    return DateValue(seconds);
}

void MostRecent5Minutes(DateValue& date)
{
    // Counted from the date's own midnight, not today's: a date of another
    // day (a caller near midnight) then still lands on its own boundary
    // instead of wrapping through an unsigned difference. Seconds are wall
    // time, so a day with a clock change still has its boundaries at :00,
    // :05, ...
    DateValue midnight = date;
    dayStart(midnight);
    const double elapsed = std::floor(date.TotalSeconds() - midnight.TotalSeconds());
    date.setTotalSeconds(date.TotalSeconds() - std::fmod(elapsed, 300.0));
}

QString SpecialDisplayDoubleToString(double value)
{
    // "-0.#" rather than "-#.#": a value below 1 keeps its leading zero
    // ("0.5", not ".5"), and zero shows "0", not an empty text.
    QString text = Format(value, QStringLiteral("-0.#"), QLocale::c());
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

}  // namespace Globals
