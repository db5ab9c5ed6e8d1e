#include "store/UnitStatistics.h"

#include "core/CXMLErrors.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "platform/NumberFormat.h"
#include "platform/Saturate.h"
#include "store/RequestLimitException.h"
#include "store/UnitFileFormat.h"
#include "store/UnitQueries.h"
#include "store/UnitUnreadableException.h"
#include "store/cCacheStream.h"
#include "store/cDatabase.h"

#include <QLocale>
#include <cmath>
#include <memory>

namespace UnitStatistics {

double SystemNow()
{
    return DateValue::Now().TotalSeconds();
}

namespace {

// A negative window starts after now and so holds no record: the scans then
// give the harmless answers scripts rely on (the last value, no hits, a duty
// cycle of 100 or 0 by the last value). Only a length whose 60 * N could
// not be formed exactly is refused.
void checkWindow(const cDatabase& unit, qint64 minutes)
{
    if (minutes < -kMaxWindowMinutes || minutes > kMaxWindowMinutes)
        throw RequestLimitException(QStringLiteral("a window of %1 minutes was asked of unit \"%2\"; "
                                                   "windows run from -%3 to %3 minutes")
                                        .arg(minutes)
                                        .arg(unit.name)
                                        .arg(kMaxWindowMinutes));
}

double windowStart(double now, qint64 minutes)
{
    return now - double(60 * minutes);
}

// The reader standing at the record in force at `start`. The store has
// logged why when it gives none.
std::unique_ptr<cCacheStream> readerAt(cDatabase& unit, double start)
{
    std::unique_ptr<cCacheStream> reader = unit.getCacheForReading(start);
    if (!reader)
        throw UnitUnreadableException("no reader for unit " + unit.name.toStdString(), unit.name);
    return reader;
}

struct Record {
    double date;
    double value;
};

// Inlined: the scans read every record through it.
[[gnu::always_inline]] inline Record readRecord(cCacheStream& reader)
{
    const double date = reader.ReadDouble();
    return {date, reader.ReadDouble()};
}

bool anotherRecord(const cCacheStream& reader, qint64 length)
{
    return reader.offset() + UnitFileFormat::kRecordSize <= length;
}

// The records after the first, while another follows and the record read
// last is dated at or before `end`; so no record after the first one later
// than `end` is read. Yields after each. `length` is where the data ended
// when the scan began: records appended meanwhile carry dates later than
// its end, and asking once spares the reader a file-system call per block.
template <typename Visit>
[[gnu::always_inline]] inline void scanToEnd(cCacheStream& reader, qint64 length, double firstDate, double end,
                                             Visit visit)
{
    if (!(firstDate <= end))
        return;
    reader.forEachRecord(length, [&](double date, double value) {
        visit(Record{date, value});
        return date <= end;
    });
}

// Whole seconds of on-time: each addition is made in doubles and cut toward
// zero. A NaN interval (a damaged date) adds nothing; the sum saturates
// instead of overflowing.
qint64 addTruncated(qint64 onTime, double interval)
{
    const double sum = double(onTime) + interval;
    if (std::isnan(sum))
        return onTime;
    return Saturate::truncate<qint64>(sum);
}

// On-time from `start` on: the value in force at start counts from start,
// an on last value up to the moment after the scan. No end test: records
// dated after the call are read and counted too.
qint64 onTimeSince(cDatabase& unit, double start, const Clock& now)
{
    std::unique_ptr<cCacheStream> reader = readerAt(unit, start);
    const Record first = readRecord(*reader);
    double previous = start;
    bool on = first.value > 0;
    qint64 onTime = 0;
    while (!reader->Eof()) {
        const Record r = readRecord(*reader);
        if (on)
            onTime = addTruncated(onTime, std::fabs(r.date - previous));
        on = r.value > 0;
        previous = r.date;
        YieldToNextThread();
    }
    reader->close();
    if (on)
        onTime = addTruncated(onTime, std::fabs(now() - previous));
    return onTime;
}

// maxValue (keep = greater) and minValue (keep = less).
template <typename Keep>
double extreme(cDatabase& unit, qint64 minutes, const Clock& now, double sentinel, Keep keep)
{
    checkWindow(unit, minutes);
    // A scan where nothing qualifies must not report the date of an earlier
    // call's extreme.
    unit.minMaxTimestamp = 0;
    const double start = windowStart(now(), minutes);
    const double end = now();
    std::unique_ptr<cCacheStream> reader = readerAt(unit, start);
    const Record first = readRecord(*reader);
    const qint64 length = unit.wholeRecordBytes();
    if (!anotherRecord(*reader, length)) {
        unit.minMaxTimestamp = first.date;
        return first.value;
    }
    double result = sentinel;
    auto consider = [&](const Record& r) {
        if (start <= r.date && r.date <= end && keep(r.value, result)) {
            result = r.value;
            unit.minMaxTimestamp = r.date;
        }
    };
    consider(first);
    scanToEnd(*reader, length, first.date, end, consider);
    reader->close();
    return result;
}

}  // namespace

double Average(cDatabase& unit, qint64 minutes, const Clock& now)
{
    checkWindow(unit, minutes);
    const double start = windowStart(now(), minutes);
    const double end = now();
    std::unique_ptr<cCacheStream> reader = readerAt(unit, start);
    const Record first = readRecord(*reader);
    const qint64 length = unit.wholeRecordBytes();
    if (!anotherRecord(*reader, length))
        return first.value;
    qint64 count = 0;
    double sum = 0;
    auto add = [&](const Record& r) {
        if (start <= r.date && r.date <= end) {
            ++count;
            sum += r.value;
        }
    };
    add(first);
    scanToEnd(*reader, length, first.date, end, add);
    reader->close();
    return count > 1 ? sum / double(count) : sum;
}

qint64 hitCount(cDatabase& unit, qint64 minutes, const Clock& now)
{
    checkWindow(unit, minutes);
    const double start = windowStart(now(), minutes);
    const double end = now();
    std::unique_ptr<cCacheStream> reader = readerAt(unit, start);
    const Record first = readRecord(*reader);
    qint64 count = 0;
    auto add = [&](const Record& r) { count += int(start <= r.date) & int(r.date <= end) & int(r.value > 0); };
    add(first);
    scanToEnd(*reader, unit.wholeRecordBytes(), first.date, end, add);
    reader->close();
    return count;
}

double maxValue(cDatabase& unit, qint64 minutes, const Clock& now)
{
    return extreme(unit, minutes, now, kMaxSentinel, [](double v, double best) { return v > best; });
}

double minValue(cDatabase& unit, qint64 minutes, const Clock& now)
{
    return extreme(unit, minutes, now, kMinSentinel, [](double v, double best) { return v < best; });
}

qint64 Runtime(cDatabase& unit, qint64 minutes, const Clock& now)
{
    checkWindow(unit, minutes);
    return onTimeSince(unit, windowStart(now(), minutes), now);
}

double DutyCycle(cDatabase& unit, qint64 minutes, const Clock& now)
{
    checkWindow(unit, minutes);
    const qint64 onTime = onTimeSince(unit, windowStart(now(), minutes), now);
    // Per-mille, cut toward zero; a window of 0 minutes leaves the quotient
    // undefined, and that reads as always on.
    const double product = double(onTime) / double(60 * minutes) * 1000.0;
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18)
        return 100;
    const double percent = double(qint64(std::trunc(product))) / 10.0;
    if (percent > 100 || percent < 0)
        return 100;
    return percent;
}

double DutyCycleLastCycleOnly(cDatabase& unit)
{
    const cVemoQuery last = UnitQueries::mostRecent(unit, 3, 0);
    if (last.dateCache.size() < 3)
        return 0;
    const std::vector<double>& dates = last.dateCache;
    const std::vector<double>& values = last.valueCache;
    double onTime = 0;
    for (size_t i = 0; i < 2; ++i) {
        // Only an on record followed by an off one (exactly 0) is on-time.
        if (values.at(i) > 0 && values.at(i + 1) == 0)
            onTime += dates.at(i + 1) - dates.at(i);
        YieldToNextThread();
    }
    // Three records of one date make a cycle of no length: nothing was on.
    const double span = dates.at(2) - dates.at(0);
    if (!(span > 0))
        return 0;
    // One decimal, written and read back as the number is shown.
    return Val(Format(onTime / span * 100.0, QStringLiteral("-#.#"), QLocale::c()));
}

}  // namespace UnitStatistics
