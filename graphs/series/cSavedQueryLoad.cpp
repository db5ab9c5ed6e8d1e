// Loading a report range: a store read through the unit's cache stream, or,
// for a live report whose data are still valid, a roll of the cached points.
#include "graphs/series/cSavedQuery.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/DateValue.h"
#include "platform/NumberFormat.h"
#include "store/IndexNodeSearch.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"

#include <algorithm>

namespace {

constexpr double kOneDay = 86400;

QString whole(double value)
{
    return Format(value, QStringLiteral("#"), QLocale::c());
}

QString longTime(double seconds)
{
    return DateValue(seconds).LongTime();
}

double millisecondsSince(double startMicroseconds)
{
    return (Clocks::Microseconds() - startMicroseconds) / 1000.0;
}

// At most how many records a read from `firstRecord` to the first record
// after `windowEnd` takes: up to the index node past the window's end, never
// more than the file holds. Only a size to reserve: a stale index costs a
// regrowth of the arrays, never a wrong read.
size_t expectedRecords(const cDatabase& unit, qint64 firstRecord, double windowEnd)
{
    using namespace UnitFileFormat;
    const qint64 remaining = qint64(unit.RecordCount) - firstRecord;
    if (remaining <= 0)
        return 0;
    const QVector<double> nodes = unit.IndexDate;
    const qint64 endNode = IndexNodeSearch::lastNode(nodes, windowEnd, IndexNodeSearch::Bound::AtOrBefore,
                                                     IndexNodeSearch::Method::Binary);
    if (endNode < 0)
        return size_t(std::min<qint64>(remaining, kRecordsPerBlock + 1));
    const qint64 throughEnd = (endNode + 1) * kRecordsPerBlock + 1 - firstRecord;
    return size_t(std::clamp<qint64>(throughEnd, 0, remaining));
}

}  // namespace

void cSavedQuery::logDebug(const QString& line) const
{
    if (DEBUGAddDatapoint())
        Globals::WriteLog(line, Globals::kOrdinary);
}

void cSavedQuery::RunQuery(const QString& reportType, std::optional<double> startDate, std::optional<double> endDate)
{
    const double entry = Clocks::Microseconds();
    // A new drawing begins with this load: the layer of the previous
    // drawing belongs to a chart that is gone, and a plot type whose drawing
    // makes no layer must not leave it for the point data.
    myLayer = nullptr;
    if (!MyUnit)
        return;
    myReportType = reportType;
    const double windowStart = startDate ? *startDate : DateValue::Now().TotalSeconds();
    const double windowEnd = endDate ? *endDate : windowStart + kOneDay;
    QueryStartDate = windowStart;
    QueryEndDate = windowEnd;

    double firstDuration = 0;
    QString marker;
    if (isLiveReportType(myReportType) && DataValidForAdjustment) {
        const double rollStart = Clocks::Microseconds();
        rollForward(windowStart);
        firstDuration = millisecondsSince(rollStart);
        marker = QStringLiteral("*");
    } else {
        readFromStore(windowStart, windowEnd, firstDuration);
    }

    recordCount = qint64(ValueCache.size());
    timingString = QStringLiteral("[") + marker + QString::number(recordCount) + QStringLiteral("r ") +
                   whole(firstDuration) + QStringLiteral("ms ") + whole(millisecondsSince(entry)) +
                   QStringLiteral("ms]");
}

void cSavedQuery::rollForward(double windowStart)
{
    const QString& name = MyUnit->name;
    const qint64 rolled = rollOff(windowStart);
    if (DEBUGAddDatapoint()) {
        if (rolled == 0)
            logDebug(name + QStringLiteral(": using data cache with ") + QString::number(DateCache.size()) +
                     QStringLiteral(" records"));
        else
            logDebug(name + QStringLiteral(": rolled ") + QString::number(rolled) +
                     QStringLiteral(" values off the data cache to conform to new start date: ") +
                     DateValue(windowStart).ShortDate() + QStringLiteral(" ") + longTime(windowStart) +
                     QStringLiteral(" - ") + QString::number(DateCache.size()) + QStringLiteral(" records remain"));
    }
    if (DateCache.size() != ValueCache.size())
        Globals::WriteLog(name + QStringLiteral(": valid cache but unmatching array counts: date(") +
                              QString::number(qint64(DateCache.size()) - 1) + QStringLiteral(") value(") +
                              QString::number(qint64(ValueCache.size()) - 1) + QStringLiteral(")"),
                          Globals::kOrdinary);
}

qint64 cSavedQuery::rollOff(double windowStart)
{
    // Keep the last point before the start at index 0 and never fewer than
    // two points. The points to drop are counted first and removed in one
    // step from the front of the queues.
    size_t rolled = 0;
    while (DateCache.size() - rolled >= 3 && DateCache[rolled + 1] < windowStart) {
        ++rolled;
        YieldToNextThread();
    }
    DateCache.eraseFront(rolled);
    ValueCache.eraseFront(rolled);
    return qint64(rolled);
}

void cSavedQuery::readFromStore(double windowStart, double windowEnd, double& firstDuration)
{
    const QString& name = MyUnit->name;
    logDebug(name + QStringLiteral(": cache is not in use or is invalid, reloading the query data"));
    DateCache.clear();
    ValueCache.clear();
    // The arrays no longer hold a complete load until this read ends: a
    // read that fails half-way must not leave a live graph rolling what is
    // left of them.
    DataValidForAdjustment = false;
    m_loadedThrough.reset();

    const double streamStart = Clocks::Microseconds();
    // The reader gives its cache block back when it goes out of scope, on
    // every path out of here.
    std::unique_ptr<cCacheStream> stream = MyUnit->getCacheForReading(windowStart);
    firstDuration = millisecondsSince(streamStart);

    // The first record with a date; a date of exactly 0 marks an empty
    // record.
    double d = 0;
    double v = 0;
    try {
        if (!stream)
            throw NilObjectException("the store gave no reader for unit " + name.toStdString());
        qint64 pairs = 0;
        while (!stream->Eof()) {
            d = stream->ReadDouble();
            v = stream->ReadDouble();
            ++pairs;
            YieldToNextThread();
            if (d != 0)
                break;
        }
        const qint64 skipped = d != 0 ? pairs - 1 : pairs;
        if (skipped >= 1)
            logDebug(name + QStringLiteral(": skipped ") + QString::number(skipped) +
                     QStringLiteral(" empty records at the start the read loop"));
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("exception in initial load"));
        Globals::WriteLog(name + QStringLiteral(": error in initial load date=") + whole(d) +
                              QStringLiteral(" value=") + whole(v),
                          Globals::kOrdinary);
    }
    if (!stream) {
        // Nothing can be read; the graph draws the series without points
        // and the next drawing reads again.
        return;
    }

    // A unit without records (or with empty records only) has no points:
    // a point dated 0 would draw a flat line from 1904.
    const bool haveFirst = d != 0;
    if (haveFirst) {
        DateCache.push_back(d);
        ValueCache.push_back(v);
    }
    const bool beforeStart = haveFirst && d < windowStart;
    logDebug(QStringLiteral("  --  inStartDate: ") + longTime(windowStart));

    // Room for every record the read can take, reserved once: a day of
    // one-second records grown one by one is copied many times over.
    const qint64 firstRecord = stream->offset() / UnitFileFormat::kRecordSize;
    const size_t expected = expectedRecords(*MyUnit, firstRecord, windowEnd);
    DateCache.reserve(DateCache.size() + expected);
    ValueCache.reserve(ValueCache.size() + expected);

    auto take = [&](double date, double value) {
        if (date <= 0)
            return;
        if (beforeStart && date < windowStart) {
            if (DateCache.empty()) {
                DateCache.push_back(date);
                ValueCache.push_back(value);
            } else {
                DateCache[0] = date;
                ValueCache[0] = value;
            }
        } else {
            DateCache.push_back(date);
            ValueCache.push_back(value);
        }
    };

    bool complete = true;
    qint64 pass = 1;
    for (;;) {
        if (stream->Eof())
            break;
        if (d > windowEnd)
            break;
        const qint64 offsetBefore = stream->offset();
        try {
            // The records the file held when this pass began are taken in
            // runs straight from the cached blocks (yielding after each, as
            // single reads do); the read ends after the first record past
            // the window. Records appended during the yields are met by the
            // next pass.
            const qint64 length = MyUnit->wholeRecordBytes();
            stream->forEachRecord(length, [&](double date, double value) {
                d = date;
                v = value;
                take(date, value);
                ++pass;
                return !(date > windowEnd);
            });
            if (stream->offset() == offsetBefore) {
                // Not a whole record within the length seen: one read as
                // before, which moves to the next block or meets the end.
                d = stream->ReadDouble();
                v = stream->ReadDouble();
                take(d, v);
                ++pass;
                YieldToNextThread();
            }
        } catch (const std::exception& e) {
            Globals::describeException(e, QStringLiteral("exception in disk loop"));
            Globals::WriteLog(name + QStringLiteral(": exception in disk loop ") + QString::number(pass) +
                                  QStringLiteral(" date=") + whole(d) + QStringLiteral(" value=") + whole(v),
                              Globals::kOrdinary);
            YieldToNextThread();
            // A failure that left the reader where it was would fail again
            // on every pass: the load ends here, incomplete, and the next
            // drawing reads again.
            if (stream->offset() == offsetBefore) {
                Globals::WriteLog(name + QStringLiteral(": the read at byte ") + QString::number(offsetBefore) +
                                      QStringLiteral(" failed without moving on; the load ends with ") +
                                      QString::number(DateCache.size()) + QStringLiteral(" records"),
                                  Globals::kOrdinary);
                complete = false;
                break;
            }
        }
    }
    if (DEBUGAddDatapoint()) {
        if (stream->Eof())
            logDebug(QStringLiteral(" -- got EOF in read stream"));
        if (d > windowEnd)
            logDebug(QStringLiteral(" -- dropping out after next loop as thisDate( ") + longTime(d) +
                     QStringLiteral(") is greater than EndDate( ") + longTime(windowEnd) + QStringLiteral(")"));
    }
    stream->close();

    if (DateCache.size() == ValueCache.size()) {
        DataValidForAdjustment = complete;
        if (!DateCache.empty())
            m_loadedThrough = DateCache.back();
        logDebug(name + QStringLiteral(": ") + QString::number(DateCache.size()) +
                 QStringLiteral(" records were read from disk or memory cache"));
    } else {
        Globals::WriteLog(name + QStringLiteral(" date and value counts do not match: date(") +
                              QString::number(qint64(DateCache.size()) - 1) + QStringLiteral(") value(") +
                              QString::number(qint64(ValueCache.size()) - 1) + QStringLiteral(")"),
                          Globals::kOrdinary);
        DataValidForAdjustment = false;
    }
}
