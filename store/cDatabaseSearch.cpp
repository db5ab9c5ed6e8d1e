// Finding the record in force at a date: through the disk block cache for
// readers (getCacheForReading), and on the unit's own data stream for the
// motion reports (MoveToNearestDate).
//
// The index narrows the search to one block; the data itself then decides.
// Before the block is bisected its first date is checked against the start
// date, and so is the next block's, so an index that is stale, short or out
// of order costs a few more reads but never gives a wrong position.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/FileOps.h"
#include "platform/NumberFormat.h"
#include "store/EndOfFileException.h"
#include "store/IndexNodeSearch.h"
#include "store/UnitFileFormat.h"

#include <QtEndian>

using namespace UnitFileFormat;

namespace {

// Slow phases are reported, never aborted.
constexpr double kSlowPhaseMs = 2000.0;

void reportSlowPhase(const QString& unitName, double startMicros, const QString& phase, const QString& closing)
{
    const double ms = (Clocks::Microseconds() - startMicros) / 1000.0;
    if (ms > kSlowPhaseMs)
        Globals::WriteLog(unitName + phase + Format(ms, QStringLiteral("#.#"), QLocale::c()) + closing,
                          Globals::kError);
}

// A unit with no program state keeps the default: bisection allowed.
bool binaryIndexSearch(const cDatabase& unit)
{
    const ProgramState* state = unit.programState();
    return !state || state->useBinaryIndexSearch;
}

}  // namespace

std::unique_ptr<cCacheStream> cDatabase::getCacheForReading(double startDate)
{
    QString label = QStringLiteral("1");
    try {
        if (!MyDataFolderitem || MyDataFolderitem->IsNull())
            fail<NilObjectException>(nullptr, QStringLiteral("finding the record in force at a date"),
                                     QStringLiteral("the unit has no data file"));
        const qint64 records = wholeRecordBytes() / kRecordSize;
        if (records == 0) {
            label = QStringLiteral("2: returning empty cacheStream");
            return std::make_unique<cCacheStream>();
        }
        const qint64 lastBlock = (records - 1) / kRecordsPerBlock;
        // A shared copy: appends and rebuilds may replace IndexDate while
        // this search yields.
        const QVector<double> nodes = IndexDate;
        label = QStringLiteral("3: index search");
        const IndexNodeSearch::Method method = IndexNodeSearch::preferredMethod(nodes.size(), binaryIndexSearch(*this));
        const double searchStarted = Clocks::Microseconds();
        qint64 n =
            qMax<qint64>(0, IndexNodeSearch::lastNode(nodes, startDate, IndexNodeSearch::Bound::AtOrBefore, method));
        reportSlowPhase(name, searchStarted,
                        method == IndexNodeSearch::Method::Binary
                            ? QStringLiteral(".getCacheForReading.binaryIndexTraversal took ")
                            : QStringLiteral(".getCacheForReading.TraditionalSearchTraversal took "),
                        QStringLiteral("ms"));
        label = QStringLiteral("12:index search complete");
        // A stale index can name a block beyond the end of the data.
        n = qBound<qint64>(0, n, lastBlock);

        label = QStringLiteral("13: load cache for index node");
        double started = Clocks::Microseconds();
        auto stream = std::make_unique<cCacheStream>();
        stream->open(MyDataFolderitem);
        stream->unitName = name;
        stream->cache = blockCache();
        stream->setOffset(n * kBlockSize);
        reportSlowPhase(name, started, QStringLiteral(".getCacheForReading.moveToPosition took "),
                        QStringLiteral("ms"));

        started = Clocks::Microseconds();
        auto dateOfRecord = [&](qint64 record) {
            stream->setOffset(record * kRecordSize);
            const double date = stream->ReadDouble();
            // Each block start read is also a check of the index node for it.
            if (record % kRecordsPerBlock == 0) {
                const qint64 node = record / kRecordsPerBlock;
                if (node < nodes.size() && nodes.at(node) != date)
                    indexNodeDisagrees(node, nodes.at(node), date);
            }
            return date;
        };
        label = QStringLiteral("14: begin binary search of index node");
        // The data decides which block holds the start date. The block the
        // index named is read first even when it is right, so its node is
        // checked.
        while ((dateOfRecord(n * kRecordsPerBlock) > startDate) && n > 0) {
            --n;
            YieldToNextThread();
        }
        while (n < lastBlock && dateOfRecord((n + 1) * kRecordsPerBlock) <= startDate) {
            ++n;
            YieldToNextThread();
        }
        const qint64 base = n * kRecordsPerBlock;
        const qint64 inBlock = qMin(kRecordsPerBlock, records - base);
        qint64 low = 0;
        qint64 high = inBlock - 1;
        qint64 found = 0;  // last record of the block at or before the start date
        while (high >= low) {
            label = QStringLiteral("14.2: in loop");
            const qint64 mid = low + (high - low) / 2;
            const double d = dateOfRecord(base + mid);
            label = QStringLiteral("14.3 in loop");
            if (d <= startDate) {
                found = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
            YieldToNextThread();
        }
        label = QStringLiteral("15: data search complete");
        label = QStringLiteral("16: begin backup validation");
        label = QStringLiteral("17: setToRecordOffset( ") + QString::number(found) + QStringLiteral(")");
        label = QStringLiteral("20: workDataStream.offset");
        stream->setOffset((base + found) * kRecordSize);
        reportSlowPhase(name, started, QStringLiteral(".getCacheForReading.dataSearch took "),
                        QStringLiteral("ms. you should consider rebuilding the index on this unit."));
        return stream;
    } catch (const std::exception& e) {
        // The partly positioned reader is dropped here, giving its block back.
        Globals::describeException(e, QStringLiteral("cDatabase.getCacheForReading: ") + label);
        return nullptr;
    }
}

qint64 cDatabase::wholeRecordBytes()
{
    if (!MyDataFolderitem || MyDataFolderitem->IsNull())
        return 0;
    const qint64 length = qMax<qint64>(0, FileOps::LogicalLength(*MyDataFolderitem));
    const qint64 whole = WholeRecordBytes(length);
    if (whole == length) {
        mPartialLengthTold = -1;
        return whole;
    }
    // Told once for each length found: readers ask at every query. The file
    // is left as it is; the next value stored is written at the end of the
    // unit's last record and makes it whole again.
    if (length != mPartialLengthTold) {
        mPartialLengthTold = length;
        Globals::WriteLog(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                              QStringLiteral("\" is %1 bytes long, not a whole number of records (another program "
                                             "may have cut or lengthened it); reads take its %2 whole records and "
                                             "leave the last %3 bytes alone, and nothing stored is removed")
                                  .arg(length)
                                  .arg(whole / kRecordSize)
                                  .arg(length - whole),
                          Globals::kOrdinary);
    }
    return whole;
}

bool cDatabase::MoveToNearestDate(double targetDate)
{
    try {
        if (!MyDataFolderitem || !DataStream)
            fail<NilObjectException>(MyDataFolderitem.get(), QStringLiteral("moving to the record nearest a date"),
                                     QStringLiteral("the data file is not open"));
        const qint64 records = DataStream->Length() / kRecordSize;
        if (records == 0)
            return false;
        const qint64 lastBlock = (records - 1) / kRecordsPerBlock;
        const QVector<double> nodes = IndexDate;
        // n: the last node before the target, or -1.
        qint64 n = IndexNodeSearch::lastNode(nodes, targetDate, IndexNodeSearch::Bound::Before,
                                             IndexNodeSearch::preferredMethod(nodes.size(), binaryIndexSearch(*this)));
        n = qMin(n, lastBlock);
        double date = 0;
        double value = 0;
        // The data decides: a stale node must not start the scan too late.
        while (n > 0) {
            DataStream->SetPosition(n * kBlockSize);
            ReadDataAtCurrentPosition(date, value);
            if (n < nodes.size() && nodes.at(n) != date)
                indexNodeDisagrees(n, nodes.at(n), date);
            if (date < targetDate)
                break;
            --n;
        }
        // Scan forward from the block's start, a block's worth of records
        // per read, to the first record at or after the target.
        qint64 record = qMax<qint64>(0, n) * kRecordsPerBlock;
        qint64 hit = -1;
        double hitDate = 0;
        while (hit < 0 && record < records) {
            const qint64 count = qMin(kRecordsPerBlock, records - record);
            DataStream->SetPosition(record * kRecordSize);
            const QByteArray bytes = DataStream->ReadBytes(count * kRecordSize);
            const qint64 got = bytes.size() / kRecordSize;
            if (got == 0)
                break;
            for (qint64 i = 0; i < got; ++i) {
                date = qFromBigEndian<double>(bytes.constData() + i * kRecordSize);
                PriorState = qFromBigEndian<double>(bytes.constData() + i * kRecordSize + kValueOffset);
                YieldToNextThread();
                if (date >= targetDate) {
                    hit = record + i;
                    hitDate = date;
                    break;
                }
            }
            record += got;
        }
        qint64 at;
        if (hit < 0)
            at = records - 1;  // every record is before the target
        else
            at = hitDate == targetDate ? hit : qMax<qint64>(0, hit - 1);
        DataStream->SetPosition(at * kRecordSize);
        return true;
    } catch (const std::exception&) {
        Globals::WriteLog(QStringLiteral("exception in MoveToNearestDate for unit: ") + name, Globals::kOrdinary);
        return false;
    }
}
