#pragma once
// One number from a unit's stored history. Six statistics look at the
// window of the last N minutes that ends at the moment of the call; the
// seventh, DutyCycleLastCycleOnly, at the unit's three newest records.
//
// They serve the meta units (N = the definition's "timeFrame"), the host
// link's statistics query (N = the request's "hours", unchanged) and the
// duty-cycle Apple event; the store asks DutyCycleLastCycleOnly after every
// append to a unit that has "Duty Cycle Of Last Cycle" meta units.
//
// Window: start = now - 60 * N seconds (60 * N formed as an integer), end =
// now. The scan starts at the record in force at `start` (the last at or
// before it, else the first record) and reads forward through the disk block
// cache, yielding after every record. A value greater than 0 is on.
//
// Failures are not caught: a unit without records, or one the store cannot
// position (it logs why), fails every windowed statistic. The reader is
// given back on every path. Only maxValue and minValue change the unit:
// they set its minMaxTimestamp.
//
// A negative N makes a window that starts after now and holds no record:
// Average, maxValue and minValue give the last value, hitCount 0, DutyCycle
// 100 or 0 by the last value. N comes from outside, so it is bounded: one
// beyond kMaxWindowMinutes either way raises RequestLimitException before
// anything is read.

#include <QtGlobal>
#include <functional>

class cDatabase;

namespace UnitStatistics {

// The current date and time in seconds since 1904-01-01 00:00 local time.
// Tests pass a fixed or scripted clock.
using Clock = std::function<double()>;
// The system clock (whole seconds, as the program's dates are).
double SystemNow();

// The longest window answered: a thousand years of minutes, which covers
// every date the store can hold and keeps 60 * N exact.
constexpr qint64 kMaxWindowMinutes = qint64(1000) * 366 * 24 * 60;

// The value every maxValue starts from, and minValue's mirror: exact
// decimals, not infinities; a scan where nothing qualifies returns them.
constexpr double kMaxSentinel = -9999999999.0;
constexpr double kMinSentinel = 9999999999.0;

// Mean of the values of the records dated in [start, end]; 0 for none. A
// unit whose last record is at or before start gives that record's value.
double Average(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// Share of the window (percent, truncated to tenths, 0 to 100) during which
// the value was on; the value in force at start counts from start, an on
// last value counts up to the moment after the scan. Whole seconds are
// added per interval, fractions dropped. N = 0 gives 100.
double DutyCycle(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// The on-time of DutyCycle in whole seconds.
qint64 Runtime(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// Number of records dated in [start, end] whose value is on.
qint64 hitCount(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// Largest value dated in [start, end]; unit.minMaxTimestamp becomes the date
// of its first occurrence. A unit whose last record is at or before start
// gives that record's value and date. When nothing qualifies the result is
// kMaxSentinel and minMaxTimestamp is 0 (no date), never a date left over
// from an earlier call.
double maxValue(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// The mirror of maxValue with kMinSentinel.
double minValue(cDatabase& unit, qint64 minutes, const Clock& now = SystemNow);
// On share (percent, rounded to one decimal) of the span from the unit's
// third-newest to its newest record, counting only intervals that run from
// an on record to a record of exactly 0. 0 with fewer than three records or
// when the three share one date.
double DutyCycleLastCycleOnly(cDatabase& unit);

}  // namespace UnitStatistics
