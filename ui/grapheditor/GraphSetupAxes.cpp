// The axis and legend group of the Layout page: each check box enables its
// row's labels and fields (also while the editor fills itself), stores its
// value, rebuilds the preview and saves; each text field stores its number
// at every change and leaves the rebuild and the save to the title timer.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/cGraph.h"
#include "platform/NumberFormat.h"
#include "ui/common/EditorSaveTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {

const QString kAutoBinaryLabelSize = QStringLiteral("autoBinaryLabelSize");
const QString kBinaryLabelSize = QStringLiteral("binaryLabelSize");
const QString kDrawLegend = QStringLiteral("drawLegend");

void enableWhenOff(bool on, std::initializer_list<QWidget*> controls)
{
    for (QWidget* control : controls)
        control->setEnabled(!on);
}

// The user's number cut towards zero; beyond the integer range it stays at
// the range's end rather than wrapping.
qint64 wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double kLimit = 9.2e18;
    return qint64(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace

void GraphSetupWindow::AutoscaleCheckbox_Action()
{
    const bool on = AutoscaleCheckbox()->isChecked();
    enableWhenOff(on, {YAxisStartLabel(), YAxisEndLabel(), YAxisStartField(), YAxisEndField()});
    if (SettingUP())
        return;
    EditedGraph().SetAutoscale(on, 0);
    UpdateDisplay();
    ui::SaveEditorChange();
}

void GraphSetupWindow::AutoscaleSecondaryCheckbox_Action()
{
    const bool on = AutoscaleSecondaryCheckbox()->isChecked();
    enableWhenOff(on, {YAxisStartLabel1(), YAxisEndLabel1(), YAxisStartField1(), YAxisEndField1()});
    if (SettingUP())
        return;
    EditedGraph().SetAutoscale(on, 1);
    UpdateDisplay();
    ui::SaveEditorChange();
}

void GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action()
{
    const bool on = AutosizeBinaryLabelsCheckbox()->isChecked();
    // The "Width:" label stays disabled whatever the box shows.
    enableWhenOff(on, {BinaryLabelsWidthField()});
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(kAutoBinaryLabelSize, on);
    UpdateDisplay();
    ui::SaveEditorChange();
}

void GraphSetupWindow::DrawLegendCheckbox_Action()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(kDrawLegend, DrawLegendCheckbox()->isChecked());
    UpdateDisplay();
    ui::SaveEditorChange();
}

void GraphSetupWindow::BinaryLabelsWidthField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetIntegervalue(kBinaryLabelSize, wholeNumber(CDbl(BinaryLabelsWidthField()->text())));
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisStartField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetYAxisStart(Val(YAxisStartField()->text()), 0);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisEndField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetYAxisEnd(Val(YAxisEndField()->text()), 0);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisStartField1_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetYAxisStart(Val(YAxisStartField1()->text()), 1);
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisEndField1_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetYAxisEnd(Val(YAxisEndField1()->text()), 1);
    TitleUpdateTimer()->arm();
}
