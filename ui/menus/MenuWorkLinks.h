#pragma once
// Fills the menu commands' links to the work that lives below the windows:
// the reap and all-units rebuild threads, Rebuild All Indexes with its
// progress window, and the redraw threads of the graphs. The windows' own
// links (editors, preferences, unit windows) are filled by their folders.

class MaintenanceThreads;

namespace MenuWorkLinks {

// The runs go through `threads`, which outlives the menus.
void Install(MaintenanceThreads& threads);

}  // namespace MenuWorkLinks
