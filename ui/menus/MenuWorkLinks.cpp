/*
 * Connects menu commands to background work by storing small lambdas in the bar's links, so that
 * the menus need not know the classes that do the work.
 */
#include "ui/menus/MenuWorkLinks.h"

#include "graphs/GraphingModule.h"
#include "store/maintenance/MaintenanceCommands.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "ui/menus/MenuBar1.h"

namespace MenuWorkLinks {

void Install(MenuBar1& bar, GraphingModule& graphs, MaintenanceThreads& threads,
             MaintenanceLinks::RebuildProgress* rebuildWindow)
{
    AppMenuCommands::Links& links = bar.links;
    // Captured by reference and read at each call, so the answer follows the thread pointer as it
    // changes.
    links.reapRunning = [&threads] { return threads.gReapThread != nullptr; };
    links.startReap = [&threads] { threads.ReapNow(); };
    links.verifyRunning = [&threads] { return threads.gVerifyAndRebuildThread != nullptr; };
    links.startRebuildAllData = [&threads] { threads.RebuildAllData(); };
    links.rebuildAllIndexes = [&threads, rebuildWindow] {
        // The window pointer is captured by value and handed on even when null.
        MaintenanceCommands::RebuildAllIndexes(threads.catalogue, rebuildWindow);
    };
    links.resetRedrawThreads = [&graphs] { graphs.ResetRedrawThreads(); };
}

}  // namespace MenuWorkLinks
