#pragma once
// The gauge editor's series list on its "Units" page (unitListbox, the "+"
// and "-" buttons under it, the three pointer sliders and the reorder
// timer): one row per series (pointer or bar) of the edited gauge, each
// styled in place: unit, display name, pointer style, opacity, colour,
// outline, and the pointer's start, end and width. Every change goes into
// the series' "SavedQuery" element at once and asks for a new preview;
// menus, colours, the outline box, the unit menu, removing and reordering
// also save the preferences, text edits, sliders and adding do not.
//
// The row binding, the unit menus, removing and reordering are the ones
// the graph editor's list uses (SeriesListOps): each row is bound to its
// own series, so a gauge that shows one unit in two series edits, removes
// and reorders each of them by itself.
//
// The sliders' own change handlers belong to the window; this list only
// enables them and loads them from the selected row's cells.

#include "ui/common/SeriesListOps.h"
#include "ui/gaugeeditor/GaugeListWindow.h"

#include <QString>

#include <functional>
#include <vector>

class IndexSupport;
class cDoubleSlider;
class cGraph;
class cSavedQuery;
class ListBox;
class QPainter;
class QSize;
class QTimer;
class QToolButton;
class QWidget;

namespace ui {
class SettingUp;
}

class GaugeSeriesList {
public:
    // What the list needs of its window; the add action raises settingUp
    // around its rebuild.
    struct Window : GaugeListWindow {
        // The window's selectedUnits and lastEditedUnitColumn, when it keeps
        // them itself; the list's own otherwise.
        std::vector<SeriesListOps::UnitRef>* selectedUnits = nullptr;
        qint64* lastEditedUnitColumn = nullptr;
        // Where the "+" menu finds the units (the window's, from before a
        // gauge is bound); null: the catalogue of the gauge's model.
        IndexSupport* catalogue = nullptr;
    };

    // The controls the selection enables and loads.
    struct PointerControls {
        cDoubleSlider* start = nullptr;
        cDoubleSlider* end = nullptr;
        cDoubleSlider* width = nullptr;
        QWidget* resetLink = nullptr;
    };

    enum Column { kUnit = 0, kDisplayName, kPointer, kOpacity, kColor, kOutline, kStart, kEnd, kWidth, kColumnCount };

    // Wires the list's hooks to the handlers below, sets the headings and
    // column kinds (unitListbox_Open) and builds the add menu
    // (AddUnitbutton_Open). The buttons and the timer are the window's to
    // wire: "+" pressed to AddUnitbutton_Pressed (a ui::PopupMenuButton
    // gets the menu's rows, its choice goes to AddUnitbutton_Action), "-" to
    // RemoveUnitButton_Action, the timer to SaveReorderTimer_Action.
    GaugeSeriesList(Window window, ListBox& list, QToolButton& addButton, QToolButton& removeButton,
                    QTimer& saveReorderTimer, PointerControls pointer);
    ~GaugeSeriesList();
    GaugeSeriesList(const GaugeSeriesList&) = delete;
    GaugeSeriesList& operator=(const GaugeSeriesList&) = delete;

    // ---- building ----
    void unitListbox_Open();
    // All rows anew from the edited gauge, none selected; selectedUnits
    // with them.
    void buildSelectedUnitDisplay();
    // The "+" menu: the named units the list does not show, by name.
    void BuildAvailableUnitsList();
    const QStringList& addMenu() const { return m_addMenu; }
    const std::vector<SeriesListOps::UnitRef>& selectedUnits() const { return units(); }
    qint64 lastEditedUnitColumn() const { return lastColumn(); }

    // ---- the list's events ----
    bool unitListbox_CellClick(int row, int column, int x, int y);
    // The "Outline" box was toggled.
    void unitListbox_CellAction(int row, int column);
    void unitListbox_Change();
    void unitListbox_CellTextChange(int row, int column);
    void unitListbox_CellLostFocus(int row, int column);
    // By the first character's code: Return (13) edits, Backspace (8)
    // removes.
    bool unitListbox_KeyDown(const QString& key);
    void unitListbox_DragReorderRows();
    bool unitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool unitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell);

    // ---- the buttons and the timer ----
    // The "+" button pressed: pops up the add menu; a choice adds its unit.
    void AddUnitbutton_Pressed();
    void AddUnitbutton_Action(const QString& chosen);
    void RemoveUnitButton_Action();
    void SaveReorderTimer_Action();

    // ---- the series operations ----
    void PopupChangeUnitMenu(cSavedQuery* series, int row);
    void removeSelectedUnits();
    void SaveReorder();

    // The cell texts.
    static QString PointerLabel(qint64 pointerType);
    // A cell's number, as the text edits store it and the sliders load it.
    static double CellNumber(const QString& text);
    // The keys of the pointer columns (start, end, width), else empty.
    static QString PointerKey(int column);

private:
    std::vector<SeriesListOps::UnitRef>& units() const
    {
        return m_window.selectedUnits ? *m_window.selectedUnits : m_selectedUnits;
    }
    qint64& lastColumn() const
    {
        return m_window.lastEditedUnitColumn ? *m_window.lastEditedUnitColumn : m_lastEditedUnitColumn;
    }
    cGraph& gauge(const char* operation) const;
    SeriesListOps::SeriesRef rowSeries(int row, const char* operation) const;
    // UpdateDisplay, then SavePreferences.
    void commonEnding();
    bool pointerMenu(int row);
    bool opacityMenu(int row);
    bool colourChooser(int row);
    void loadSlider(cDoubleSlider* slider, double minimum, double maximum, int column);

    Window m_window;
    ListBox& m_list;
    QToolButton& m_add;
    QToolButton& m_remove;
    QTimer& m_saveReorderTimer;
    PointerControls m_pointer;
    QStringList m_addMenu;
    mutable std::vector<SeriesListOps::UnitRef> m_selectedUnits;
    mutable qint64 m_lastEditedUnitColumn = 1;
};
