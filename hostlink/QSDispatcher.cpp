/*
 * Routes each host packet to its handler. The QuenstarLink member passes the packet to the free
 * HandleIncomingCommand, which looks up its target class and command in one constant table and
 * calls the function in that row. Handlers receive the link and reach the unit catalogue, the
 * graph service and the socket through it. The ready and password-accepted packets share one
 * sequence, which announces this program, asks for units and then replays held log lines.
 */
#include "hostlink/QSDispatcher.h"

#include "core/Log.h"
#include "hostlink/GraphRequests.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QSRemoteQueries.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/MotionReports.h"
#include "store/UnitEvents.h"
#include "store/UnitHostCommands.h"

namespace QSSupport {

namespace {

using namespace HostCommandCodes;

// Takes whichever type the payload holds: text " 12 " gives 12 and true gives 1, while unparsable
// text and types not tested here give 0. A 32-bit integer converts to double exactly, so an id
// sent as one keeps its value.
double payloadAsNumber(const cTargetCommand& command)
{
    const TargetCommandData data = command.GetData();
    if (const double* d = std::get_if<double>(&data))
        return *d;
    if (const qint32* i = std::get_if<qint32>(&data))
        return *i;
    if (const bool* b = std::get_if<bool>(&data))
        return *b ? 1 : 0;
    if (const QString* text = std::get_if<QString>(&data))
        return text->trimmed().toDouble();
    return 0;
}

void sendMotionReport(QuenstarLink& link, const cTargetCommand& request, const MemoryBlock& replyPayload)
{
    // The reply is made from the request itself; only the command code and payload are replaced
    // here.
    auto reply = request.MakeResponseCommand();
    reply->Command = kMotionReportReply;
    reply->SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(replyPayload));
    link.QSSendCommand(*reply);
}

void readySequence(QuenstarLink& link)
{
    link.QSSendSysInfo();
    link.QSAskForUnits();
    // The socket may be null here; the held lines are replayed all the same.
    if (link.QuenstarSocket)
        link.QuenstarSocket->ConnectionState = QuenstarTargetModule::kReady;
    // Taken out first: a line held again during the replay (no link to
    // send it to) must not make the replay chase its own tail.
    const QStringList held = Globals::takeStartupLogLines();
    for (const QString& text : held) {
        Globals::WriteLog(text, Globals::kOrdinary);
        YieldToNextThread();
    }
}

// ---- handlers, one per row of the table ----

// One graph-service command. A link without a graph service drops them like
// any command nobody handles.
using Graphs = HostLinkGraphs::GraphRequests;
// The handler is a template argument rather than a captured value, so each instance is a plain
// function that can stand in a table row.
template <void (Graphs::*handler)(cTargetCommand&)>
void graphService(QuenstarLink& link, cTargetCommand& command)
{
    if (Graphs* service = link.graphRequests)
        (service->*handler)(command);
}

constexpr auto subscribeToGraphList = graphService<&Graphs::HandleSubscribeToGraphList>;
constexpr auto unsubscribeFromGraphList = graphService<&Graphs::HandleUnSubscribeFromGraphList>;
constexpr auto subscribeToGraph = graphService<&Graphs::HandleSubscribeToGraph>;
constexpr auto unsubscribeFromGraph = graphService<&Graphs::HandleUNSubscribeToGraph>;
constexpr auto requestGraph = graphService<&Graphs::HandleRequestForGraph>;
constexpr auto editGraph = graphService<&Graphs::HandleGraphEditCommand>;

// A graph's own commands sent to the program's class: the host has the
// addressing wrong, and the line says which command it was.
void logWrongClass(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

void motionReport(QuenstarLink& link, cTargetCommand& command)
{
    // A payload of another type, or a missing one, is passed on as null instead of being turned
    // away here.
    const MemoryBlock* payload =
        cTargetCommand::SameCode(command.DataType, kTypeBinary) && command.TheData ? command.TheData.get() : nullptr;
    // The callback holds link and command by reference, so it may run only while this command
    // still exists.
    link.catalogue.DoTargetMotionReport(
        payload, [&link, &command](const MemoryBlock& reply) { sendMotionReport(link, command, reply); });
}

void setUnitKeyedData(QuenstarLink& link, cTargetCommand& command)
{
    if (const IndexSupport::UnitRef unit = link.catalogue.GetDatabaseByID(command.TargetClassID))
        UnitHostCommands::handleSetKeyedDataCommand(*unit, command.keyedData);
    else
        Globals::WriteLog(QStringLiteral("unable to find a unit to receive the target command"), Globals::kOrdinary);
}

void unitList(QuenstarLink& link, cTargetCommand& command)
{
    // The list's last turn clears InitialLoading; not reached when the
    // update raises: the list was not taken in.
    auto work = std::make_unique<QSSupport::UnitListWork>(link, command);
    // A false result means work is left: ownership moves to the link, which carries on in later
    // turns. Otherwise the work is finished and is destroyed when this function returns.
    if (!work->RunTurn())
        link.ApplyInTurns(std::move(work));
}

void passwordRequest(QuenstarLink& link, cTargetCommand& command)
{
    QuenstarTargetModule::QuenShowStatus(QStringLiteral("sending authentication"));
    link.QSSendAuth(command);
}

void ready(QuenstarLink& link, cTargetCommand&)
{
    readySequence(link);
}

void passwordAccepted(QuenstarLink& link, cTargetCommand&)
{
    QuenstarTargetModule::QuenShowStatus(QStringLiteral("password OK sending data"));
    readySequence(link);
}

void unitGone(QuenstarLink& link, cTargetCommand& command)
{
    const double id = payloadAsNumber(command);
    // The unit's record is not removed: only its isInQuenstar flag is cleared, and listeners are
    // told that it changed. With no index, or an id that is not in it, this part is skipped, yet
    // the deletion event below is still raised.
    if (link.catalogue.gUnitIndexByID) {
        if (const IndexSupport::UnitRef unit = link.catalogue.gUnitIndexByID->value(id)) {
            unit->isInQuenstar = false;
            link.catalogue.events().RaiseRecordsChanged(unit->UniqueID, unit->RecordCount);
        }
    }
    link.catalogue.events().RaiseHostDeletedUnit(id);
}

// Recognised so that the table lists every command the host sends.
void nothingToDo(QuenstarLink&, cTargetCommand&) {}

// Rows pair a class and a command with a handler, and the first match wins. The two graph list
// commands appear under both kClassGraph and kClassProgram with the same handlers. Three
// single-graph commands under kClassProgram only write a log line, and kEditGraph has no row
// there, so it is dropped without one.
constexpr HostRoute kRoutes[] = {
    {kClassGraph, kSubscribeGraphList, subscribeToGraphList},
    {kClassGraph, kUnsubscribeGraphList, unsubscribeFromGraphList},
    {kClassGraph, kSubscribeGraph, subscribeToGraph},
    {kClassGraph, kUnsubscribeGraph, unsubscribeFromGraph},
    {kClassGraph, kRequestGraph, requestGraph},
    {kClassGraph, kEditGraph, editGraph},

    {kClassProgram, kMotionReportRequest, motionReport},
    {kClassProgram, kSubscribeGraphList, subscribeToGraphList},
    {kClassProgram, kUnsubscribeGraphList, unsubscribeFromGraphList},
    {kClassProgram, kRunQuery, HandleRunQueryCommand},
    {kClassProgram, kSubscribeGraph,
     [](QuenstarLink&, cTargetCommand&) {
         logWrongClass(QStringLiteral("incorrect target class in handle SubscribedToGraph "));
     }},
    {kClassProgram, kRequestGraph,
     [](QuenstarLink&, cTargetCommand&) {
         logWrongClass(QStringLiteral("incorrect target class in handle request graph"));
     }},
    {kClassProgram, kUnsubscribeGraph,
     [](QuenstarLink&, cTargetCommand&) {
         logWrongClass(QStringLiteral("incorrect target class in unsubscribe to Graph"));
     }},

    {kClassUnit, kSetKeyedData, setUnitKeyedData},

    {kClassSystem, kUnitList, unitList},
    {kClassSystem, kPasswordRequest, passwordRequest},
    {kClassSystem, kReady, ready},
    {kClassSystem, kPasswordAccepted, passwordAccepted},
    {kClassSystem, kUnitGone, unitGone},
    {kClassSystem, kHostNotice, nothingToDo},
    {kClassSystem, kPing, nothingToDo},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const HostRoute> HostRoutes()
{
    return kRoutes;
}

const HostRoute* FindHostRoute(const QString& targetClass, const QString& command)
{
    // Twenty-odd rows and one packet at a time: a scan in table order is
    // enough, and compares exactly as every other code comparison does.
    for (const HostRoute& route : kRoutes) {
        // Both codes must match, and letter case does not count. For example, "vemo" with "ggph"
        // passes over the kClassGraph rows, whose class differs, and stops at the kClassProgram
        // row that logs the wrong class.
        if (cTargetCommand::SameCode(targetClass, route.targetClass) &&
            cTargetCommand::SameCode(command, route.command))
            return &route;
    }
    // Null means no row matched; callers must test for it before using the route.
    return nullptr;
}

void HandleIncomingCommand(QuenstarLink& link, cTargetCommand& command)
{
    // A packet without a route ends here: nothing is logged and no answer is sent.
    if (const HostRoute* route = FindHostRoute(command.TargetClassType, command.Command))
        route->handle(link, command);
}

}  // namespace QSSupport

// Forwards to the free function, so both ways in use the same table.
void QuenstarLink::HandleIncomingCommand(cTargetCommand& command)
{
    QSSupport::HandleIncomingCommand(*this, command);
}
