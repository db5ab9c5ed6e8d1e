// The zone list and its buttons on the Zones page: the shared zone list
// (ZoneListOps) in the graph's layout, a mark column in front and the
// "Mark Label" heading. Each row stands for one "zone" child of the graph's
// settings; every edit goes to the child the row holds, never to the child
// at the row's position (the user may drag rows to another order, which
// changes only the list).
//
// When the preferences file is written: colour and opacity choices, text
// edits and removals save at once; adding zones only rebuilds the preview
// and the list, and the new zones go with the next save (at the latest when
// the editor closes). Start and end texts are stored as the numbers they
// read as, unchecked.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/CXMLErrors.h"
#include "platform/Services.h"
#include "ui/common/ListBox.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/ZoneListOps.h"

#include <QKeyEvent>

namespace {

enum ZoneColumn {
    kMarkColumn = 0,
    kStartColumn = 1,
    kEndColumn = 2,
    kColorColumn = 3,
    kOpacityColumn = 4,
    kLabelColumn = 5,
    kLabelColorColumn = 6,
};

ZoneListOps::Layout graphZoneLayout()
{
    ZoneListOps::Layout layout;
    layout.columns = {.mark = kMarkColumn,
                      .start = kStartColumn,
                      .end = kEndColumn,
                      .colour = kColorColumn,
                      .opacity = kOpacityColumn,
                      .label = kLabelColumn,
                      .labelColour = kLabelColorColumn};
    layout.headings = QStringList{QStringLiteral(" "),          QStringLiteral("Start"),   QStringLiteral("End"),
                                  QStringLiteral("Color"),      QStringLiteral("Opacity"), QStringLiteral("Mark Label"),
                                  QStringLiteral("Label Color")};
    using Addition = ZoneListOps::Addition;
    layout.specials = {Addition::Mark, Addition::FahrenheitSet, Addition::CelsiusSet};
    return layout;
}

}  // namespace

void GraphSetupWindow::bindZoneList()
{
    ZoneListOps::Window window;
    window.widget = this;
    window.graph = [this] { return &EditedGraph(); };
    window.settingUp = &m_settingUp;
    window.updateDisplay = [this] { UpdateDisplay(); };
    window.lastEditedColumn = &lastZoneColumnEdited;
    window.removeButton = RemoveZoneButton();
    window.keys = &mServices.keys;
    window.prompts = &mServices.prompts;
    m_zoneList = std::make_unique<ZoneListOps>(graphZoneLayout(), window, *ZoneListbox());
}

ZoneListOps& GraphSetupWindow::zoneList() const
{
    if (!m_zoneList)
        throw NilObjectException("the graph editor's zone list is not made yet");
    return *m_zoneList;
}

std::shared_ptr<CXML> GraphSetupWindow::zoneOfRow(int row) const
{
    return zoneList().ZoneOfRow(row);
}
void GraphSetupWindow::ZoneListbox_Open()
{
    zoneList().Open();
}
void GraphSetupWindow::BuildZoneList()
{
    zoneList().Build();
}

bool GraphSetupWindow::ZoneListbox_CellBackgroundPaint(QPainter& g, int row, int, const QSize& cell)
{
    return zoneList().PaintBackground(g, row, cell);
}

bool GraphSetupWindow::ZoneListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int, int)
{
    return zoneList().PaintText(g, row, column, cell);
}

bool GraphSetupWindow::ZoneListbox_CellClick(int row, int column, int, int)
{
    return zoneList().Click(row, column);
}
void GraphSetupWindow::ZoneListbox_CellTextChange(int row, int column)
{
    zoneList().TextChanged(row, column);
}
// No column of this list is a check box: a zone keeps its "zoneOnTop".
void GraphSetupWindow::ZoneListbox_CellAction(int, int) {}
void GraphSetupWindow::ZoneListbox_CellLostFocus(int row, int column)
{
    zoneList().EditEnded(row, column);
}
bool GraphSetupWindow::ZoneListbox_KeyDown(QKeyEvent& key)
{
    return zoneList().KeyDown(key.text());
}
void GraphSetupWindow::ZoneListbox_Change()
{
    zoneList().SelectionChanged();
}
void GraphSetupWindow::removeSelectedZones()
{
    zoneList().RemoveSelected();
}
void GraphSetupWindow::RemoveZoneButton_Action()
{
    removeSelectedZones();
}
void GraphSetupWindow::AddZoneButton1_Action()
{
    zoneList().Add(ZoneListOps::Addition::PlainZone);
}
void GraphSetupWindow::AddSpecialButton_Open()
{
    zoneList().FillSpecialButton(AddSpecialButton());
}
void GraphSetupWindow::AddSpecialButton_Action()
{
    zoneList().AddSpecial(AddSpecialButton()->menuValue());
}
void GraphSetupWindow::AddFTempZones()
{
    zoneList().Add(ZoneListOps::Addition::FahrenheitSet);
}
void GraphSetupWindow::AddCTempZones()
{
    zoneList().Add(ZoneListOps::Addition::CelsiusSet);
}
