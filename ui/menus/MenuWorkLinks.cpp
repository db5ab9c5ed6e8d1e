#include "ui/menus/MenuWorkLinks.h"

#include "graphs/GraphingModule.h"
#include "store/maintenance/MaintenanceCommands.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "ui/menus/AppMenuCommands.h"

namespace MenuWorkLinks {

void Install(GraphingModule& graphs)
{
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.reapRunning = [] { return MaintenanceThreads::gReapThread != nullptr; };
    links.startReap = [] { MaintenanceThreads::ReapNow(); };
    links.verifyRunning = [] { return MaintenanceThreads::gVerifyAndRebuildThread != nullptr; };
    links.startRebuildAllData = [] { MaintenanceThreads::RebuildAllData(); };
    links.rebuildAllIndexes = [] { MaintenanceCommands::RebuildAllIndexes(); };
    links.resetRedrawThreads = [&graphs] { graphs.ResetRedrawThreads(); };
}

}  // namespace MenuWorkLinks
