#pragma once
// The small clock, date and number helpers shared by every subsystem.

#include "platform/DateValue.h"

#include <QString>

namespace Globals {

// The microsecond clock for durations: monotonic, whole microseconds.
double cocoaMicroseconds();
// Whole microseconds from the clock that never repeats, even across runs and
// reboots: the ids of new units, graphs and gauges and temporary names.
double uniqueMicroseconds();

// Midnight at the start of the date's own day.
void dayStart(DateValue& date);
DateValue DoubleToDate(double seconds);
// Moves the date back to the latest 5-minute boundary of its own day
// (10:07:42 -> 10:05:00); a fraction of a second stays.
void MostRecent5Minutes(DateValue& date);
// At most one decimal, '.' as the point, no trailing ".": 12 -> "12",
// 3.14 -> "3.1", -2.06 -> "-2.1", 0.5 -> "0.5", 0.04 -> "0".
QString SpecialDisplayDoubleToString(double value);

}  // namespace Globals
