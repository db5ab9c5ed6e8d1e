#include "ui/menus/MenuWorkLinks.h"

#include "graphs/GraphingModule.h"
#include "store/maintenance/MaintenanceCommands.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "ui/menus/AppMenuCommands.h"

namespace MenuWorkLinks {

void Install(GraphingModule& graphs, MaintenanceThreads& threads)
{
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.reapRunning = [&threads] { return threads.gReapThread != nullptr; };
    links.startReap = [&threads] { threads.ReapNow(); };
    links.verifyRunning = [&threads] { return threads.gVerifyAndRebuildThread != nullptr; };
    links.startRebuildAllData = [&threads] { threads.RebuildAllData(); };
    links.rebuildAllIndexes = [&threads] { MaintenanceCommands::RebuildAllIndexes(threads.catalogue); };
    links.resetRedrawThreads = [&graphs] { graphs.ResetRedrawThreads(); };
}

}  // namespace MenuWorkLinks
