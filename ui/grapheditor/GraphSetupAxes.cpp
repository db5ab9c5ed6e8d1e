// The axis and legend group of the Layout page.
#include "ui/grapheditor/GraphSetupWindow.h"

void GraphSetupWindow::AutoscaleSecondaryCheckbox_Action() {}
void GraphSetupWindow::AutoscaleCheckbox_Action() {}
void GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action() {}
void GraphSetupWindow::DrawLegendCheckbox_Action() {}
void GraphSetupWindow::BinaryLabelsWidthField_TextChange() {}
void GraphSetupWindow::YAxisEndField1_TextChange() {}
void GraphSetupWindow::YAxisStartField1_TextChange() {}
void GraphSetupWindow::YAxisEndField_TextChange() {}
void GraphSetupWindow::YAxisStartField_TextChange() {}
