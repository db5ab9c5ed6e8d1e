// The Layout page's rows: title, time frame, picture size, axis units, font
// and index lines.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::DrawVertLinesCheckbox_Action() {}
void GraphSetupWindow::DrawHorizLinesCheckbox_Action() {}
void GraphSetupWindow::YAxisUnitsField1_TextChange() {}
void GraphSetupWindow::YAxisUnitsField_TextChange() {}
void GraphSetupWindow::HeightPopup_Change() {}
void GraphSetupWindow::WidthPopup_Change() {}
void GraphSetupWindow::TimeFrameDate_DateChanged() {}
void GraphSetupWindow::TimeFramePopup_Change() {}
void GraphSetupWindow::NameField_TextChange() {}
void GraphSetupWindow::FontPopup_Open() {}
void GraphSetupWindow::FontPopup_Change() {}
