// The gauge editor's series and zone lists, their buttons and the list
// operations (change a series' unit, reorder, remove): the window's handlers
// forward to the two list classes, which the window makes once all its
// controls exist.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "core/CXMLErrors.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Services.h"
#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/GaugeSeriesList.h"
#include "ui/gaugeeditor/GaugeZoneList.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QLabel>
#include <QToolButton>

// Needs every control to exist, because the control pointers are dereferenced here. The hooks
// capture this window and point at its members, so the lists must not outlive it; the window owns
// both.
void GaugeSetupWindow::makeLists()
{
    ListBox* units = unitListbox();
    ListBox* zones = ZoneListbox();
    GaugeSeriesList::Window seriesWindow;
    seriesWindow.widget = this;
    // Evaluated at each call, so the list can be made before a gauge is bound and follows a later
    // binding. Until then it yields null, and the pointer it gives carries no ownership.
    seriesWindow.gauge = [this] { return myGraph.get(); };
    // Shared by address: a guard raised in the window is seen by the list, and one raised by the
    // list silences the window's handlers.
    seriesWindow.settingUp = &settingUp;
    seriesWindow.updateDisplay = [this] { UpdateDisplay(); };
    // With these two pointers set, the list works on the window's selection and last edited column
    // and leaves its own copies unused, so the two cannot drift apart.
    seriesWindow.selectedUnits = &selectedUnits;
    seriesWindow.lastEditedUnitColumn = &lastEditedUnitColumn;
    seriesWindow.catalogue = &mCatalogue;
    seriesWindow.prompts = &mServices.prompts;
    // mSeriesList stays null until the constructor has returned. An event the constructor causes
    // is therefore skipped by the handlers that test the pointer, and throws in those that go
    // through seriesList().
    mSeriesList = std::make_unique<GaugeSeriesList>(
        seriesWindow, *units, *AddUnitbutton(), *RemoveUnitButton(), *SaveReorderTimer(),
        GaugeSeriesList::PointerControls{StartSlider(), EndSlider(), WidthSlider(), ResetPointerLInkLabel()});

    GaugeZoneList::Window zoneWindow;
    zoneWindow.widget = this;
    zoneWindow.gauge = [this] { return myGraph.get(); };
    zoneWindow.settingUp = &settingUp;
    zoneWindow.updateDisplay = [this] { UpdateDisplay(); };
    // Kept apart from lastEditedUnitColumn, so editing a zone does not change the column
    // remembered for the series list.
    zoneWindow.lastEditedZoneColumn = &lastEditedZoneColumn;
    zoneWindow.keys = &mServices.keys;
    zoneWindow.prompts = &mServices.prompts;
    mZoneList = std::make_unique<GaugeZoneList>(
        zoneWindow, GaugeZoneList::Controls{zones, AddZoneButton(), RemoveZoneButton(), AddSpecialButton()});
}

// Turns a call that comes before makeLists into an exception instead of a null dereference.
// Handlers that can run that early test mSeriesList themselves and do nothing.
GaugeSeriesList& GaugeSetupWindow::seriesList() const
{
    if (!mSeriesList)
        throw NilObjectException("the gauge editor's series list is not made yet");
    return *mSeriesList;
}

GaugeZoneList& GaugeSetupWindow::zoneList() const
{
    // The same rule as for the series list: an early call throws, and the handlers that may come
    // early test mZoneList first.
    if (!mZoneList)
        throw NilObjectException("the gauge editor's zone list is not made yet");
    return *mZoneList;
}

// ---- the series list ----

void GaugeSetupWindow::unitListbox_Open()
{
    // Raised while the controls are made, before the list's behaviour
    // exists; making it opens the list.
    if (mSeriesList)
        mSeriesList->unitListbox_Open();
}

bool GaugeSetupWindow::unitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell)
{
    return seriesList().unitListbox_CellBackgroundPaint(g, row, column, cell);
}

bool GaugeSetupWindow::unitListbox_CellClick(int row, int column, int x, int y)
{
    return seriesList().unitListbox_CellClick(row, column, x, y);
}

void GaugeSetupWindow::unitListbox_Change()
{
    // A selection change that arrives before the list is made is dropped; making the list starts
    // it from its own setup.
    if (mSeriesList)
        mSeriesList->unitListbox_Change();
}

void GaugeSetupWindow::unitListbox_CellTextChange(int row, int column)
{
    seriesList().unitListbox_CellTextChange(row, column);
}

bool GaugeSetupWindow::unitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int, int)
{
    return seriesList().unitListbox_CellTextPaint(g, row, column, cell);
}

void GaugeSetupWindow::unitListbox_CellAction(int row, int column)
{
    seriesList().unitListbox_CellAction(row, column);
}

bool GaugeSetupWindow::unitListbox_DragReorderRows(int, int)
{
    // The two row numbers are not passed on, because the series list's handler takes none.
    seriesList().unitListbox_DragReorderRows();
    return false;
}

void GaugeSetupWindow::unitListbox_CellLostFocus(int row, int column)
{
    seriesList().unitListbox_CellLostFocus(row, column);
}

// Keys typed into a cell go to its editor, never to the list's handlers.
bool GaugeSetupWindow::unitListbox_CellKeyDown(int, int, const QString&)
{
    return false;
}

bool GaugeSetupWindow::unitListbox_KeyDown(const QString& key)
{
    return seriesList().unitListbox_KeyDown(key);
}

void GaugeSetupWindow::RemoveUnitButton_Action()
{
    seriesList().RemoveUnitButton_Action();
}

void GaugeSetupWindow::AddUnitbutton_Open()
{
    // Raised while the controls are made; making the series list builds
    // the menu.
    if (mSeriesList)
        mSeriesList->BuildAvailableUnitsList();
}

// Despite its name, chosenRow is the text of the chosen menu entry: the button's onAction passes
// menuText(), not a position.
void GaugeSetupWindow::AddUnitbutton_Action(const QString& chosenRow)
{
    seriesList().AddUnitbutton_Action(chosenRow);
}

void GaugeSetupWindow::SaveReorderTimer_Action()
{
    // Goes through the window's own SaveReorder, so the timer and a direct call take the same
    // path.
    SaveReorder();
}

void GaugeSetupWindow::BuildAvailableUnitsList()
{
    // Throws when the list is not made yet, unlike AddUnitbutton_Open, which then leaves the menu
    // alone.
    seriesList().BuildAvailableUnitsList();
}

void GaugeSetupWindow::buildSelectedUnitDisplay(cGraph&)
{
    // Both callers pass myGraph; the list reads the bound gauge.
    seriesList().buildSelectedUnitDisplay();
}

void GaugeSetupWindow::PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>& series, qint64 row)
{
    // The list gets a plain pointer, null if series is null; the caller's shared_ptr keeps the
    // series alive during the call. The row is narrowed to int, the row type of the list's
    // methods.
    seriesList().PopupChangeUnitMenu(series.get(), int(row));
}

void GaugeSetupWindow::removeSelectedUnits()
{
    seriesList().removeSelectedUnits();
}

void GaugeSetupWindow::SaveReorder()
{
    seriesList().SaveReorder();
}

// ---- the zone list ----

void GaugeSetupWindow::ZoneListbox_Open()
{
    // The control's setup raises this while the pages are being built, before makeLists, so a
    // missing list is expected here.
    if (mZoneList)
        mZoneList->Open();
}

bool GaugeSetupWindow::ZoneListbox_CellBackgroundPaint(QPainter& g, int row, int, const QSize& cell)
{
    // The column is left out, so the list paints a background by row and cell size alone.
    return zoneList().PaintBackground(g, row, cell);
}

bool GaugeSetupWindow::ZoneListbox_CellClick(int row, int column, int, int)
{
    return zoneList().Click(row, column);
}

void GaugeSetupWindow::ZoneListbox_CellTextChange(int row, int column)
{
    zoneList().TextChanged(row, column);
}

bool GaugeSetupWindow::ZoneListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int, int)
{
    return zoneList().PaintText(g, row, column, cell);
}

void GaugeSetupWindow::ZoneListbox_Change()
{
    if (mZoneList)
        mZoneList->SelectionChanged();
}

void GaugeSetupWindow::ZoneListbox_CellAction(int row, int column)
{
    zoneList().CheckChanged(row, column);
}

bool GaugeSetupWindow::ZoneListbox_CellKeyDown(int, int, const QString&)
{
    // As in the series list, keys typed into a cell are not handled here; ZoneListbox_KeyDown
    // takes those meant for the whole list.
    return false;
}

void GaugeSetupWindow::ZoneListbox_CellLostFocus(int row, int column)
{
    zoneList().EditEnded(row, column);
}

bool GaugeSetupWindow::ZoneListbox_KeyDown(const QString& key)
{
    return zoneList().KeyDown(key);
}

void GaugeSetupWindow::AddZoneButton_Action()
{
    // The "+" button and the two temperature presets share Add and differ only in the Addition
    // they pass.
    zoneList().Add(ZoneListOps::Addition::PlainZone);
}

void GaugeSetupWindow::RemoveZoneButton_Action()
{
    zoneList().RemoveSelected();
}

void GaugeSetupWindow::AddSpecialButton_Open()
{
    // Raised while the controls are made; making the zone list fills the
    // menu.
    if (mZoneList)
        mZoneList->FillSpecialButton(AddSpecialButton());
}

// Here the choice arrives as a number, the button's menuValue(), where the unit menu passes its
// text.
void GaugeSetupWindow::AddSpecialButton_Action(int chosenRow)
{
    zoneList().AddSpecial(chosenRow);
}

void GaugeSetupWindow::AddCTempZones()
{
    zoneList().Add(ZoneListOps::Addition::CelsiusSet);
}

void GaugeSetupWindow::AddFTempZones()
{
    zoneList().Add(ZoneListOps::Addition::FahrenheitSet);
}

void GaugeSetupWindow::BuildZoneList()
{
    // Takes no gauge, so myGraph has to be bound before the call, as setupForGraph does.
    zoneList().Build();
}

void GaugeSetupWindow::RemoveSelectedZones()
{
    // The same operation as the "-" button, for callers that have no button press to report.
    zoneList().RemoveSelected();
}
