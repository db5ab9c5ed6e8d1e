#pragma once
// Plugs the host link into the rest of the program: the application's
// start-up and shut-down steps (start the link, poll and stop it at quit),
// the remote end of the program-wide log, and the meta units' packets.

class App;

namespace HostLinkHooks {

// The log and the meta units' sender. Start-up calls it through
// InstallAppHooks; tests call it on its own.
void InstallLinkSeams();
// Fills App's host-link steps and calls InstallLinkSeams.
void InstallAppHooks(App& app);

}  // namespace HostLinkHooks
