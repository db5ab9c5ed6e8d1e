#pragma once
// Fills the menu commands' links to the work that lives below the windows:
// the reap and all-units rebuild threads, Rebuild All Indexes with its
// progress window, and the redraw threads of the graphs. The windows' own
// links (editors, preferences, unit windows) are filled by their folders.

#include "store/maintenance/MaintenanceLinks.h"

class GraphingModule;
class MenuBar1;
class MaintenanceThreads;

namespace MenuWorkLinks {

// Fills the links of `bar`. The redraw threads reset are those of `graphs`;
// the runs go through `threads`; Rebuild All Indexes shows `rebuildWindow`
// (null: none). All outlive the menus.
void Install(MenuBar1& bar, GraphingModule& graphs, MaintenanceThreads& threads,
             MaintenanceLinks::RebuildProgress* rebuildWindow);

}  // namespace MenuWorkLinks
