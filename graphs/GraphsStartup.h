#pragma once
// The graph model's part of start-up and shut-down (the redraw work sets,
// the registry and its threads, the minute timer, stopping the threads at
// quit), and its services to the store, the scripts and the host link.

class App;
class cMinuteRedrawTimer;
struct Services;

namespace GraphsStartup {

// Hands App the graphs' part and installs the graph registry for the store
// and scripts and the graph service for the host link. The minute timer
// reads the services' clock.
void Install(App& app, Services& services);

// The one minute timer, null until start-up makes it.
cMinuteRedrawTimer* minuteRedrawTimer();
// Drops the minute timer (tests; the program keeps it to the end).
void DropMinuteRedrawTimerForTests();

}  // namespace GraphsStartup
