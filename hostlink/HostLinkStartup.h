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
class QuenstarLink;

namespace HostLinkStartup {

// Connects `link` to the program (its remote log, the meta units' reports)
// and returns its part for the App that the composition root makes. The
// link outlives the part.
std::unique_ptr<AppHostLink> Install(QuenstarLink& link);

// The packets that carry one meta unit report, in their order.
std::vector<cTargetCommand> MetaUnitPackets(const metadata::Report& report);

}  // namespace HostLinkStartup
