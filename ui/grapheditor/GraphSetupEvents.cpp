// The editor's window events and menu commands.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::Event_Activate() {}
bool GraphSetupWindow::Event_CancelClose(bool) { return false; }
void GraphSetupWindow::Event_Close() {}
void GraphSetupWindow::Event_EnableMenuItems() {}
bool GraphSetupWindow::_CloseMenuitem_Action() { return false; }
bool GraphSetupWindow::_duplicateMenuitem_Action() { return false; }
bool GraphSetupWindow::_FileSave_Action() { return false; }
bool GraphSetupWindow::_RenameMenuitem_Action() { return false; }
bool GraphSetupWindow::_ViewTab1MenuItem_Action() { return false; }
bool GraphSetupWindow::_ViewTab2Menuitem_Action() { return false; }
bool GraphSetupWindow::_ViewTab3Menuitem_Action() { return false; }
void GraphSetupWindow::TitleUpdateTimer_Action() {}
