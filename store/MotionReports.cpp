#include "store/MotionReports.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/NumberFormat.h"
#include "store/EndOfFileException.h"
#include "store/IndexSupport.h"
#include "store/MotionReportData.h"
#include "store/RequestLimitException.h"
#include "store/cDatabase.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// The double quotient cut toward zero. NaN, infinities and quotients
// outside the 64-bit range give a negative index, so they never count.
qint64 slotIndex(double quotient)
{
    if (!std::isfinite(quotient) || quotient >= 9223372036854775807.0 || quotient < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(quotient));
}

// E = S + L * N, the product formed in 64-bit integers. Refuses a slot count
// that is negative beyond the empty report (N = -1), one too large to
// allocate, and a product that overflows.
double windowEnd(double start, qint64 bucketSeconds, qint64 bucketCount, const QString& what)
{
    if (bucketCount < -1 || bucketCount >= MotionReportData::kMaxSlots)
        throw RequestLimitException(QStringLiteral("%1 asks for %2 buckets; from -1 to %3 are answered")
                                        .arg(what)
                                        .arg(bucketCount)
                                        .arg(MotionReportData::kMaxSlots - 1));
    qint64 span = 0;
    if (__builtin_mul_overflow(bucketSeconds, bucketCount, &span))
        throw RequestLimitException(QStringLiteral("%1 asks for %2 buckets of %3 seconds, more than can be counted")
                                        .arg(what)
                                        .arg(bucketCount)
                                        .arg(bucketSeconds));
    return start + double(span);
}

// The unit's files stay open only for the report: closed on every path.
class OpenFiles {
public:
    explicit OpenFiles(cDatabase& unit) : m_unit(unit) { m_unit.ReOpenFiles(); }
    ~OpenFiles()
    {
        try {
            m_unit.CloseFiles();
        } catch (...) {
            // A close that fails while another failure unwinds must not end
            // the program; the files are dropped either way.
        }
    }
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

private:
    cDatabase& m_unit;
};

bool atEnd(const cDatabase& unit)
{
    return !unit.DataStream || unit.DataStream->Eof();
}

// A name that reads whole as a finite number names a unit by id.
std::optional<double> numericID(const QString& text)
{
    bool ok = false;
    const double id = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(id))
        return std::nullopt;
    return id;
}

}  // namespace

std::optional<QVector<qint64>> IndexSupport::DoMotionReport(const QString& name, const std::optional<DateValue>& start,
                                                            qint64 bucketSeconds, qint64 bucketCount, QString* whyNone)
{
    UnitRef unit;
    if (const std::optional<double> id = numericID(name))
        unit = GetDatabaseByID(*id);
    if (!unit)
        unit = GetDatabaseByName(name);
    if (!unit) {
        Globals::WriteLog(QStringLiteral("unable to find a unit named \"") + name + QLatin1Char('"'),
                          Globals::kOrdinary);
        if (whyNone)
            *whyNone = QStringLiteral("no unit has the name or id \"%1\"").arg(name);
        return std::nullopt;
    }
    if (!start)
        throw NilObjectException("DoMotionReport: no start date");
    const double S = start->TotalSeconds();
    const double E = windowEnd(S, bucketSeconds, bucketCount, QStringLiteral("a motion report"));

    OpenFiles files(*unit);
    if (!unit->MoveToNearestDate(S)) {
        if (whyNone)
            *whyNone =
                QStringLiteral("unit \"%1\" has no records to count, or they cannot be read now").arg(unit->name);
        return std::nullopt;
    }

    QVector<qint64> counts(bucketCount + 1, 0);
    qint64 preDates = 0;
    for (;;) {
        double date = 0;
        double value = 0;
        unit->ReadDataAtCurrentPosition(date, value);
        const qint64 index = slotIndex((date - S) / double(bucketSeconds));
        if (index < 0) {
            // Positioning starts at most one record before S; more records
            // before S mean the index does not match the data.
            if (preDates == 1)
                Globals::WriteLog(QStringLiteral("Multiple pre-date errors from index for \"") + unit->name +
                                      QStringLiteral("\" consider rebuilding data."),
                                  Globals::kOrdinary);
            ++preDates;
        } else if (index <= bucketCount && value > 0) {
            ++counts[index];
        }
        YieldToNextThread();
        if (atEnd(*unit) || date > E)
            break;
    }
    return counts;
}

void IndexSupport::DoTargetMotionReport(const MemoryBlock* payload, const MotionReportSender& send)
{
    using namespace MotionReportData;
    if (!payload)
        throw NilObjectException("DoTargetMotionReport: the request has no binary payload");
    if (payload->Size() < kHeaderSize)
        throw RuntimeException("DoTargetMotionReport: the request has " + std::to_string(payload->Size()) +
                               " bytes; a motion report request has " + std::to_string(kHeaderSize));
    BinaryStream request(payload->Bytes());
    request.SetLittleEndian(false);
    const double id = request.ReadDouble();
    const UnitRef unit = GetDatabaseByID(id);
    if (!unit) {
        Globals::WriteLog(QStringLiteral("unable to find a unit with ID \"") +
                              Format(id, QStringLiteral("#"), QLocale::c()) + QLatin1Char('"'),
                          Globals::kOrdinary);
        return;
    }
    const double S = request.ReadDouble();
    const qint32 bucketSeconds = request.ReadInt32();
    const qint32 bucketCount = request.ReadInt32();
    const qint32 echo = request.ReadInt32();
    request.Close();
    const double E = windowEnd(S, bucketSeconds, bucketCount, QStringLiteral("the host's motion report"));

    MemoryBlock reply(0);
    BinaryStream out(reply);
    out.SetLittleEndian(false);
    out.WriteDouble(id);
    out.WriteDouble(S);
    out.WriteInt32(bucketSeconds);
    out.WriteInt32(bucketCount);
    out.WriteInt32(echo);

    QVector<qint64> counts(qint64(bucketCount) + 1, 0);
    {
        OpenFiles files(*unit);
        if (!unit->MoveToNearestDate(S))
            return;
        for (;;) {
            double date = 0;
            double value = 0;
            try {
                unit->ReadDataAtCurrentPosition(date, value);
            } catch (const EndOfFileException&) {
                // Only a torn last record gets here (the loop stops at the end
                // of the data); it is not a record, and the stream does not
                // move past it, so stop rather than read it again.
                break;
            }
            if (value > 0) {
                const qint64 index = slotIndex((date - S) / double(bucketSeconds) - 1);
                if (index >= 0 && index <= bucketCount)
                    ++counts[index];
            }
            YieldToNextThread();
            if (atEnd(*unit) || date > E)
                break;
        }
    }

    for (const qint64 count : counts) {
        out.WriteInt8(qint8(quint8(quint64(count) & 0xFF)));
        YieldToNextThread();
    }
    out.Close();
    send(reply);
}
