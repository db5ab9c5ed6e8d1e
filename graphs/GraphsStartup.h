#pragma once
// The graph model's part of start-up and shut-down (the redraw work sets,
// the registry and its threads, the minute timer, stopping the threads at
// quit), and its services to the store, the scripts and the host link.

#include <memory>

class AppGraphs;
class Clock;
class GraphingModule;
class IndexSupport;
class cMinuteRedrawTimer;
class metadata;
namespace HostLinkGraphs {
class GraphRequests;
}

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

    // Hands the graph registry to `catalogue`, through which the store and
    // the scripts reach it; the catalogue loses it when this object goes.
    void Install(IndexSupport& catalogue);

    // The graphs' part, for the App that the composition root makes.
    AppGraphs& part();

    // The host's graph requests, for the host link the composition root
    // makes; the link must go before this object.
    HostLinkGraphs::GraphRequests& hostRequests();

    // The one minute timer, null until start-up makes it.
    cMinuteRedrawTimer* minuteRedrawTimer();

private:
    class Parts;
    std::unique_ptr<Parts> mParts;
    // The catalogue the registry was handed to; empty once it is gone.
    std::weak_ptr<IndexSupport*> mCatalogue;
};
