#pragma once
// The graph model's part of start-up and shut-down (the redraw work sets,
// the registry and its threads, the minute timer, stopping the threads at
// quit), and its services to the store, the scripts and the host link.

#include <memory>

class AppGraphs;
class cMinuteRedrawTimer;
struct Services;

namespace GraphsStartup {

// Installs the graph registry for the store and scripts and the graph
// service for the host link, and returns the graphs' part for the App that
// the composition root makes. The minute timer reads the services' clock.
std::unique_ptr<AppGraphs> Install(Services& services);

// The one minute timer, null until start-up makes it.
cMinuteRedrawTimer* minuteRedrawTimer();
// Drops the minute timer (tests; the program keeps it to the end).
void DropMinuteRedrawTimerForTests();

}  // namespace GraphsStartup
