// cGraph's side of the host's picture service: subscriptions and one-off
// long-term pictures over a date range.

#include "graphs/cGraph.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "hostlink/cTargetCommand.h"

#include <algorithm>

using namespace GraphSettingsKeys;

void cGraph::SubscribeForUpdates(double client)
{
    if (std::find(SubscribedIDs.begin(), SubscribedIDs.end(), client) == SubscribedIDs.end())
        SubscribedIDs.push_back(client);
    // The next redraw sends the subscriber its first picture.
    mGraphs->workSets.EnterRedraw(shared_from_this());
}

void cGraph::UnSubscribeForUpdates(double client)
{
    const auto found = std::find(SubscribedIDs.begin(), SubscribedIDs.end(), client);
    if (found == SubscribedIDs.end())
        return;
    SubscribedIDs.erase(found);
    if (!isBeingDisplayed())
        clearAllQueryData();
}

void cGraph::makeLongTermGraph(const std::shared_ptr<cTargetCommand>& request)
{
    mGraphs->workSets.EnterRedraw(request);
    mGraphs->wakeupARedrawThread();
}

cGraph::LongTermPicture cGraph::makeLongTermGraphThreaded(const cTargetCommand& request)
{
    // Drawn from a copy of the settings with the requested range and fresh
    // series of the same units: writing the range into the live settings
    // would show it to the graph's window, its subscribers, the editors and
    // a preferences save made while the drawing yields, and loading it into
    // the live series would throw away their day's data.
    CXMLRef settings = MyXML->Clone();
    settings->SetStringValue(kReportType, kHistorical);
    const CXMLRef keyed = request.keyedData;
    settings->SetDate(kStartDate, keyed ? keyed->getDate(kStartDate) : std::nullopt);
    settings->SetDate(kEndDate, keyed ? keyed->getDate(kEndDate) : std::nullopt);
    settings->SetBooleanValue(kKeepUpdated, false);

    auto copy = std::make_shared<cGraph>(*mGraphs);
    copy->mDetached = true;
    copy->LoadFromXML(settings);
    LongTermPicture result;
    result.picture = copy->makeGraphTypeGraph();
    result.pointData = copy->layerPointData;
    return result;
}
