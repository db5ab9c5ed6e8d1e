#pragma once
// Puts the unit detail window into the program: the store's factory makes
// it for ShowDetailWindow (the unit list's double-click and Return), and the
// unit and datapoint list windows register their commands on the menu bar.

class MaintenanceThreads;
struct Services;

namespace UnitWindowStartup {

// The windows read the clock and the keys of `services`, and their rebuilds
// run through `threads`; both outlive them.
void Install(Services& services, MaintenanceThreads& threads);

}  // namespace UnitWindowStartup
