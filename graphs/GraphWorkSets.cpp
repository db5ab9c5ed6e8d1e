/*
 * Fills and empties the redraw and save sets, and clears series out of the global live-values set.
 * Entries are accepted only between CreateRedrawWorkSets and DestroyRedrawWorkSets; outside that
 * span the writers do nothing and the counts are 0. Graphs and long-term requests share one redraw
 * set, told apart by the variant's held type.
 */
#include "graphs/GraphWorkSets.h"

#include "graphs/cGraph.h"
#include "graphs/series/NewDatapointsWaiting.h"

namespace {
bool isLongTermRequest(const RedrawItem& item)
{
    return std::holds_alternative<std::shared_ptr<cTargetCommand>>(item);
}
}  // namespace

void GraphWorkSets::CreateRedrawWorkSets()
{
    RedrawNeededDictionary = std::make_unique<IdentitySet<RedrawItem>>();
    SaveToDiskNeededDictionary = std::make_unique<IdentitySet<std::shared_ptr<cGraph>>>();
    Globals::NewDatapointsWaiting.clear();
}

void GraphWorkSets::DestroyRedrawWorkSets()
{
    RedrawNeededDictionary.reset();
    SaveToDiskNeededDictionary.reset();
    Globals::NewDatapointsWaiting.clear();
}

void GraphWorkSets::EnterRedraw(const std::shared_ptr<cGraph>& graph)
{
    // Refusing a deleted graph keeps a late change from putting it back after
    // RemoveGraphEverywhere.
    if (RedrawNeededDictionary && graph && !graph->isDeleted())
        RedrawNeededDictionary->add(RedrawItem(graph));
}

void GraphWorkSets::EnterRedraw(const std::shared_ptr<cTargetCommand>& request)
{
    if (RedrawNeededDictionary && request)
        RedrawNeededDictionary->add(RedrawItem(request));
}

void GraphWorkSets::EnterSaveToDisk(const std::shared_ptr<cGraph>& graph)
{
    if (SaveToDiskNeededDictionary && graph && !graph->isDeleted())
        SaveToDiskNeededDictionary->add(graph);
}

size_t GraphWorkSets::WaitingLongTermRequests() const
{
    return RedrawNeededDictionary ? RedrawNeededDictionary->countIf(isLongTermRequest) : 0;
}

size_t GraphWorkSets::DropLongTermRequests()
{
    if (!RedrawNeededDictionary)
        return 0;
    // The size difference gives the number dropped: 5 entries with 2 requests leave 3, so 2 is
    // returned.
    const size_t before = RedrawNeededDictionary->size();
    RedrawNeededDictionary->removeIf(isLongTermRequest);
    return before - RedrawNeededDictionary->size();
}

// The caller must hold its own reference to the graph, since the sets may release theirs before
// graph.MyQueries is read.
void GraphWorkSets::RemoveGraphEverywhere(const cGraph& graph)
{
    if (RedrawNeededDictionary) {
        RedrawNeededDictionary->removeIf([&graph](const RedrawItem& item) {
            // get_if yields null for a long-term request, so requests stay in the set whatever
            // graph is removed.
            const auto* entry = std::get_if<std::shared_ptr<cGraph>>(&item);
            return entry && entry->get() == &graph;
        });
    }
    if (SaveToDiskNeededDictionary)
        SaveToDiskNeededDictionary->removeIf([&graph](const std::shared_ptr<cGraph>& g) { return g.get() == &graph; });
    for (const auto& series : graph.MyQueries)
        RemoveSeries(series.get());
}

void GraphWorkSets::RemoveSeries(const cSavedQuery* series)
{
    Globals::NewDatapointsWaiting.remove(series);
}
