#pragma once
// What the graph editor's and the gauge editor's series lists do alike: one
// row per series of the edited graph, the "+" menu of units, the change-unit
// menu, removing the selected rows and writing a dragged order back to the
// graph. Each editor keeps its own columns, cell texts and menus of styles;
// these operations work on any ListBox whose rows were bound here.
//
// Row binding: a row is bound to its own series object (the row tag), and
// the tag of its column-0 cell holds the series' unit id, as the editors
// show it. A graph may show one unit in two series (the change-unit menu
// allows it), so the unit id cannot tell two such rows apart: every
// operation here finds a row's series through the binding, never by unit
// id, and two series of one unit keep their own settings, their own row
// and their own place through a reorder, a removal and a save.
//
// Everything runs on the main thread; the long loops yield after each row
// or unit like the program's other loops. None of these saves or redraws:
// the editor ends each operation with its own UpdateDisplay and
// SavePreferences, in the order its operation asks for.

#include "ui/common/Prompts.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IndexSupport;
class cDatabase;
class cGraph;
class cSavedQuery;
class ListBox;
class QWidget;

namespace SeriesListOps {

using UnitRef = std::shared_ptr<cDatabase>;
using SeriesRef = std::shared_ptr<cSavedQuery>;

// ---- row binding ----

// The unit id a row of this series carries: its unit's id when it has one,
// else the id its settings element stores (0 when none).
double UnitIDOf(const cSavedQuery& series);
// Binds `row` to `series`: the row tag holds the series, the column-0 tag
// its unit id.
void BindRow(ListBox& list, int row, const SeriesRef& series);
// The series bound to `row`, while `graph` still holds it; null for a row
// bound to none or to a series the graph no longer has.
SeriesRef SeriesOfRow(const ListBox& list, int row, const cGraph& graph);
// The series' unit while its catalogue still lists it (ui/common/HeldUnit.h);
// null when it has none, or when it was deleted after the series was made:
// another unit may hold its id by now, and the series does not show that
// unit.
UnitRef ListedUnitOf(const cSavedQuery& series);
// A series' unit as its row shows it: the unit while the catalogue lists
// it (null otherwise), and its name, "Lamp (deleted)" for one the catalogue
// no longer lists, or `none` for a series without a unit.
struct ShownUnit {
    UnitRef unit;
    QString text;
};
ShownUnit ShownUnitOf(const cSavedQuery& series, const QString& none);
// As SeriesOfRow, but a missing series raises NilObjectException naming
// `operation` (the handlers' nil-object error).
SeriesRef RequireSeriesOfRow(const ListBox& list, int row, const cGraph& graph, const char* operation);

// ---- the catalogue by name ----

struct NamedUnit {
    QString name;
    UnitRef unit;
};
// Every unit of the catalogue with a non-empty name, ascending by name
// (letter case ignored; equal names keep the catalogue's order).
std::vector<NamedUnit> SortedUnitNames(IndexSupport& catalogue);
// The "+" menu: the sorted names of the units not in `shown` (compared as
// objects).
QStringList AvailableUnitNames(IndexSupport& catalogue, const std::vector<UnitRef>& shown);
// Adds the unit of that name to the graph as its last series (cGraph
// AddUnit, which adds nothing when a series already shows that unit) and
// returns the unit. Null, adding nothing, when no unit has the name: it
// was renamed or deleted after the menu was made. Units are looked up in
// the catalogue of the graph's model; a model without one raises
// RuntimeException.
UnitRef AddUnitByName(cGraph& graph, const QString& name);
// The catalogue of the graph's model; raises RuntimeException when the
// model has none.
IndexSupport& CatalogueOf(const cGraph& graph);

// ---- change-unit menu ----

// The menu of a series' unit: its current unit and a separator when it has
// one, then every named unit in name order, the current one checked. Each
// row's tag is its unit's id. A current unit that was deleted is shown as
// such and cannot be chosen, so the id its row and a newer unit's share
// chooses the newer unit.
std::vector<PopupRow> ChangeUnitMenuRows(IndexSupport& catalogue, const cSavedQuery& series);
// Shows that menu and, on a choice, binds the series to the chosen unit
// (its other settings stay), writes the unit's name and id into cell
// (row, 0) and returns true. Dismissed, or answered with a tag that names
// no row of the menu: nothing changes, false. The chosen unit may be one
// another series already shows; both series stay.
bool PopupChangeUnit(IndexSupport& catalogue, Prompts& prompts, QWidget* parent, ListBox& list, int row,
                     cSavedQuery& series);

// ---- removing and reordering ----

// Removes every selected row, last first, with the series bound to it
// (its element leaves the graph's settings document) and one entry of its
// unit from `shownUnits`. A row bound to no series of the graph just goes.
void RemoveSelectedRows(ListBox& list, cGraph& graph, std::vector<UnitRef>& shownUnits);
// Puts the graph's series, and their "SavedQuery" children behind the
// other children of its settings document, into the order of the rows.
// Series no row is bound to keep their order after the listed ones, so no
// series is lost or doubled whatever the list holds.
void ApplyRowOrder(const ListBox& list, cGraph& graph);

// ---- keys, edits, opacity and colour: alike in the editors' lists ----

// A key in the list (no cell being edited), by its first character's code:
// Return (13) with a selected row opens the editor of `lastColumn` in that
// row; Backspace (8) runs `removeSelected`, with or without a selected row.
// True when the key was acted on.
bool ListKeyDown(ListBox& list, const QString& key, int lastColumn, const std::function<void()>& removeSelected);
// The end of a cell's edit: its row becomes the selected row and the list
// takes the keyboard focus back (the caller remembers the column).
void CellEditEnded(ListBox& list, int row);
// The opacity menu: nine steps, "100%" down to "20%". The chosen percent,
// or nothing when dismissed.
std::optional<int> PopUpOpacity(Prompts& prompts, QWidget* parent);
QString OpacityText(qint64 percent);
// The colour chooser of a series' colour cell: "Select color for " and the
// series' unit name, starting from its colour. A confirmed colour is stored
// (without its alpha) and the cell repainted; true then, false when
// cancelled.
bool ChooseSeriesColour(Prompts& prompts, QWidget* parent, ListBox& list, int row, int column, cSavedQuery& series);

// ---- pop-up menus of plain items ----

// Pops up `items` at the mouse pointer, each tagged with its text. The
// index of the chosen item (its tag compared with the texts, letter case
// ignored), or nothing when dismissed or answered with an unknown tag.
std::optional<int> PopUpChoice(Prompts& prompts, QWidget* parent, const QStringList& items);

}  // namespace SeriesListOps
