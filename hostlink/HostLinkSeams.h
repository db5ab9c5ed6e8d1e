#pragma once
// Where the host link reaches subsystems built after it: the graph service
// (graph lists, picture subscriptions, long-term graphs, the editor command)
// and the unit list window. Each later subsystem fills its members at
// start-up; a member left empty means that subsystem does not exist yet, and
// the packets that would reach it are dropped like any unknown command.

#include <functional>

class cTargetCommand;

namespace HostLinkSeams {

// The graph service's handlers of class "Grph" (the list commands also
// under class "Vemo"), one per command.
struct GraphRequests {
    std::function<void(cTargetCommand& command)> HandleSubscribeToGraphList;      // "GGls"
    std::function<void(cTargetCommand& command)> HandleUnSubscribeFromGraphList;  // "UGls"
    std::function<void(cTargetCommand& command)> HandleSubscribeToGraph;          // "GGph"
    std::function<void(cTargetCommand& command)> HandleUNSubscribeToGraph;        // "UGph"
    std::function<void(cTargetCommand& command)> HandleRequestForGraph;           // "RGph"
    std::function<void(cTargetCommand& command)> HandleGraphEditCommand;          // "Edit"
};

struct Seams {
    GraphRequests graphs;
    // The unit list window redraws itself (not a rebuild of its rows); unset
    // while the window does not exist.
    std::function<void()> unitListRedraw;
};

Seams& seams();

}  // namespace HostLinkSeams
