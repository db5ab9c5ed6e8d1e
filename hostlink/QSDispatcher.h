#pragma once
// The one entry point for every packet the host sends: routes it by its
// target class ("Grph", "Vemo", "Unit", "Sysm") and command, letter case
// ignored, to the handler that owns the command, or carries out the
// link-level commands itself (the ready sequence, a unit gone from the
// host). Unknown combinations are dropped without a word. Runs on the main
// thread, one packet at a time; catches nothing (the receive loop does).

class cTargetCommand;

namespace QSSupport {

void HandleIncomingCommand(cTargetCommand& command);

}  // namespace QSSupport
