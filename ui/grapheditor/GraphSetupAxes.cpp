// The axis and legend group of the Layout page: each check box enables its
// row's labels and fields (also while the editor fills itself), stores its
// value, rebuilds the preview and saves; each text field stores its number
// at every change and leaves the rebuild and the save to the title timer.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/NumberFormat.h"
#include "ui/common/EditorSaveTimer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {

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

// An axis row's box: its row open while the box is off; the value stored,
// the preview rebuilt and the preferences saved.
void autoscaleChanged(GraphSetupWindow& window, QCheckBox* box, qint64 axis, std::initializer_list<QWidget*> row)
{
    const bool on = box->isChecked();
    enableWhenOff(on, row);
    if (window.SettingUP())
        return;
    cGraph& graph = window.EditedGraph();
    graph.SetAutoscale(on, axis);
    window.UpdateDisplay();
    ui::SaveEditorChange(graph.graphs().state);
}

// An axis field: its leading number (point decimal) stored at each change;
// the rebuild and the save wait for the title timer.
void axisFieldChanged(GraphSetupWindow& window, QLineEdit* field, void (cGraph::*store)(double, qint64), qint64 axis)
{
    if (window.SettingUP())
        return;
    (window.EditedGraph().*store)(Val(field->text()), axis);
    window.TitleUpdateTimer()->arm();
}

}  // namespace

void GraphSetupWindow::AutoscaleCheckbox_Action()
{
    autoscaleChanged(*this, AutoscaleCheckbox(), 0,
                     {YAxisStartLabel(), YAxisEndLabel(), YAxisStartField(), YAxisEndField()});
}

void GraphSetupWindow::AutoscaleSecondaryCheckbox_Action()
{
    autoscaleChanged(*this, AutoscaleSecondaryCheckbox(), 1,
                     {YAxisStartLabel1(), YAxisEndLabel1(), YAxisStartField1(), YAxisEndField1()});
}

void GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action()
{
    const bool on = AutosizeBinaryLabelsCheckbox()->isChecked();
    // The "Width:" label stays disabled whatever the box shows.
    enableWhenOff(on, {BinaryLabelsWidthField()});
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(GraphSettingsKeys::kAutoBinaryLabelSize, on);
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

void GraphSetupWindow::DrawLegendCheckbox_Action()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(GraphSettingsKeys::kDrawLegend, DrawLegendCheckbox()->isChecked());
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

void GraphSetupWindow::BinaryLabelsWidthField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetIntegervalue(GraphSettingsKeys::kBinaryLabelSize,
                                         wholeNumber(CDbl(BinaryLabelsWidthField()->text())));
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisStartField_TextChange()
{
    axisFieldChanged(*this, YAxisStartField(), &cGraph::SetYAxisStart, 0);
}

void GraphSetupWindow::YAxisEndField_TextChange()
{
    axisFieldChanged(*this, YAxisEndField(), &cGraph::SetYAxisEnd, 0);
}

void GraphSetupWindow::YAxisStartField1_TextChange()
{
    axisFieldChanged(*this, YAxisStartField1(), &cGraph::SetYAxisStart, 1);
}

void GraphSetupWindow::YAxisEndField1_TextChange()
{
    axisFieldChanged(*this, YAxisEndField1(), &cGraph::SetYAxisEnd, 1);
}
