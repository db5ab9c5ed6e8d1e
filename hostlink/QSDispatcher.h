#pragma once
// The one entry point for every packet the host sends: looks up its target
// class ("Grph", "Vemo", "Unit", "Sysm") and command, letter case ignored,
// in the dispatch table and runs the row's handler: the subsystem that owns
// the command, or the link-level commands carried out here (the ready
// sequence, a unit gone from the host). A pair with no row is dropped
// without a word. Runs on the main thread, one packet at a time; catches
// nothing (the receive loop does).

#include <QLatin1StringView>
#include <QString>
#include <span>

class IndexSupport;
class cTargetCommand;
class QuenstarLink;

namespace QSSupport {

// One row of the dispatch table. Codes are from hostlink/HostCommandCodes.h;
// a command the host may send under two classes has a row under each.
struct HostRoute {
    QLatin1StringView targetClass;
    QLatin1StringView command;
    void (*handle)(QuenstarLink& link, cTargetCommand& command);
};

// Every row of the dispatch table, in lookup order.
std::span<const HostRoute> HostRoutes();

// The row for a packet's class and command, letter case ignored; null for a
// pair that nobody handles.
const HostRoute* FindHostRoute(const QString& targetClass, const QString& command);

// The packet's row run for `link` (QuenstarLink::HandleIncomingCommand);
// the unit commands reach the units of the link's catalogue.
void HandleIncomingCommand(QuenstarLink& link, cTargetCommand& command);

}  // namespace QSSupport
