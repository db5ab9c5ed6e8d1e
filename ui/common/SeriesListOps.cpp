#include "ui/common/SeriesListOps.h"

#include "core/CXML.h"
#include "core/CXMLErrors.h"
#include "core/RuntimeException.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/SavedQueryKeys.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"
#include "ui/common/HeldUnit.h"
#include "ui/common/ListBox.h"

#include <QColor>
#include <QCursor>
#include <QDataStream>
#include <QMetaType>

#include <algorithm>
#include <map>

namespace {

// The row tag: the row's own series. Weak, so a row outliving its series
// (removed meanwhile) finds nothing instead of keeping it alive.
struct SeriesBinding {
    std::weak_ptr<cSavedQuery> series;
};

// A drag within the list packs each row's data into its drag data before
// the list moves the rows themselves; a binding means nothing outside this
// process, so it packs to nothing and unpacks to no series.
QDataStream& operator<<(QDataStream& stream, const SeriesBinding&)
{
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SeriesBinding& binding)
{
    binding.series.reset();
    return stream;
}

}  // namespace

Q_DECLARE_METATYPE(SeriesBinding)

namespace SeriesListOps {

namespace {

bool holds(const cGraph& graph, const cSavedQuery* series)
{
    return std::any_of(graph.MyQueries.begin(), graph.MyQueries.end(),
                       [series](const SeriesRef& s) { return s.get() == series; });
}

}  // namespace

// ---- row binding ----

double UnitIDOf(const cSavedQuery& series)
{
    if (series.MyUnit)
        return series.MyUnit->UniqueID;
    if (!series.MyXML)
        throw NilObjectException("the series has no settings element");
    return series.MyXML->GetDoubleValue(SavedQueryKeys::kUniqueID);
}

void BindRow(ListBox& list, int row, const SeriesRef& series)
{
    list.setRowTag(row, QVariant::fromValue(SeriesBinding{series}));
    list.setCellTag(row, 0, series ? UnitIDOf(*series) : 0.0);
}

SeriesRef SeriesOfRow(const ListBox& list, int row, const cGraph& graph)
{
    const QVariant tag = list.rowTag(row);
    if (!tag.canConvert<SeriesBinding>())
        return nullptr;
    SeriesRef series = tag.value<SeriesBinding>().series.lock();
    return series && holds(graph, series.get()) ? series : nullptr;
}

ShownUnit ShownUnitOf(const cSavedQuery& series, const QString& none)
{
    if (UnitRef unit = ListedUnitOf(series))
        return {unit, unit->name};
    if (series.MyUnit)
        return {nullptr, series.MyUnit->name + QStringLiteral(" (deleted)")};
    return {nullptr, none};
}

UnitRef ListedUnitOf(const cSavedQuery& series)
{
    return series.MyUnit && ui::HeldUnit::IsListed(*series.MyUnit) ? series.MyUnit : nullptr;
}

SeriesRef RequireSeriesOfRow(const ListBox& list, int row, const cGraph& graph, const char* operation)
{
    SeriesRef series = SeriesOfRow(list, row, graph);
    if (!series)
        throw NilObjectException(std::string(operation) + ": row " + std::to_string(row) +
                                 " shows no series of the graph");
    return series;
}

// ---- the catalogue by name ----

std::vector<NamedUnit> SortedUnitNames(IndexSupport& catalogue)
{
    std::vector<NamedUnit> pairs;
    const qint64 count = catalogue.GetDatabaseCount();
    pairs.reserve(size_t(std::max<qint64>(0, count)));
    for (qint64 position = 1; position <= count; ++position) {
        UnitRef unit = catalogue.GetDatabaseByIndex(position);
        if (!unit)
            throw NilObjectException("catalogue position " + std::to_string(position) + " holds no unit");
        if (!unit->name.isEmpty())
            pairs.push_back({unit->name, std::move(unit)});
        YieldToNextThread();
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const NamedUnit& a, const NamedUnit& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return pairs;
}

QStringList AvailableUnitNames(IndexSupport& catalogue, const std::vector<UnitRef>& shown)
{
    QStringList names;
    for (const NamedUnit& pair : SortedUnitNames(catalogue))
        if (std::find(shown.begin(), shown.end(), pair.unit) == shown.end())
            names.append(pair.name);
    return names;
}

IndexSupport& CatalogueOf(const cGraph& graph)
{
    if (IndexSupport* catalogue = graph.graphs().catalogue)
        return *catalogue;
    throw RuntimeException("the graph's model has no unit catalogue");
}

UnitRef AddUnitByName(cGraph& graph, const QString& name)
{
    UnitRef unit = CatalogueOf(graph).GetDatabaseByName(name);
    // The menu is made ahead of the choice: the unit may have been renamed
    // or deleted since.
    if (unit)
        graph.AddUnit(unit);
    return unit;
}

// ---- change-unit menu ----

namespace {

struct ChangeUnitMenu {
    std::vector<PopupRow> rows;
    // The unit of each row (null for the separator).
    std::vector<UnitRef> units;
};

ChangeUnitMenu buildChangeUnitMenu(IndexSupport& catalogue, const cSavedQuery& series)
{
    // The pairs first: a failing catalogue shows no menu.
    const std::vector<NamedUnit> pairs = SortedUnitNames(catalogue);
    ChangeUnitMenu menu;
    if (series.MyUnit) {
        const ShownUnit shown = ShownUnitOf(series, QString());
        PopupRow current{shown.text, series.MyUnit->UniqueID};
        current.enabled = bool(shown.unit);
        menu.rows.push_back(current);
        menu.units.push_back(shown.unit);
        PopupRow separator;
        separator.text = QStringLiteral("-");
        separator.separator = true;
        menu.rows.push_back(separator);
        menu.units.push_back(nullptr);
    }
    for (const NamedUnit& pair : pairs) {
        PopupRow row{pair.name, pair.unit->UniqueID};
        row.checked = pair.unit == series.MyUnit;
        menu.rows.push_back(row);
        menu.units.push_back(pair.unit);
        YieldToNextThread();
    }
    return menu;
}

}  // namespace

std::vector<PopupRow> ChangeUnitMenuRows(IndexSupport& catalogue, const cSavedQuery& series)
{
    return buildChangeUnitMenu(catalogue, series).rows;
}

bool PopupChangeUnit(IndexSupport& catalogue, Prompts& prompts, QWidget* parent, ListBox& list, int row,
                     cSavedQuery& series)
{
    const ChangeUnitMenu menu = buildChangeUnitMenu(catalogue, series);
    const std::optional<QVariant> answer = prompts.popUp(parent, menu.rows, QCursor::pos());
    if (!answer)
        return false;
    bool number = false;
    const double id = answer->toDouble(&number);
    UnitRef chosen;
    for (size_t i = 0; number && i < menu.rows.size() && !chosen; ++i)
        if (!menu.rows[i].separator && menu.units[i] && menu.units[i]->UniqueID == id)
            chosen = menu.units[i];
    // A tag the menu did not offer chooses nothing.
    if (!chosen)
        return false;
    series.SetupForNew(chosen);
    list.setCell(row, 0, chosen->name);
    list.setCellTag(row, 0, UnitIDOf(series));
    return true;
}

// ---- removing and reordering ----

void RemoveSelectedRows(ListBox& list, cGraph& graph, std::vector<UnitRef>& shownUnits)
{
    // The selection as it stands before the first removal: removing the
    // current row makes the list select a neighbour, which must not go too.
    std::vector<bool> selected(size_t(list.rowCount()), false);
    for (const int row : list.selectedRows())
        selected[size_t(row)] = true;
    for (int row = int(selected.size()) - 1; row >= 0; --row) {
        if (selected[size_t(row)]) {
            const SeriesRef series = SeriesOfRow(list, row, graph);
            // The series' own unit, not the one its id finds: that may be a
            // newer unit, shown by another series.
            const UnitRef unit = series ? series->MyUnit : nullptr;
            list.removeRow(row);
            if (unit) {
                const auto shown = std::find(shownUnits.begin(), shownUnits.end(), unit);
                if (shown != shownUnits.end())
                    shownUnits.erase(shown);
            }
            // The row's own series, not the first series of its unit: with
            // one unit shown twice, the other series stays.
            graph.RemoveQuery(series);
        }
        YieldToNextThread();
    }
}

void ApplyRowOrder(const ListBox& list, cGraph& graph)
{
    if (!graph.MyXML)
        throw NilObjectException("the graph has no settings document");
    // The whole new order is known before anything is written, so a failure
    // leaves the series and the document in their old, matching order.
    std::vector<SeriesRef> order;
    order.reserve(graph.MyQueries.size());
    for (int row = 0; row < list.rowCount(); ++row) {
        const SeriesRef series = SeriesOfRow(list, row, graph);
        if (series && std::find(order.begin(), order.end(), series) == order.end())
            order.push_back(series);
    }
    for (const SeriesRef& series : graph.MyQueries) {
        if (!series || !series->MyXML)
            throw NilObjectException("a series of the graph has no settings element");
        if (std::find(order.begin(), order.end(), series) == order.end())
            order.push_back(series);
    }
    graph.MyQueries = order;
    // Each element by itself: every series' element ends up exactly once
    // among the children, behind the zones, in the new order.
    for (const SeriesRef& series : order)
        graph.MyXML->removeContainer(series->MyXML);
    for (const SeriesRef& series : order)
        graph.MyXML->InsertContainer(series->MyXML);
}

// ---- keys, edits, opacity and colour ----

bool ListKeyDown(ListBox& list, const QString& key, int lastColumn, const std::function<void()>& removeSelected)
{
    if (key.isEmpty())
        return false;
    switch (key.at(0).unicode()) {
    case 13: {
        const int row = list.listIndex();
        if (row < 0)
            return false;
        list.editCell(row, lastColumn);
        return true;
    }
    case 8:
        removeSelected();
        return true;
    default:
        return false;
    }
}

void CellEditEnded(ListBox& list, int row)
{
    list.setListIndex(row);
    list.setFocus();
}

std::optional<int> PopUpOpacity(Prompts& prompts, QWidget* parent)
{
    static const int kSteps[] = {100, 90, 80, 70, 60, 50, 40, 30, 20};
    QStringList items;
    for (const int step : kSteps)
        items.append(OpacityText(step));
    const std::optional<int> chosen = PopUpChoice(prompts, parent, items);
    if (!chosen)
        return std::nullopt;
    return kSteps[*chosen];
}

QString OpacityText(qint64 percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

bool ChooseSeriesColour(Prompts& prompts, QWidget* parent, ListBox& list, int row, int column, cSavedQuery& series)
{
    const QColor start(QRgb(series.GetColor()));
    const std::optional<QColor> chosen =
        prompts.askColour(parent, QStringLiteral("Select color for ") + series.getUnitName(), start);
    if (!chosen)
        return false;
    series.SetColor(chosen->rgb() & 0xFFFFFFu);
    list.invalidateCell(row, column);
    return true;
}

// ---- pop-up menus of plain items ----

std::optional<int> PopUpChoice(Prompts& prompts, QWidget* parent, const QStringList& items)
{
    std::vector<PopupRow> rows;
    rows.reserve(size_t(items.size()));
    for (const QString& item : items)
        rows.push_back({item, item});
    const std::optional<QVariant> answer = prompts.popUp(parent, rows, QCursor::pos());
    if (!answer)
        return std::nullopt;
    const QString text = answer->toString();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

}  // namespace SeriesListOps
