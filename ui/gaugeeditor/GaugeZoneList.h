#pragma once
// The gauge editor's zone list ("Range and Zones" page): one row per
// "zone" child of the gauge's settings document, in document order, edited
// in place (start, end, colour, opacity, label, label colour, drawn above),
// with "+" (a plain zone), "-" (the selected zones) and the temperature
// presets. Every change goes into the zone element at once and asks for a
// new preview; most save the preferences at once (adding does not).
//
// Each row holds its zone element itself (the tag of its column-0 cell), so
// edits reach their zone whatever the rows' order after a drag.
//
// Start and end edits are checked: a text that is not a number, or a start
// above its zone's end (an end below its start), is not stored. Valid texts
// are stored as they are typed; when the edit of such a cell ends on a
// refused text, the zone gets back the value it had before the edit, the
// cell shows it again and the user is told why (through the prompts).

#include "core/CXML.h"
#include "ui/gaugeeditor/GaugeListWindow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class cGraph;
class ListBox;
class QAbstractButton;
class QPainter;
class QSize;
class QToolButton;
class QWidget;

namespace ui {
class SettingUp;
}

class GaugeZoneList {
public:
    enum Column { StartColumn, EndColumn, ColorColumn, OpacityColumn, LabelColumn, LabelColorColumn, OnTopColumn };

    // What the list needs of its window.
    struct Window : GaugeListWindow {
        // The window's lastEditedZoneColumn, when it keeps it itself.
        qint64* lastEditedZoneColumn = nullptr;
    };

    struct Controls {
        ListBox* list = nullptr;                // ZoneListbox
        QAbstractButton* addButton = nullptr;   // AddZoneButton
        QAbstractButton* removeButton = nullptr;  // RemoveZoneButton
        QToolButton* specialButton = nullptr;   // AddSpecialButton
    };

    // Sets the list up (ZoneListbox_Open), fills the special menu
    // (AddSpecialButton_Open) and wires the list's events. The buttons are
    // the window's to wire: "+" to AddZoneButton_Action, "-" to
    // RemoveZoneButton_Action, the special "+" pressed to
    // AddSpecialButton_Pressed (a ui::PopupMenuButton gets the menu's rows,
    // its choice goes to AddSpecialButton_Action).
    GaugeZoneList(Window window, const Controls& controls);
    ~GaugeZoneList();
    GaugeZoneList(const GaugeZoneList&) = delete;
    GaugeZoneList& operator=(const GaugeZoneList&) = delete;

    // The column whose cell editing ended last; Return edits it again.
    qint64 lastEditedZoneColumn() const { return lastColumn(); }
    // The live Shift and Option (Alt) keys; tests replace it.
    std::function<Qt::KeyboardModifiers()> liveModifiers;

    // Rebuilds every row from the gauge's document; no row stays selected.
    void BuildZoneList();
    // Removes the selected rows' zones and rows, then redraws and saves.
    void RemoveSelectedZones();
    void AddFTempZones();
    void AddCTempZones();

    // The events, as the list and the buttons raise them.
    void ZoneListbox_Open();
    bool ZoneListbox_CellBackgroundPaint(QPainter& painter, int row, int column, const QSize& cell);
    bool ZoneListbox_CellTextPaint(QPainter& painter, int row, int column, const QSize& cell);
    bool ZoneListbox_CellClick(int row, int column, int x, int y);
    void ZoneListbox_CellAction(int row, int column);
    void ZoneListbox_CellTextChange(int row, int column);
    void ZoneListbox_Change();
    void ZoneListbox_CellLostFocus(int row, int column);
    // By the first character's code: Return (13) edits, Backspace (8)
    // removes.
    bool ZoneListbox_KeyDown(const QString& key);
    void AddZoneButton_Action();
    void RemoveZoneButton_Action();
    // The special "+" pressed: pops up its menu; a choice acts on its row.
    void AddSpecialButton_Pressed();
    void AddSpecialButton_Open();
    void AddSpecialButton_Action(int menuValue);
    const QStringList& specialMenu() const { return m_specialMenu; }

    // The texts of the special menu, in row order.
    static const QString kAddFahrenheitZones;
    static const QString kAddCelsiusZones;

private:
    qint64& lastColumn() const
    {
        return m_window.lastEditedZoneColumn ? *m_window.lastEditedZoneColumn : m_lastEditedZoneColumn;
    }
    cGraph& gauge() const;
    CXMLRef zoneOfRow(int row) const;
    void pickColour(int row, int column);
    // What an edit of a start or end cell would store; a message instead
    // when the text is refused.
    struct Bound {
        std::optional<double> value;
        QString refusal;
    };
    Bound checkBound(const CXML& zone, int column, const QString& text) const;
    void endBoundEdit(int row, int column);

    Window m_window;
    Controls m_controls;
    QStringList m_specialMenu;
    mutable qint64 m_lastEditedZoneColumn = 1;
    // The start or end cell being edited, and what its key held before.
    struct PendingEdit {
        CXMLRef zone;
        int column = -1;
        std::optional<QString> before;
    };
    std::optional<PendingEdit> m_pending;
};
