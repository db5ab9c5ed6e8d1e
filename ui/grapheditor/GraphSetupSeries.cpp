// The series list ("Units" page) and its buttons.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::BuildSelectedUnitDisplay(cGraph&) {}
void GraphSetupWindow::BuildAvailableUnitsList() {}
void GraphSetupWindow::PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>&, int) {}
void GraphSetupWindow::RemoveSelectedUnits() {}
void GraphSetupWindow::SaveReorder() {}
bool GraphSetupWindow::UnitListbox_KeyDown(QKeyEvent&) { return false; }
bool GraphSetupWindow::UnitListbox_CellTextPaint(QPainter&, int, int, const QSize&, int, int) { return false; }
void GraphSetupWindow::UnitListbox_Change() {}
void GraphSetupWindow::UnitListbox_Open() {}
bool GraphSetupWindow::UnitListbox_CellBackgroundPaint(QPainter&, int, int, const QSize&) { return false; }
bool GraphSetupWindow::UnitListbox_CellClick(int, int, int, int) { return false; }
void GraphSetupWindow::UnitListbox_CellTextChange(int, int) {}
void GraphSetupWindow::UnitListbox_DragReorderRows() {}
void GraphSetupWindow::UnitListbox_CellLostFocus(int, int) {}
void GraphSetupWindow::UnitListbox_CellAction(int, int) {}
void GraphSetupWindow::SaveReorderTimer_Action() {}
void GraphSetupWindow::RemoveUnitButton_Action() {}
void GraphSetupWindow::AddUnitbutton_Open() {}
void GraphSetupWindow::AddUnitbutton_Action() {}
