#include "graphs/QSGraphRequests.h"

#include "core/Log.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"

#include <algorithm>
#include <cmath>

namespace QSSupport {

namespace {

const QString kNotFound =
    QStringLiteral("subscribe for graph updates was not able to find the referenced graph object");

void logLine(const QString& text)
{
    Globals::WriteLog(text, Globals::kOrdinary);
}

// Whether a long-term request's range can be drawn. A missing date is
// allowed (the drawing works with what is there), but for a start without
// an end: the series cannot fit their last value to a range without an end,
// so that drawing could only fail. A date that is no number, an end before
// the start or a span beyond a century would have a redraw thread read or
// lay out an absurd range.
bool longTermRangeAcceptable(const CXML& keyed, QString* why)
{
    const std::optional<DateValue> start = keyed.getDate(QStringLiteral("startdate"));
    const std::optional<DateValue> end = keyed.getDate(QStringLiteral("EndDate"));
    if ((start && !std::isfinite(start->TotalSeconds())) || (end && !std::isfinite(end->TotalSeconds()))) {
        *why = QStringLiteral("its dates are not valid");
        return false;
    }
    if (start && !end) {
        *why = QStringLiteral("it has a start date but no end date");
        return false;
    }
    if (start && end && start->TotalSeconds() > end->TotalSeconds()) {
        *why = QStringLiteral("its start lies after its end");
        return false;
    }
    if (start && end && end->TotalSeconds() - start->TotalSeconds() > kLongestLongTermRangeSeconds) {
        *why = QStringLiteral("its range spans more than 100 years");
        return false;
    }
    return true;
}

}  // namespace

void SendGraphListToTarget(const GraphingModule& graphs, double)
{
    cTargetCommand packet;
    packet.TargetClassType = HostCommandCodes::kClassGraph;
    packet.Command = HostCommandCodes::kGraphList;
    auto root = std::make_shared<CXML>();
    root->Name = QStringLiteral("graphlist");
    const qint64 count = graphs.GetGraphCount();
    for (qint64 i = 1; i <= count; ++i) {
        const GraphRef graph = graphs.GetGraphByIndex(i);
        if (graph) {
            auto entry = std::make_shared<CXML>();
            entry->Name = QStringLiteral("graph");
            entry->SetStringValue(QStringLiteral("Name"), graph->Name);
            entry->SetDoubleValue(QStringLiteral("UniqueID"), graph->UniqueID);
            root->InsertContainer(entry);
        }
        YieldToNextThread();
    }
    packet.SetDataFromPlist(root);
    graphs.SendToHost(packet);
}

void QSGraphRequests::HandleSubscribeToGraphList(cTargetCommand& command)
{
    const double id = command.SenderClassID;
    if (std::find(SubscribedToGraphList.begin(), SubscribedToGraphList.end(), id) == SubscribedToGraphList.end())
        SubscribedToGraphList.push_back(id);
    SendGraphListToTarget(mGraphs, id);
}

void QSGraphRequests::HandleUnSubscribeFromGraphList(cTargetCommand& command)
{
    const auto found = std::find(SubscribedToGraphList.begin(), SubscribedToGraphList.end(), command.SenderClassID);
    if (found != SubscribedToGraphList.end())
        SubscribedToGraphList.erase(found);
}

void QSGraphRequests::HandleSubscribeToGraph(cTargetCommand& command)
{
    const GraphRef graph = mGraphs.GetGraphByID(command.TargetClassID);
    if (!graph) {
        logLine(kNotFound);
        return;
    }
    // The host's clients expect the graph's own id here.
    graph->SubscribeForUpdates(command.TargetClassID);
}

void QSGraphRequests::HandleUNSubscribeToGraph(cTargetCommand& command)
{
    const GraphRef graph = mGraphs.GetGraphByID(command.TargetClassID);
    if (!graph) {
        logLine(QStringLiteral("UnSubscribe for graph updates was not able to find the referenced graph object"));
        return;
    }
    // Only the subscription "GGph" made, recorded under the graph's own id.
    // One made by "RGph" stands under its sender's id, and host clients
    // rely on it outliving this command.
    graph->UnSubscribeForUpdates(command.TargetClassID);
}

void QSGraphRequests::HandleRequestForGraph(cTargetCommand& command)
{
    const GraphRef graph = mGraphs.GetGraphByID(command.TargetClassID);
    if (!graph) {
        logLine(kNotFound);
        return;
    }
    if (!command.keyedData || !command.keyedData->ObjectExists(QStringLiteral("UniqueID"))) {
        const std::vector<double>& ids = graph->SubscribedIDs;
        const bool known = std::find(ids.begin(), ids.end(), command.SenderClassID) != ids.end();
        if (!known && ids.size() >= kMaxSubscribersPerGraph) {
            if (mSubscriberRefusalLogged.insert(graph->UniqueID).second)
                logLine(QStringLiteral("subscribe for graph updates of ") + graph->Name +
                        QStringLiteral(" refused: %1 clients are subscribed already; further subscriptions are "
                                       "refused until one ends")
                            .arg(ids.size()));
            return;
        }
        mSubscriberRefusalLogged.erase(graph->UniqueID);
        graph->SubscribeForUpdates(command.SenderClassID);
        return;
    }
    QString why;
    if (!longTermRangeAcceptable(*command.keyedData, &why)) {
        logLine(QStringLiteral("long term graph request for ") + graph->Name + QStringLiteral(" refused: ") + why);
        return;
    }
    const size_t waiting = mGraphs.workSets.WaitingLongTermRequests();
    if (waiting >= kMaxWaitingLongTermRequests) {
        if (!mRequestRefusalLogged)
            logLine(QStringLiteral("long term graph request for ") + graph->Name +
                    QStringLiteral(" refused: %1 requests are waiting to be drawn; further requests are refused "
                                   "until one is answered")
                        .arg(waiting));
        mRequestRefusalLogged = true;
        return;
    }
    mRequestRefusalLogged = false;
    // The request waits in the redraw set as its own object.
    auto request = std::make_shared<cTargetCommand>();
    request->TargetClassID = command.TargetClassID;
    request->SenderClassID = command.SenderClassID;
    request->TargetClassType = command.TargetClassType;
    request->Command = command.Command;
    request->keyedData = command.keyedData->Clone();
    graph->makeLongTermGraph(request);
}

void QSGraphRequests::HostConnectionEnded()
{
    const size_t dropped = mGraphs.workSets.DropLongTermRequests();
    if (dropped > 0)
        logLine(QStringLiteral("dropped %1 long term graph requests: the host connection they came over has ended")
                    .arg(dropped));
}

void QSGraphRequests::HandleGraphEditCommand(cTargetCommand& command)
{
    const GraphRef graph = mGraphs.GetGraphByID(command.TargetClassID);
    if (!graph)
        return;
    graph->ShowEditWindow();
    if (GraphViews::Factory* views = mGraphs.views)
        views->BringToFront();
}

}  // namespace QSSupport
