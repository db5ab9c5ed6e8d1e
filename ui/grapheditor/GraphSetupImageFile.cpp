// The image file group of the Layout page.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::SaveAsPopup_Change() {}
void GraphSetupWindow::SelectFileButton_Action() {}
void GraphSetupWindow::SaveFileCheckbox_Action() {}
void GraphSetupWindow::AppendDateCheckbox_Action() {}
