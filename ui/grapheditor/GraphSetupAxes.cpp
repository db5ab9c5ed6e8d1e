// The axis and legend group of the Layout page: autoscaling and the fixed
// range of each value axis, the width of the binary lanes' labels and the
// legend. The check boxes enable the fields they stand for (also while the
// window is being filled) and save at once; the fields arm the title timer.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "platform/NumberFormat.h"
#include "platform/Saturate.h"
#include "ui/common/EditorSaveTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

using namespace GraphSettingsKeys;

namespace {

enum Axis : qint64 { kPrimary = 0, kSecondary = 1 };

// A fixed range is typed only while autoscaling is off.
void enableRange(bool autoscale, QWidget* startLabel, QWidget* endLabel, QWidget* startField, QWidget* endField)
{
    for (QWidget* control : {startLabel, endLabel, startField, endField})
        control->setEnabled(!autoscale);
}

}  // namespace

void GraphSetupWindow::AutoscaleCheckbox_Action()
{
    const bool on = AutoscaleCheckbox()->isChecked();
    enableRange(on, YAxisStartLabel(), YAxisEndLabel(), YAxisStartField(), YAxisEndField());
    if (SettingUP())
        return;
    editedGraph().SetAutoscale(on, kPrimary);
    rebuildAndSave();
}

void GraphSetupWindow::AutoscaleSecondaryCheckbox_Action()
{
    const bool on = AutoscaleSecondaryCheckbox()->isChecked();
    enableRange(on, YAxisStartLabel1(), YAxisEndLabel1(), YAxisStartField1(), YAxisEndField1());
    if (SettingUP())
        return;
    editedGraph().SetAutoscale(on, kSecondary);
    rebuildAndSave();
}

void GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action()
{
    const bool on = AutosizeBinaryLabelsCheckbox()->isChecked();
    // The "Width:" label keeps the state the layout gives it.
    BinaryLabelsWidthField()->setEnabled(!on);
    if (SettingUP())
        return;
    editedGraph().MyXML->SetBooleanValue(kAutoBinaryLabelSize, on);
    rebuildAndSave();
}

void GraphSetupWindow::DrawLegendCheckbox_Action()
{
    if (SettingUP())
        return;
    editedGraph().MyXML->SetBooleanValue(kDrawLegend, DrawLegendCheckbox()->isChecked());
    rebuildAndSave();
}

// The range fields read a point-decimal number from the start of the text
// (Val): "12.5 kW" is 12.5, letters alone or nothing are 0. Nothing is
// refused, a start above the end included.

void GraphSetupWindow::YAxisStartField_TextChange()
{
    if (SettingUP())
        return;
    editedGraph().SetYAxisStart(Val(YAxisStartField()->text()), kPrimary);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisEndField_TextChange()
{
    if (SettingUP())
        return;
    editedGraph().SetYAxisEnd(Val(YAxisEndField()->text()), kPrimary);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisStartField1_TextChange()
{
    if (SettingUP())
        return;
    editedGraph().SetYAxisStart(Val(YAxisStartField1()->text()), kSecondary);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisEndField1_TextChange()
{
    if (SettingUP())
        return;
    editedGraph().SetYAxisEnd(Val(YAxisEndField1()->text()), kSecondary);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::BinaryLabelsWidthField_TextChange()
{
    if (SettingUP())
        return;
    // The user's own number format ("80,9" where the comma is the decimal
    // separator), cut toward zero; what is not a number is 0.
    const double width = CDbl(BinaryLabelsWidthField()->text());
    editedGraph().MyXML->SetIntegervalue(kBinaryLabelSize, Saturate::truncate<qint64>(width));
    TitleUpdateTimer()->arm();
}
