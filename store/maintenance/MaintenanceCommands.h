#pragma once
// The Database menu's maintenance commands that the application carries
// out itself (the others start the threads in MaintenanceThreads.h).

#include "store/maintenance/MaintenanceLinks.h"

class IndexSupport;
namespace MaintenanceCommands {

// "Rebuild All Indexes": every unit's index file made again from its data
// file, on the main thread, while the rebuild progress window names the
// unit in work (`progress`; null: none). Yields to the workers after each unit,
// and stops before the next one once a quit is asked, letting the Quit
// command in between units (cApplication::LongJob::QuitAskedBetweenUnits).
void RebuildAllIndexes(IndexSupport& catalogue, MaintenanceLinks::RebuildProgress* progress);

}  // namespace MaintenanceCommands
