#include "store/maintenance/MaintenanceCommands.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitRewriteLock.h"

namespace MaintenanceCommands {

namespace {

void log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

// Calls `fn` on the window when the program has one.
template <class Fn>
void window(Fn fn)
{
    if (MaintenanceLinks::RebuildProgress* w = MaintenanceLinks::rebuildProgress())
        fn(*w);
}

}  // namespace

void RebuildAllIndexes()
{
    const qint64 count = IndexSupport::GetDatabaseCount();
    log(QStringLiteral("Rebuilding indexes on ") + QString::number(count) + QStringLiteral(" databases..."));
    window([](auto& w) { w.show(); });
    window([count](auto& w) { w.setMaximum(count); });
    for (qint64 i = 1; i <= count; ++i) {
        const IndexSupport::UnitRef unit = IndexSupport::GetDatabaseByIndex(i);
        if (!unit) {
            log(QStringLiteral("    DATABASE INDEX ") + QString::number(i) + QStringLiteral(" returns nil."));
        } else {
            window([&](auto& w) {
                w.setLabel(QStringLiteral("Reindex: ") + unit->name);
                w.setValue(i);
            });
            UnitRewriteLock lock(*unit);
            if (!lock.owns()) {
                log(QStringLiteral("error rebuilding index for: ") + unit->name +
                    QStringLiteral(" (another job is working on the unit)"));
            } else {
                try {
                    unit->ReOpenFiles();
                    unit->RebuildIndex();
                    unit->CloseFiles();
                } catch (const std::exception&) {
                    log(QStringLiteral("error rebuilding index for: ") + unit->name);
                    unit->CloseFiles();
                }
            }
        }
        YieldToNextThread();
    }
    log(QStringLiteral("finished rebuilding all indexes..."));
    window([](auto& w) { w.close(); });
}

}  // namespace MaintenanceCommands
