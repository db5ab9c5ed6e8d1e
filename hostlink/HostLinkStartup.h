#pragma once
// Plugs the host link into the rest of the program: the application's
// start-up and shut-down steps (start the link, poll and stop it at quit),
// the remote end of the program-wide log, and the meta units' reports,
// which the link turns into packets.

#include "hostlink/cTargetCommand.h"
#include "store/metadata.h"

#include <memory>
#include <vector>

class AppHostLink;
class IndexSupport;

namespace HostLinkStartup {

// The log and the meta units' reports. Install calls it; tests call it on
// its own. Calling it again replaces the earlier connection.
void ConnectToProgram();
// Ends that listening (tests that want no link at all).
void DisconnectFromProgram();
// Calls ConnectToProgram and returns the host link's part for the App that
// the composition root makes.
std::unique_ptr<AppHostLink> Install(IndexSupport& catalogue);

// The packets that carry one meta unit report, in their order.
std::vector<cTargetCommand> MetaUnitPackets(const metadata::Report& report);

}  // namespace HostLinkStartup
