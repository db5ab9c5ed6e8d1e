/*
 * Fits the shared zone list to a gauge and feeds it the events of one ListBox. The base class is
 * built first, from the column layout and the repacked window. Open then prepares the list, the
 * hooks are set, and the special menu is filled last. From then on each list event runs through a
 * hook into an inherited method, so the behaviour itself lives in ZoneListOps.
 */
#include "ui/gaugeeditor/GaugeZoneList.h"

#include "ui/common/ListBox.h"

#include <QKeyEvent>

namespace {

// Of the buttons only the remove button goes to the base; the special button is handed over
// separately, through FillSpecialButton.
ZoneListOps::Window opsWindow(const GaugeZoneList::Window& window, const GaugeZoneList::Controls& controls)
{
    ZoneListOps::Window ops;
    ops.widget = window.widget;
    ops.graph = window.gauge;
    ops.settingUp = window.settingUp;
    ops.updateDisplay = window.updateDisplay;
    ops.lastEditedColumn = window.lastEditedZoneColumn;
    ops.removeButton = controls.removeButton;
    ops.keys = window.keys;
    ops.prompts = window.prompts;
    return ops;
}

}  // namespace

ZoneListOps::Layout GaugeZoneList::ZoneLayout()
{
    Layout layout;
    layout.columns.start = StartColumn;
    layout.columns.end = EndColumn;
    layout.columns.colour = ColorColumn;
    layout.columns.opacity = OpacityColumn;
    layout.columns.label = LabelColumn;
    layout.columns.labelColour = LabelColorColumn;
    layout.columns.onTop = OnTopColumn;
    // Listed in the order of the Column enum, so "Draw Above" at index 6 belongs to OnTopColumn; a
    // new column needs its place in both.
    layout.headings = QStringList{QStringLiteral("Start"),     QStringLiteral("End"),   QStringLiteral("Color"),
                                  QStringLiteral("Opacity"),   QStringLiteral("Label"), QStringLiteral("Label Color"),
                                  QStringLiteral("Draw Above")};
    layout.specials = {Addition::FahrenheitSet, Addition::CelsiusSet};
    layout.checkBounds = true;
    return layout;
}

GaugeZoneList::GaugeZoneList(const Window& window, const Controls& controls)
    : ZoneListOps(ZoneLayout(), opsWindow(window, controls), *controls.list), m_listBox(*controls.list)
{
    Open();
    ListBox::Hooks& hooks = m_listBox.hooks;
    hooks.cellBackgroundPaint = [this](QPainter& p, int row, int, const QSize& cell) {
        return PaintBackground(p, row, cell);
    };
    hooks.cellTextPaint = [this](QPainter& p, int row, int column, const QSize& cell, int, int) {
        return PaintText(p, row, column, cell);
    };
    hooks.cellClick = [this](int row, int column, int, int) { return Click(row, column); };
    hooks.cellCheckChange = [this](int row, int column) { CheckChanged(row, column); };
    hooks.cellTextChange = [this](int row, int column) { TextChanged(row, column); };
    hooks.cellAction = [this](int row, int column) { EditEnded(row, column); };
    hooks.selectionChange = [this] { SelectionChanged(); };
    // Only the text is passed on, so a key that produces none, such as Shift alone, arrives as an
    // empty string.
    hooks.keyDown = [this](QKeyEvent& key) { return KeyDown(key.text()); };
    FillSpecialButton(controls.specialButton);
}

GaugeZoneList::~GaugeZoneList()
{
    // The hooks capture this object and the list box is only referenced, so a hook left in place
    // would call into a destroyed object.
    m_listBox.hooks = ListBox::Hooks();
}
