#pragma once
// The host clients' graph commands (class "Grph"; the list commands also
// under "Vemo"): the graph list and its subscribers, picture subscriptions,
// one-off pictures over a date range and the editor command. Installed as
// the host link's graph service; everything runs on the main thread.

#include "hostlink/GraphRequests.h"

#include <vector>

class cTargetCommand;

namespace QSSupport {

// Senders that asked for the graph list, each once, for the whole run.
extern std::vector<double> SubscribedToGraphList;

// Sends "Grph"/"SGls" with the "graphlist" document (one "graph" child per
// graph, registry order, "Name" and "UniqueID"); target and sender id 0 for
// every caller, as the host expects.
void SendGraphListToTarget(double targetID);

// The longest range a long-term picture may span.
inline constexpr double kLongestLongTermRangeSeconds = 100.0 * 366 * 86400;

class QSGraphRequests : public HostLinkGraphs::GraphRequests {
public:
    void HandleSubscribeToGraphList(cTargetCommand& command) override;
    void HandleUnSubscribeFromGraphList(cTargetCommand& command) override;
    void HandleSubscribeToGraph(cTargetCommand& command) override;
    void HandleUNSubscribeToGraph(cTargetCommand& command) override;
    void HandleRequestForGraph(cTargetCommand& command) override;
    void HandleGraphEditCommand(cTargetCommand& command) override;
};

}  // namespace QSSupport
