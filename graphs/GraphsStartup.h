#pragma once
// The graph model's part of start-up and shut-down (the redraw work sets,
// the registry and its threads, the minute timer, stopping the threads at
// quit), and its services to the store, the scripts and the host link.

#include <memory>

class AppGraphs;
class Clock;
class GraphingModule;
class cMinuteRedrawTimer;
class metadata;

// Made by the composition root beside the graph model it serves, and kept
// for the run (it owns the minute timer and the services it installs).
class GraphsStartup {
public:
    // The minute timer reads `clock` and schedules `metaUnits` (none: no
    // meta units); they outlive this object.
    GraphsStartup(GraphingModule& graphs, Clock& clock, metadata* metaUnits);
    ~GraphsStartup();
    GraphsStartup(const GraphsStartup&) = delete;
    GraphsStartup& operator=(const GraphsStartup&) = delete;

    // Installs the graph registry for the store and scripts and the graph
    // service for the host link; they end with this object.
    void Install();

    // The graphs' part, for the App that the composition root makes.
    AppGraphs& part();

    // The one minute timer, null until start-up makes it.
    cMinuteRedrawTimer* minuteRedrawTimer();

private:
    class Parts;
    std::unique_ptr<Parts> mParts;
};
