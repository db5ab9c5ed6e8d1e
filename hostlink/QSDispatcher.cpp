#include "hostlink/QSDispatcher.h"

#include "core/Log.h"
#include "hostlink/GraphRequests.h"
#include "hostlink/QSRemoteQueries.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/MotionReports.h"
#include "store/UnitEvents.h"
#include "store/UnitHostCommands.h"
#include "store/metadata.h"

namespace QSSupport {

namespace {

using GraphHandler = void (HostLinkGraphs::GraphRequests::*)(cTargetCommand&);

bool is(const QString& code, const char* expected)
{
    return cTargetCommand::SameCode(code, QLatin1String(expected));
}

void callGraphService(GraphHandler handler, cTargetCommand& command)
{
    // Until the graph service exists its commands are dropped like any
    // command nobody handles.
    if (HostLinkGraphs::GraphRequests* service = HostLinkGraphs::graphRequests())
        (service->*handler)(command);
}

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

void sendMotionReport(const cTargetCommand& request, const MemoryBlock& replyPayload)
{
    auto reply = request.MakeResponseCommand();
    reply->Command = QStringLiteral("SMRp");
    reply->SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(replyPayload));
    QSSendCommand(*reply);
}

void readySequence()
{
    QSSendSysInfo();
    QSAskForUnits();
    if (QuenstarTargetModule::QuenstarSocket)
        QuenstarTargetModule::QuenstarSocket->ConnectionState = QuenstarTargetModule::kReady;
    // Taken out first: a line held again during the replay (no link to
    // send it to) must not make the replay chase its own tail.
    const QStringList held = std::move(Globals::startupLogInfo);
    Globals::startupLogInfo.clear();
    for (const QString& text : held) {
        Globals::WriteLog(text, Globals::kOrdinary);
        YieldToNextThread();
    }
}

void unitGone(const cTargetCommand& command)
{
    const double id = payloadAsNumber(command);
    if (IndexSupport::gUnitIndexByID) {
        if (const IndexSupport::UnitRef unit = IndexSupport::gUnitIndexByID->value(id)) {
            unit->isInQuenstar = false;
            UnitEvents::RaiseRecordsChanged(unit->UniqueID, unit->RecordCount);
        }
    }
    if (metadata::metaUnitIndexByID && metadata::metaUnitIndexByID->contains(id))
        metadata::unitDeletedByHost(id);
}

void handleGraphClass(cTargetCommand& command)
{
    const QString& c = command.Command;
    if (is(c, "GGls"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleSubscribeToGraphList, command);
    else if (is(c, "UGls"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleUnSubscribeFromGraphList, command);
    else if (is(c, "GGph"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleSubscribeToGraph, command);
    else if (is(c, "UGph"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleUNSubscribeToGraph, command);
    else if (is(c, "RGph"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleRequestForGraph, command);
    else if (is(c, "Edit"))
        callGraphService(&HostLinkGraphs::GraphRequests::HandleGraphEditCommand, command);
}

void handleProgramClass(cTargetCommand& command)
{
    const QString& c = command.Command;
    if (is(c, "RMRp")) {
        const MemoryBlock* payload =
            is(command.DataType, "bnry") && command.TheData ? command.TheData.get() : nullptr;
        IndexSupport::DoTargetMotionReport(
            payload, [&command](const MemoryBlock& reply) { sendMotionReport(command, reply); });
    } else if (is(c, "GGls")) {
        callGraphService(&HostLinkGraphs::GraphRequests::HandleSubscribeToGraphList, command);
    } else if (is(c, "UGls")) {
        callGraphService(&HostLinkGraphs::GraphRequests::HandleUnSubscribeFromGraphList, command);
    } else if (is(c, "QSQr")) {
        HandleRunQueryCommand(command);
    } else if (is(c, "GGph")) {
        Globals::WriteLog(QStringLiteral("incorrect target class in handle SubscribedToGraph "), Globals::kOrdinary);
    } else if (is(c, "RGph")) {
        Globals::WriteLog(QStringLiteral("incorrect target class in handle request graph"), Globals::kOrdinary);
    } else if (is(c, "UGph")) {
        Globals::WriteLog(QStringLiteral("incorrect target class in unsubscribe to Graph"), Globals::kOrdinary);
    }
}

void handleUnitClass(cTargetCommand& command)
{
    if (!is(command.Command, "SKDt"))
        return;
    if (const IndexSupport::UnitRef unit = IndexSupport::GetDatabaseByID(command.TargetClassID))
        UnitHostCommands::handleSetKeyedDataCommand(*unit, command.keyedData);
    else
        Globals::WriteLog(QStringLiteral("unable to find a unit to receive the target command"), Globals::kOrdinary);
}

void handleSystemClass(cTargetCommand& command)
{
    const QString& c = command.Command;
    if (is(c, "SULs")) {
        QSGotUnitUpdate(command);
        InitialLoading = false;
    } else if (is(c, "Apas")) {
        QuenstarTargetModule::QuenShowStatus(QStringLiteral("sending authentication"));
        QSSendAuth(command);
    } else if (is(c, "Asys")) {
        readySequence();
    } else if (is(c, "PsOK")) {
        QuenstarTargetModule::QuenShowStatus(QStringLiteral("password OK sending data"));
        readySequence();
    } else if (is(c, "UntD")) {
        unitGone(command);
    }
    // "VemR" and "Ping" are recognised and need nothing.
}

}  // namespace

void HandleIncomingCommand(cTargetCommand& command)
{
    const QString& target = command.TargetClassType;
    if (is(target, "Grph"))
        handleGraphClass(command);
    else if (is(target, "Vemo"))
        handleProgramClass(command);
    else if (is(target, "Unit"))
        handleUnitClass(command);
    else if (is(target, "Sysm"))
        handleSystemClass(command);
}

}  // namespace QSSupport
