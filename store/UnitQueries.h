#pragma once
// Query results over one unit's records, read forward through the shared
// disk block cache: the records of a date window (runQuery) and the records
// that end at a byte position of the data file (mostRecent). Neither changes
// the unit or its files; both yield after every record.
//
// Both bound what a requester may ask for: a result holds at most
// kMaxQueryPoints points, and a negative offset is refused. Either raises
// RequestLimitException before anything is read.

#include "platform/DateValue.h"
#include "store/cVemoQuery.h"

#include <QtGlobal>
#include <optional>

class cDatabase;

namespace UnitQueries {

// Points one result may hold: 160 MB of dates and values, about nineteen
// years of one-minute records.
constexpr qint64 kMaxQueryPoints = 10'000'000;

// The unit's records dated from `start` to `end`, both included, in file
// order; queryStartDate and queryEndDate are the dates given. Raises
// NilObjectException when a date is missing, UnitUnreadableException when
// the store gives no reader (it has logged why), RequestLimitException when the window holds
// more than kMaxQueryPoints records; store failures pass through.
cVemoQuery runQuery(cDatabase& unit, const std::optional<DateValue>& start, const std::optional<DateValue>& end);

// Up to `count` records that end at byte `endOffset` of the unit's data
// file (0: the end of the data). startOffset is where reading began
// (endOffset - 16 * count, at least 0); the dates are those of the first and
// last point, none without points. A count of 0 or less reads nothing and
// starts at endOffset (or the end of the data). Callers pass 0 or the
// startOffset of an earlier result to page backwards. Raises
// RequestLimitException for a negative offset and when more than
// kMaxQueryPoints records would be read.
cVemoQuery mostRecent(cDatabase& unit, qint64 count, qint64 endOffset);

}  // namespace UnitQueries
