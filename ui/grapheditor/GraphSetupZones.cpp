// The zone list and its buttons.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::BuildZoneList() {}
void GraphSetupWindow::removeSelectedZones() {}
void GraphSetupWindow::AddCTempZones() {}
void GraphSetupWindow::AddFTempZones() {}
void GraphSetupWindow::RemoveZoneButton_Action() {}
void GraphSetupWindow::ZoneListbox_Open() {}
bool GraphSetupWindow::ZoneListbox_CellBackgroundPaint(QPainter&, int, int, const QSize&) { return false; }
bool GraphSetupWindow::ZoneListbox_CellClick(int, int, int, int) { return false; }
void GraphSetupWindow::ZoneListbox_CellTextChange(int, int) {}
bool GraphSetupWindow::ZoneListbox_CellTextPaint(QPainter&, int, int, const QSize&, int, int) { return false; }
void GraphSetupWindow::ZoneListbox_Change() {}
void GraphSetupWindow::ZoneListbox_CellAction(int, int) {}
void GraphSetupWindow::ZoneListbox_CellLostFocus(int, int) {}
bool GraphSetupWindow::ZoneListbox_KeyDown(QKeyEvent&) { return false; }
void GraphSetupWindow::AddZoneButton1_Action() {}
void GraphSetupWindow::AddSpecialButton_Open() {}
void GraphSetupWindow::AddSpecialButton_Action() {}
