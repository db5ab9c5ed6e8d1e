#include "store/maintenance/MaintenanceCommands.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitRewriteLock.h"

#include <vector>

namespace MaintenanceCommands {

void RebuildAllIndexes(IndexSupport& catalogue, MaintenanceLinks::RebuildProgress* progress)
{
    // Calls `fn` on the window when the program has one.
    const auto window = [progress](auto fn) {
        if (progress)
            fn(*progress);
    };
    const cApplication::LongJob job;
    const qint64 count = catalogue.GetDatabaseCount();
    MaintenanceLinks::Log(QStringLiteral("Rebuilding indexes on ") + QString::number(count) +
                          QStringLiteral(" databases..."));
    // The units as they are now: the calls and events served between two
    // units may add units to the catalogue or delete some. A deletion moves
    // the units after it one position up, so a walk by position would skip
    // one of them; a unit added meanwhile is not the job's.
    std::vector<IndexSupport::UnitRef> units;
    units.reserve(size_t(count));
    for (qint64 i = 1; i <= count; ++i)
        units.push_back(catalogue.GetDatabaseByIndex(i));
    window([](auto& w) { w.show(); });
    window([count](auto& w) { w.setMaximum(count); });
    for (qint64 i = 1; i <= count; ++i) {
        // The job keeps the event loop waiting: a quit asked meanwhile ends
        // it here, between two units, not once every unit is done. An index
        // not rebuilt stays as it was; a unit's next load checks its index
        // against the data file and rebuilds one that disagrees.
        if (job.QuitAskedBetweenUnits()) {
            MaintenanceLinks::Log(QStringLiteral("rebuilding indexes stopped for the quit after ") +
                                  QString::number(i - 1) + QStringLiteral(" of ") + QString::number(count) +
                                  QStringLiteral(" databases"));
            window([](auto& w) { w.close(); });
            return;
        }
        const IndexSupport::UnitRef& unit = units[size_t(i - 1)];
        if (!unit) {
            MaintenanceLinks::Log(QStringLiteral("    DATABASE INDEX ") + QString::number(i) +
                                  QStringLiteral(" returns nil."));
        } else if (catalogue.GetDatabaseByID(unit->UniqueID) != unit) {
            // Deleted meanwhile: its files are gone or another unit's.
        } else {
            window([&](auto& w) {
                w.setLabel(QStringLiteral("Reindex: ") + unit->name);
                w.setValue(i);
            });
            UnitRewriteLock lock(*unit);
            if (!lock.owns()) {
                MaintenanceLinks::Log(QStringLiteral("error rebuilding index for: ") + unit->name +
                                      QStringLiteral(" (another job is working on the unit)"));
            } else {
                try {
                    unit->ReOpenFiles();
                    unit->RebuildIndex();
                    unit->CloseFiles();
                } catch (const std::exception&) {
                    MaintenanceLinks::Log(QStringLiteral("error rebuilding index for: ") + unit->name);
                    unit->CloseFiles();
                }
            }
        }
        YieldToNextThread();
    }
    MaintenanceLinks::Log(QStringLiteral("finished rebuilding all indexes..."));
    window([](auto& w) { w.close(); });
}

}  // namespace MaintenanceCommands
