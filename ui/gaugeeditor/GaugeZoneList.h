#pragma once
// The gauge editor's zone list ("Range and Zones" page): the shared zone
// list (ZoneListOps) in the gauge's layout. One row per "zone" child of the
// gauge's settings document: start, end, colour, opacity, label, label
// colour and a "drawn above" check box, with "+" (a plain zone), "-" (the
// selected zones) and the two temperature presets in the special menu.
//
// Start and end edits are checked: a text that is not a number, or a start
// above its zone's end (an end below its start), is not stored. Valid texts
// are stored as they are typed; when the edit of such a cell ends on a
// refused text, the zone gets back the value it had before the edit, the
// cell shows it again and the user is told why (through the prompts).

#include "ui/common/ZoneListOps.h"
#include "ui/gaugeeditor/GaugeListWindow.h"

class QAbstractButton;
class QToolButton;

class GaugeZoneList : public ZoneListOps {
public:
    enum Column { StartColumn, EndColumn, ColorColumn, OpacityColumn, LabelColumn, LabelColorColumn, OnTopColumn };

    // What the list needs of its window.
    struct Window : GaugeListWindow {
        // The window's lastEditedZoneColumn, when it keeps it itself.
        qint64* lastEditedZoneColumn = nullptr;
        // The keys as held at a click; outlives the list.
        ModifierKeys* keys = nullptr;
    };

    struct Controls {
        ListBox* list = nullptr;                  // ZoneListbox
        QAbstractButton* addButton = nullptr;     // AddZoneButton
        QAbstractButton* removeButton = nullptr;  // RemoveZoneButton
        QToolButton* specialButton = nullptr;     // AddSpecialButton
    };

    // The gauge's columns, headings ("Draw Above" until the gauge type
    // relabels column 6), special menu and checked bounds.
    static Layout ZoneLayout();

    // Sets the list up (ZoneListbox_Open), fills the special menu
    // (AddSpecialButton_Open) and wires the list's events. The buttons are
    // the window's to wire: "+" to Add(PlainZone), "-" to RemoveSelected,
    // the special "+" pressed to PopUpSpecialMenu (a ui::PopupMenuButton
    // gets the menu's rows, its choice goes to AddSpecial).
    GaugeZoneList(const Window& window, const Controls& controls);
    ~GaugeZoneList();

private:
    ListBox& m_listBox;
};
