#pragma once
// The graph service as the host link sees it: the host's graph lists,
// picture subscriptions, single pictures and the editor command (class
// "Grph"; the list commands also under class "Vemo"). One provider, the
// graph model, installs itself at start-up; while there is none, those
// packets are dropped like any command nobody handles.

class cTargetCommand;

namespace HostLinkGraphs {

class GraphRequests {
public:
    virtual ~GraphRequests() = default;
    virtual void HandleSubscribeToGraphList(cTargetCommand& command) = 0;      // "GGls"
    virtual void HandleUnSubscribeFromGraphList(cTargetCommand& command) = 0;  // "UGls"
    virtual void HandleSubscribeToGraph(cTargetCommand& command) = 0;          // "GGph"
    virtual void HandleUNSubscribeToGraph(cTargetCommand& command) = 0;        // "UGph"
    virtual void HandleRequestForGraph(cTargetCommand& command) = 0;           // "RGph"
    virtual void HandleGraphEditCommand(cTargetCommand& command) = 0;          // "Edit"
    // The connection the requests came over has ended (lost, replaced or
    // stopped at quit): pictures drawn for them could not be delivered.
    virtual void HostConnectionEnded() = 0;
};

// Null while there is no graph service.
GraphRequests* graphRequests();
void setGraphRequests(GraphRequests* service);

}  // namespace HostLinkGraphs
