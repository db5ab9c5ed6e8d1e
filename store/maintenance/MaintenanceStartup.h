#pragma once
// Installs storage maintenance into the program: the application's
// maintenance part (the reap and scan timers, which it owns, the scan timer
// starting the catalogue's validate-and-rebuild run), and the maintenance
// threads among the unit rewriters that the commit at quit stops and waits
// for.

#include <memory>

class AppMaintenance;
class MaintenanceThreads;
class ProgramState;
struct Services;

namespace MaintenanceStartup {

// Returns the maintenance part, for the App that the composition root
// makes; the timers it makes go with it. The timers read the services'
// clock; they and the runs start their threads through `threads`; the reap
// timer keeps its day in `state`, whose preferences the scan timer reads.
// Both outlive the part.
std::unique_ptr<AppMaintenance> Install(Services& services, MaintenanceThreads& threads, ProgramState& state);

}  // namespace MaintenanceStartup
