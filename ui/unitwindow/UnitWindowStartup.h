#pragma once
// Puts the unit detail window into the program: the store's factory makes
// it for ShowDetailWindow (the unit list's double-click and Return), and the
// unit and datapoint list windows register their commands on the menu bar.

class MaintenanceThreads;

namespace UnitWindowStartup {

// The windows' rebuilds run through `threads`, which outlives them.
void Install(MaintenanceThreads& threads);

}  // namespace UnitWindowStartup
