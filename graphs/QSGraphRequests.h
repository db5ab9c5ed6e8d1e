#pragma once
// The host clients' graph commands (class "Grph"; the list commands also
// under "Vemo"): the graph list and its subscribers, picture subscriptions,
// one-off pictures over a date range and the editor command. Installed as
// the host link's graph service; everything runs on the main thread.

#include "hostlink/GraphRequests.h"

#include <cstddef>
#include <set>
#include <vector>

class cTargetCommand;
class GraphingModule;

namespace QSSupport {

// Sends "Grph"/"SGls" with the "graphlist" document (one "graph" child per
// graph, registry order, "Name" and "UniqueID"); target and sender id 0 for
// every caller, as the host expects.
void SendGraphListToTarget(const GraphingModule& graphs, double targetID);

// The longest range a long-term picture may span.
inline constexpr double kLongestLongTermRangeSeconds = 100.0 * 366 * 86400;
// Most long-term requests that may wait to be drawn. A host client asks for
// one picture at a time; each waiting request costs a drawing, and a host
// that sends thousands would keep the redraw threads busy for minutes.
inline constexpr std::size_t kMaxWaitingLongTermRequests = 100;
// Most host clients one graph's pictures go to. Each subscriber costs one
// picture packet per redraw; a host has a handful of clients.
inline constexpr std::size_t kMaxSubscribersPerGraph = 64;

class QSGraphRequests : public HostLinkGraphs::GraphRequests {
public:
    // The requests about the graphs of `graphs`, which outlives this.
    explicit QSGraphRequests(GraphingModule& graphs) : mGraphs(graphs) {}

    void HandleSubscribeToGraphList(cTargetCommand& command) override;
    void HandleUnSubscribeFromGraphList(cTargetCommand& command) override;
    void HandleSubscribeToGraph(cTargetCommand& command) override;
    void HandleUNSubscribeToGraph(cTargetCommand& command) override;
    void HandleRequestForGraph(cTargetCommand& command) override;
    void HandleGraphEditCommand(cTargetCommand& command) override;
    // Drops the waiting long-term requests, with one log line.
    void HostConnectionEnded() override;

    // Senders that asked for the graph list, each once, for the whole run.
    std::vector<double> SubscribedToGraphList;

private:
    GraphingModule& mGraphs;
    // A host that keeps asking past a bound is told once, not once per
    // packet: the refusal line is logged again only after a request or a
    // subscription (of that graph) was accepted since.
    bool mRequestRefusalLogged = false;
    std::set<double> mSubscriberRefusalLogged;
};

}  // namespace QSSupport
