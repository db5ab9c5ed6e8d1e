// Deleting chosen records of a unit: those outside a value range, or those
// at given dates. Main thread, from the unit's windows. The kept records
// take the data file's place through the safe swap.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/Prompts.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/UnitRewriteLock.h"

#include <vector>

using namespace UnitDataRewrite;

namespace {

const QString kBusy = QStringLiteral(
    "this database is being rebuilt in the background and cannot be edited until that process is complete.");

// Writes the kept records, sorted, in place of the data file; returns the
// index of what was written.
QVector<double> writeKept(cDatabase& unit, std::vector<Record>& kept)
{
    SortByDate(kept);
    unit.CloseFiles();
    return ReplaceDataWith(unit, kept);
}

// Set before the index is made again: making it tells the unit's windows,
// which then show the last record that is left, or no date, as for a unit
// without records.
void setLatest(cDatabase& unit, const std::vector<Record>& kept)
{
    if (kept.empty()) {
        unit.LastRecordDate.reset();
        return;
    }
    unit.LastRecordDate = DateValue(kept.back().first);
    unit.setCurrentValue(kept.back().second);
}

}  // namespace

void cDatabase::DeleteDataOutOfRange(double maximum, double minimum, Prompts& prompts)
{
    // A reap, rebuild, validation or copy owns the unit's files meanwhile.
    UnitRewriteLock lock(*this);
    if (disableFileWrites() || !lock.owns()) {
        prompts.showMessage(nullptr, kBusy);
        return;
    }
    WriteSuspension suspended(*this);
    MaintenanceLinks::Log(QStringLiteral("begin data ranging for: ") + name + QStringLiteral("  reading data..."));
    CloseFiles();
    std::vector<Record> kept;
    qint64 outOfRange = 0;
    ReadRecords(*this, MaintenanceFormat::kRebuildReadBlock, [&](double date, double value) {
        // A value that is not a number fails both comparisons: out of range.
        if (minimum <= value && value <= maximum)
            kept.emplace_back(date, value);
        else
            ++outOfRange;
    });
    if (outOfRange == 0) {
        MaintenanceLinks::Log(QStringLiteral("no out of range data found"));
        return;
    }
    MaintenanceLinks::Log(QString::number(outOfRange) + QStringLiteral(" out of range records were found... removing"));
    const QVector<double> nodes = writeKept(*this, kept);
    MaintenanceLinks::Log(QStringLiteral("data file written, rebuilding index."));
    setLatest(*this, kept);
    Reindex(*this, nodes);
    MaintenanceLinks::Log(QStringLiteral("finished"));
    invalidateAllLocalCaches();
}

bool cDatabase::DeletePointsByDate(const QSet<double>* dates, Prompts& prompts)
{
    UnitRewriteLock lock(*this);
    if (disableFileWrites() || !lock.owns()) {
        prompts.showMessage(nullptr, kBusy);
        return false;
    }
    if (!dates)
        return false;
    WriteSuspension suspended(*this);
    CloseFiles();
    std::vector<Record> kept;
    qint64 removed = 0;
    ReadRecords(*this, MaintenanceFormat::kRebuildReadBlock, [&](double date, double value) {
        if (dates->contains(date))
            ++removed;
        else
            kept.emplace_back(date, value);
    });
    // Removing a unit's whole history is asked about once more.
    if (kept.empty() && removed > 0 &&
        !prompts.askYesNo(nullptr, QStringLiteral("this will delete every record of \"") + name +
                                       QStringLiteral("\". Are you sure?")))
        return false;
    const QVector<double> nodes = writeKept(*this, kept);
    setLatest(*this, kept);
    Reindex(*this, nodes);
    invalidateAllLocalCaches();
    TellGraphsOfNewData(*this);
    return true;
}
