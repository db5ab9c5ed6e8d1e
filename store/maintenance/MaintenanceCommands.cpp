#include "store/maintenance/MaintenanceCommands.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitRewriteLock.h"

namespace MaintenanceCommands {

void RebuildAllIndexes(IndexSupport& catalogue, MaintenanceLinks::RebuildProgress* progress)
{
    // Calls `fn` on the window when the program has one.
    const auto window = [progress](auto fn) {
        if (progress)
            fn(*progress);
    };
    const qint64 count = catalogue.GetDatabaseCount();
    MaintenanceLinks::Log(QStringLiteral("Rebuilding indexes on ") + QString::number(count) +
                          QStringLiteral(" databases..."));
    window([](auto& w) { w.show(); });
    window([count](auto& w) { w.setMaximum(count); });
    for (qint64 i = 1; i <= count; ++i) {
        // The job keeps the event loop waiting: a quit asked meanwhile ends
        // it here, between two units, not once every unit is done. An index
        // not rebuilt stays as it was; a unit's next load checks its index
        // against the data file and rebuilds one that disagrees.
        if (cApplication::QuitAskedBetweenUnits()) {
            MaintenanceLinks::Log(QStringLiteral("rebuilding indexes stopped for the quit after ") +
                                  QString::number(i - 1) + QStringLiteral(" of ") + QString::number(count) +
                                  QStringLiteral(" databases"));
            window([](auto& w) { w.close(); });
            return;
        }
        const IndexSupport::UnitRef unit = catalogue.GetDatabaseByIndex(i);
        if (!unit) {
            MaintenanceLinks::Log(QStringLiteral("    DATABASE INDEX ") + QString::number(i) +
                                  QStringLiteral(" returns nil."));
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
