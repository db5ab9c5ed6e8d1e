#pragma once
// Installs storage maintenance into the program: the application's
// maintenance part (the reap and scan timers), the catalogue's
// validate-and-rebuild run, and the maintenance threads among the unit
// rewriters that the commit at quit stops and waits for.

#include <memory>

class AppMaintenance;
class MaintenanceThreads;
class ProgramState;
class cReapTimer;
class cScanTimer;
struct Services;

namespace MaintenanceStartup {

// Makes the links and returns the maintenance part, for the App that the
// composition root makes. The timers read the services' clock; they and
// the runs start their threads through `threads`; the reap timer keeps its
// day in `state`. Both outlive them (until Uninstall, or the end of the
// program).
std::unique_ptr<AppMaintenance> Install(Services& services, MaintenanceThreads& threads, ProgramState& state);
// Undoes Install's links and drops the timers (tests).
void Uninstall();

// The timers made at start-up, kept until the program quits; null before.
cReapTimer* ReapTimer();
cScanTimer* ScanTimer();

}  // namespace MaintenanceStartup
