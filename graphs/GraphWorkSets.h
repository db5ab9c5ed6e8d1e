#pragma once
// The three redraw work sets. Each is a set of objects kept by identity in
// the order they entered: an object stands in a set at most once, so any
// number of changes between two redraw passes cause one drawing.
//
// - RedrawNeededDictionary: graphs to draw and host long-term requests.
// - SaveToDiskNeededDictionary: graphs whose image file is rewritten after
//   their next drawing in a save pass.
// - NewDatapointsWaiting: series holding queued live values; the series
//   keep it (Globals::NewDatapointsWaiting, graphs/series/).
//
// The main thread adds without the redraw semaphores; the redraw threads
// take items under them (GraphingModule, which owns the sets). Threads are cooperative, so every
// operation here is whole. The sets hold shared references: an object taken
// out stays valid for whoever took it.

#include <list>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

class cGraph;
class cSavedQuery;
class cTargetCommand;

template <typename T>
class IdentitySet {
public:
    using Ref = T;

    // Enters `item` at the end; an item already in the set stays where it is.
    void add(const Ref& item)
    {
        const void* key = keyOf(item);
        if (!key || mIndex.count(key))
            return;
        mOrder.push_back(item);
        mIndex.emplace(key, std::prev(mOrder.end()));
    }
    bool contains(const Ref& item) const { return mIndex.count(keyOf(item)) != 0; }
    void remove(const Ref& item)
    {
        auto found = mIndex.find(keyOf(item));
        if (found == mIndex.end())
            return;
        mOrder.erase(found->second);
        mIndex.erase(found);
    }
    // Takes the first item out; false when the set is empty.
    bool takeFirst(Ref* item)
    {
        if (mOrder.empty())
            return false;
        *item = mOrder.front();
        mIndex.erase(keyOf(mOrder.front()));
        mOrder.pop_front();
        return true;
    }
    // The items in order (a copy, so the caller may yield while walking).
    std::vector<Ref> snapshot() const { return std::vector<Ref>(mOrder.begin(), mOrder.end()); }
    // How many items `match` is true for.
    template <typename Pred>
    size_t countIf(Pred match) const
    {
        size_t n = 0;
        for (const Ref& item : mOrder)
            n += match(item) ? 1 : 0;
        return n;
    }
    // Removes every item for which `drop` is true.
    template <typename Pred>
    void removeIf(Pred drop)
    {
        for (auto it = mOrder.begin(); it != mOrder.end();) {
            if (drop(*it)) {
                mIndex.erase(keyOf(*it));
                it = mOrder.erase(it);
            } else {
                ++it;
            }
        }
    }
    size_t size() const { return mOrder.size(); }
    bool empty() const { return mOrder.empty(); }
    void clear()
    {
        mOrder.clear();
        mIndex.clear();
    }

private:
    template <typename U>
    static const void* keyOf(const std::shared_ptr<U>& p)
    {
        return p.get();
    }
    template <typename... U>
    static const void* keyOf(const std::variant<U...>& v)
    {
        return std::visit([](const auto& p) -> const void* { return p.get(); }, v);
    }

    std::list<Ref> mOrder;
    std::unordered_map<const void*, typename std::list<Ref>::iterator> mIndex;
};

// An entry of the redraw set: a graph, or a host's long-term request.
using RedrawItem = std::variant<std::shared_ptr<cGraph>, std::shared_ptr<cTargetCommand>>;

// The redraw and save sets of one graph model (owned by GraphingModule).
class GraphWorkSets {
public:
    // Null until start-up creates them (CreateRedrawWorkSets).
    std::unique_ptr<IdentitySet<RedrawItem>> RedrawNeededDictionary;
    std::unique_ptr<IdentitySet<std::shared_ptr<cGraph>>> SaveToDiskNeededDictionary;

    // Creates the two sets, empty (the live-values set exists from the start).
    void CreateRedrawWorkSets();
    // Drops the sets.
    void DestroyRedrawWorkSets();

    // The writers the rest of the program uses. Each does nothing while the
    // sets do not exist yet.
    void EnterRedraw(const std::shared_ptr<cGraph>& graph);
    void EnterRedraw(const std::shared_ptr<cTargetCommand>& request);
    void EnterSaveToDisk(const std::shared_ptr<cGraph>& graph);

    // The host's long-term requests waiting in the redraw set.
    size_t WaitingLongTermRequests() const;
    // Takes every waiting long-term request out of the redraw set; how many.
    size_t DropLongTermRequests();

    // Takes the graph and its series out of every set (Delete).
    void RemoveGraphEverywhere(const cGraph& graph);
    // Takes one series out of the live-values set (RemoveUnit).
    static void RemoveSeries(const cSavedQuery* series);
};
