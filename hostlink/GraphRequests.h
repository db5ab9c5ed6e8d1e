#pragma once
// The graph service as the host link sees it: the host's graph lists,
// picture subscriptions, single pictures and the editor command (class
// "Grph"; the list commands also under class "Vemo"). The graph model's part
// is handed to the link when it is made (QuenstarLink's constructor); a link
// without one drops those packets like any command nobody handles.

#include <functional>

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

// How the graphs send a packet to the host: the link's QSSendCommand, handed
// to the graph model when it is made. Empty: packets go nowhere, as when no
// host is connected.
using PacketSender = std::function<void(cTargetCommand& packet)>;

}  // namespace HostLinkGraphs
