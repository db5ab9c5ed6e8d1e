// Reaping: the records older than the unit's retention are removed through
// the safe swap of the data file (store/maintenance/UnitDataRewrite.h).

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/UnitRewriteLock.h"

#include <optional>
#include <vector>

using namespace UnitDataRewrite;

namespace {

// The cut-off in seconds, or none when the unit keeps everything. The days
// kept count back from `from` (seconds), or from now.
std::optional<double> cutoffFor(DateValue* given, const cDatabase& unit, std::optional<double> from = std::nullopt)
{
    DateValue day;
    if (given) {
        day = *given;
    } else {
        const qint64 days = ReapDays(unit);
        // -1 means keep everything; so does any other negative number, which
        // would otherwise put the cut-off in the future and remove every record.
        if (days < 0)
            return std::nullopt;
        day = DateValue(from.value_or(DateValue::Now().TotalSeconds()) -
                        double(days * MaintenanceFormat::kSecondsPerDay));
    }
    day.setHour(0);
    day.setMinute(0);
    day.setSecond(0);
    if (given)
        *given = day;
    return day.TotalSeconds();
}

}  // namespace

bool cDatabase::ReapDataThreaded(DateValue* cutoffDate, BackgroundProgress& window, std::optional<double> countFrom)
{
    const QString prefix = QStringLiteral("Reaping old data from: \"") + name + QStringLiteral("\" ");
    // Read before anything is shown: a unit that keeps everything is left
    // without a word.
    if (!cutoffDate && ReapDays(*this) < 0)
        return false;
    window.displayMessage = prefix + QStringLiteral("scanning...");
    const double cutoff = *cutoffFor(cutoffDate, *this, countFrom);

    UnitRewriteLock lock(*this);
    if (!lock.owns())  // the main thread does not wait for it
        throw RuntimeException((QStringLiteral("unit ") + name +
                                QStringLiteral(": another job is working on the unit; it was left as it is"))
                                   .toStdString());
    WriteSuspension suspended(*this);
    CloseFiles();

    qint64 removed = 0;
    double lastDate = 0;
    double lastValue = 0;
    QVector<double> nodes;
    const SafeReplace::Result result = ReplaceData(*this, [&](BinaryStream& out) {
        RecordWriter writer(out, MaintenanceFormat::kReapBlock);
        ReadRecords(
            *this, MaintenanceFormat::kReapBlock,
            [&](double date, double value) {
                lastDate = date;
                lastValue = value;
                if (date >= cutoff)
                    writer.add(date, value);
                else
                    ++removed;
            },
            [&](double share) {
                window.displayMessage = prefix + QLatin1Char('(') + Percent(share) + QStringLiteral("%)");
            });
        writer.finish();
        nodes = writer.nodes();
    });
    if (!result.replaced()) {
        MaintenanceLinks::Log(QStringLiteral("error while swapping temporary files for ") + name +
                              QStringLiteral(": ") + result.Describe());
        RaiseFailure(*this, result);
    }
    if (!result.ok())
        ReportUnflushedFolder(*this, result);
    window.displayMessage = prefix + QStringLiteral("rebuilding index...");
    Reindex(*this, nodes);
    // After the index: opening the new file reads its summary afresh. The
    // newest record read stays the unit's latest, even when it was removed.
    LastRecordDate = DateValue(lastDate);
    mCurrentValue = lastValue;
    MaintenanceLinks::Log(QString::number(removed) + QStringLiteral(" were reaped from the Vemo data for unit \"") +
                          name + QStringLiteral("\""));
    return true;
}

bool cDatabase::ReapData(DateValue* cutoffDate)
{
    const std::optional<double> cutoff = cutoffFor(cutoffDate, *this);
    if (!cutoff)
        return false;
    UnitRewriteLock lock(*this);
    if (!lock.owns()) {
        MaintenanceLinks::Log(QStringLiteral("not reaping ") + name +
                              QStringLiteral(": another job is working on the unit"));
        return false;
    }
    WriteSuspension suspended(*this);
    CloseFiles();
    std::vector<Record> kept;
    ReadRecords(*this, MaintenanceFormat::kRebuildReadBlock, [&](double date, double value) {
        if (date >= *cutoff)
            kept.emplace_back(date, value);
    });
    SortByDate(kept);
    const QVector<double> nodes = ReplaceDataWith(*this, kept);
    MaintenanceLinks::Log(QStringLiteral("data file written, rebuilding index."));
    Reindex(*this, nodes);
    if (!kept.empty()) {
        LastRecordDate = DateValue(kept.back().first);
        mCurrentValue = kept.back().second;
        FirstRecordDate = DateValue(kept.front().first);
    }
    MaintenanceLinks::Log(QStringLiteral("finished"));
    return true;
}
