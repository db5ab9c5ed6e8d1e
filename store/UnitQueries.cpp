#include "store/UnitQueries.h"

#include "core/CXMLErrors.h"
#include "platform/Baton.h"
#include "platform/FileOps.h"
#include "store/RequestLimitException.h"
#include "store/UnitFileFormat.h"
#include "store/UnitUnreadableException.h"
#include "store/cCacheStream.h"
#include "store/cDatabase.h"

#include <algorithm>

namespace UnitQueries {

namespace {

// At most how many records lie from byte `fromOffset` to the last record
// dated at or before `end`, from the index: the records before the first
// node dated later than `end`. Only a reservation: the data decides what
// the result holds, so a stale index costs a reallocation, nothing more.
qint64 recordsUpTo(const cDatabase& unit, qint64 fromOffset, double end)
{
    using namespace UnitFileFormat;
    const qint64 total = qMax<qint64>(0, FileOps::LogicalLength(*unit.MyDataFolderitem)) / kRecordSize;
    const QVector<double>& nodes = unit.IndexDate;
    const qint64 firstLater = std::upper_bound(nodes.cbegin(), nodes.cend(), end) - nodes.cbegin();
    const qint64 bound = firstLater < nodes.size() ? qMin(total, firstLater * kRecordsPerBlock) : total;
    return qBound<qint64>(0, bound - fromOffset / kRecordSize, kMaxQueryPoints);
}

RequestLimitException tooManyPoints(const cDatabase& unit, const char* what)
{
    return RequestLimitException(QStringLiteral("%1 of unit \"%2\" would hold more than %3 records")
                                     .arg(QLatin1String(what), unit.name)
                                     .arg(kMaxQueryPoints));
}

}  // namespace

cVemoQuery runQuery(cDatabase& unit, const std::optional<DateValue>& start, const std::optional<DateValue>& end)
{
    if (!start)
        throw NilObjectException("runQuery: no start date");
    if (!end)
        throw NilObjectException("runQuery: no end date");
    const double startSeconds = start->TotalSeconds();
    const double endSeconds = end->TotalSeconds();
    // Positioned at the record in force at the start; the reader gives its
    // block back when it goes out of scope, on every path.
    std::unique_ptr<cCacheStream> reader = unit.getCacheForReading(startSeconds);
    if (!reader)
        throw UnitUnreadableException("runQuery: the store gave no reader for unit " + unit.name.toStdString(),
                                      unit.name);

    cVemoQuery result;
    result.queryStartDate = start;
    result.queryEndDate = end;
    result.unitUniqueID = unit.UniqueID;
    result.unitName = unit.name;
    // Growing two arrays record by record costs more than reading them.
    const qint64 expected = recordsUpTo(unit, reader->offset(), endSeconds);
    result.dateCache.reserve(size_t(expected));
    result.valueCache.reserve(size_t(expected));
    while (!reader->Eof()) {
        const double date = reader->ReadDouble();
        const double value = reader->ReadDouble();
        if (date > endSeconds)
            break;
        if (date >= startSeconds) {
            if (qint64(result.dateCache.size()) >= kMaxQueryPoints)
                throw tooManyPoints(unit, "the query");
            result.dateCache.push_back(date);
            result.valueCache.push_back(value);
        }
        YieldToNextThread();
    }
    reader->close();
    return result;
}

cVemoQuery mostRecent(cDatabase& unit, qint64 count, qint64 endOffset)
{
    using UnitFileFormat::kRecordSize;
    if (endOffset < 0)
        throw RequestLimitException(
            QStringLiteral("records of unit \"%1\" ending at byte %2 were asked for").arg(unit.name).arg(endOffset));
    if (!unit.MyDataFolderitem)
        throw NilObjectException("mostRecent: unit " + unit.name.toStdString() + " has no data file");
    // Whole records only, at both ends: a start counted back from a length
    // or an offset that is no multiple of 16 would read every record across
    // two (dates of 1904 or of the year 31,690,642, values near 1e300).
    const qint64 length = unit.wholeRecordBytes();
    if (endOffset == 0)
        endOffset = length;
    endOffset = UnitFileFormat::WholeRecordBytes(endOffset);
    // No records asked for: an empty result that starts where it ends (a
    // start after the end would name no record to page back from).
    if (count < 0)
        count = 0;
    // count * 16 must not overflow: a count that reaches back past the
    // first record simply starts there.
    const qint64 start = count > endOffset / kRecordSize ? 0 : endOffset - kRecordSize * count;
    // Whole records between the start and the end asked for (or the end of
    // the data). Reading stops there even when the start was clamped to 0,
    // so paging back from a small offset never repeats the later page.
    const qint64 available = qMax<qint64>(0, qMin(endOffset, length) - start) / kRecordSize;
    if (qMin(count, available) > kMaxQueryPoints)
        throw tooManyPoints(unit, "the most recent records");
    const qint64 wanted = qMin(count, available);

    // Through the unit's block cache, as every other reader: the end block
    // is kept in step by each append, so the host's "recent" queries and the
    // duty cycle after each append find it there instead of reading the file.
    cCacheStream reader;
    reader.open(unit.MyDataFolderitem);
    reader.cache = unit.blockCache();
    reader.unitName = unit.name;
    // A reader that takes no block stands at the end of the data; an empty
    // file has no block to take.
    if (start < length && wanted > 0)
        reader.setOffset(start);

    cVemoQuery result;
    result.startOffset = start;
    result.unitUniqueID = unit.UniqueID;
    result.unitName = unit.name;
    result.dateCache.reserve(size_t(wanted));
    result.valueCache.reserve(size_t(wanted));
    for (qint64 i = 0; i < wanted; ++i) {
        if (reader.Eof())
            break;
        result.dateCache.push_back(reader.ReadDouble());
        result.valueCache.push_back(reader.ReadDouble());
        YieldToNextThread();
    }
    if (!result.dateCache.empty()) {
        result.queryStartDate = DateValue(result.dateCache.front());
        result.queryEndDate = DateValue(result.dateCache.back());
    }
    reader.close();
    return result;
}

}  // namespace UnitQueries
