// cGraph's series: binding them from the settings document, membership,
// the debug flag, and dropping or invalidating what they loaded.

#include "graphs/cGraph.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/series/cLayerPointData.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "platform/cSemaphore.h"
#include "store/cDatabase.h"

#include <algorithm>

namespace {
// Keeps a graph's list of series in step with the containers in its settings document, and marks
// loaded data as stale. loadSeries fills the list from the document; AddUnit, RemoveUnit and
// RemoveQuery then change both together, and a removal also takes the series out of the work sets.
// Clearing and invalidating reset DataValidForAdjustment, the flag that makes a series load again.
// Several loops yield to other threads, so they go by index and hold no iterator across a yield.
const QString kSeriesUnitID = QStringLiteral("UniqueID");
const QString kSeriesName = QStringLiteral("Name");
// A series past the preferences' colour table is dark grey.
constexpr CXML::Color kFallbackSeriesColor = 0x333333;
}  // namespace

// Appends without emptying the list first, so a second call on the same graph would add each
// series again. A series whose unit is not found stays in the list, which keeps its settings; the
// miss is logged unless the graph is detached.
void cGraph::loadSeries()
{
    const qint64 count = MyXML->GetContainerCount(GraphSettingsKeys::kSeriesNode);
    // Containers are numbered from 1, not 0.
    for (qint64 position = 1; position <= count; ++position) {
        const CXMLRef child = MyXML->GetContainer(GraphSettingsKeys::kSeriesNode, position);
        auto series = std::make_shared<cSavedQuery>();
        series->LoadFromXML(child, graphs().catalogue);
        MyQueries.push_back(series);
        if (!series->MyUnit && !mDetached) {
            if (child && child->ObjectExists(kSeriesName))
                Globals::WriteLog(QStringLiteral("in graph: ") + Name + QStringLiteral(" unit \"") +
                                      child->GetStringValue(kSeriesName) + QStringLiteral("\" was not found"),
                                  Globals::kOrdinary);
            else
                Globals::WriteLog(QStringLiteral("in graph: ") + Name +
                                      QStringLiteral(" unable to find a unit in the graph."),
                                  Globals::kOrdinary);
        }
        YieldToNextThread();
    }
}

void cGraph::AddUnit(const UnitPtr& unit)
{
    // A unit appears once per graph by this route: adding it again changes nothing, not even the
    // colour.
    for (size_t i = 0; i < MyQueries.size(); ++i)
        if (MyQueries[i] && MyQueries[i]->MyUnit == unit)
            return;
    auto series = std::make_shared<cSavedQuery>();
    series->SetupForNew(unit);
    MyQueries.push_back(series);
    MyXML->InsertContainer(series->MyXML);
    // Counted after the push, so it is the new series' own place from 1: the third series looks up
    // colour "3".
    const QString position = QString::number(MyQueries.size());
    CXML::Color colour = kFallbackSeriesColor;
    const CXMLRef& colours = graphs().state.gColorXML;
    if (colours && !colours->GetStringValue(position).isEmpty())
        colour = colours->GetColorValue(position, kFallbackSeriesColor);
    series->SetColor(colour);
}

// Compares the id kept in the series' settings rather than asking the unit, so a series whose unit
// was not found can still be reached. The first match wins; null means none.
SavedQueryRef cGraph::GetQueryByUnitID(double id) const
{
    for (size_t i = 0; i < MyQueries.size(); ++i) {
        const SavedQueryRef& series = MyQueries[i];
        if (series && series->MyXML && series->MyXML->GetDoubleValue(kSeriesUnitID) == id)
            return series;
    }
    return nullptr;
}

void cGraph::RemoveUnit(double id)
{
    for (size_t i = 0; i < MyQueries.size(); ++i) {
        // A copy, not a reference: it keeps the series alive after the erase below, when
        // RemoveSeries still needs its pointer.
        const SavedQueryRef series = MyQueries[i];
        if (!series || !series->MyXML || series->MyXML->GetDoubleValue(kSeriesUnitID) != id)
            continue;
        MyXML->removeContainer(series->MyXML);
        MyQueries.erase(MyQueries.begin() + qsizetype(i));
        // Its queued values have no graph to reach any more.
        GraphWorkSets::RemoveSeries(series.get());
        return;
    }
}

void cGraph::RemoveQuery(const SavedQueryRef& series)
{
    const auto at = std::find(MyQueries.begin(), MyQueries.end(), series);
    // The list may hold null entries, which a null argument would match, so null is refused by
    // itself.
    if (!series || at == MyQueries.end())
        return;
    if (series->MyXML)
        MyXML->removeContainer(series->MyXML);
    MyQueries.erase(at);
    GraphWorkSets::RemoveSeries(series.get());
}

void cGraph::setDEBUGAddDatapoint(bool value)
{
    mDEBUGAddDatapoint = value;
    for (size_t i = 0; i < MyQueries.size(); ++i) {
        if (MyQueries[i])
            MyQueries[i]->setDEBUGAddDatapoint(value);
        // Off is stored by removing the key, not by writing a false value.
        if (value)
            MyXML->SetStringValue(GraphSettingsKeys::kDebugAddDatapoint, QStringLiteral("True"));
        else
            MyXML->removeObject(GraphSettingsKeys::kDebugAddDatapoint);
        YieldToNextThread();
    }
}

void cGraph::clearAllQueryData()
{
    LastImage = QImage();
    currentHTMLMap.clear();
    if (layerPointData)
        layerPointData->clear();
    for (size_t i = 0; i < MyQueries.size(); ++i) {
        const SavedQueryRef series = MyQueries[i];
        if (!series)
            continue;
        // Reset before the lock is tried, so the series is marked stale even when a drawing keeps
        // its arrays from being emptied.
        series->DataValidForAdjustment = false;
        // A redraw thread drawing this series holds its lock and reads the
        // arrays across yields: emptying them under it would pull the points
        // from under the drawing. Then the flag alone is enough, since the
        // next load replaces the arrays.
        cSemaphore* lock = series->DataAccessSemaphore.get();
        // The try does not wait, and a series without a lock is emptied directly. The permit lasts
        // to the end of this statement, so it is given back before the yield.
        if (const SemaphorePermit permit = SemaphorePermit::TryTake(lock); !lock || permit) {
            series->DateCache.clear();
            series->ValueCache.clear();
            series->adjustedDateCache.clear();
            series->invertedData.clear();
            series->HVACValue.clear();
            series->myLayer = nullptr;
        }
        YieldToNextThread();
    }
}

// A null unit marks all series. Otherwise the series of that unit are marked, and also those bound
// to no unit. Only the flag changes, so a drawing in progress keeps its arrays and no lock is
// needed.
void cGraph::invalidateLocalCache(cDatabase* unit)
{
    for (size_t i = 0; i < MyQueries.size(); ++i) {
        const SavedQueryRef& series = MyQueries[i];
        if (series && (!unit || !series->MyUnit || series->MyUnit.get() == unit))
            series->DataValidForAdjustment = false;
        YieldToNextThread();
    }
}
