// The gauge-level settings of the gauge editor: type, scale, legend, look,
// font, the selected series' pointer geometry and the vertical bar gauge's
// settings. Each handler writes its key straight into the gauge's settings
// document (or the series' own), then asks for a new preview; the type, the
// three look check boxes and the font also save the preferences at once.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "core/CXML.h"
#include "core/CXMLErrors.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/NumberFormat.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/SeriesListOps.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace GraphSettingsKeys;

namespace {

const QString kDefaultFontRow = QStringLiteral("Default");

// Column 6 of the zone list.
constexpr int kZoneOnTopColumn = 6;

}  // namespace

// ---------------------------------------------------------------------------
// Type

void GaugeSetupWindow::GaugeTypePopup_Change()
{
    const int row = GaugeTypePopup()->currentIndex();
    if (row >= 0) {
        const bool linear = IsLinearOrBarRow(row);
        DrawRaisedCheckbox()->setText(linear ? QStringLiteral("Draw Raised") : QStringLiteral("Draw Minor Ticks"));
        ZoneListbox()->setHeading(kZoneOnTopColumn,
                                  linear ? QStringLiteral("Draw On Top") : QStringLiteral("Fill Zone"));
        AdvancedBarGraphControls* bars = AdvancedBarGraphControls1();
        // The bar settings page shows the gauge's own values, not whatever
        // it held from the last gauge type shown: filling raises no event
        // and writes nothing.
        if (row == kVertBarsRow && myGraph && myGraph->MyXML)
            bars->setup(*myGraph->MyXML);
        bars->setVisible(row == kVertBarsRow);
    }
    if (settingUp)
        return;
    if (row >= 0) {
        requireGauge();
        myGraph->MyXML->SetStringValue(kGaugeType, GaugeTypeValues().at(row));
    }
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

// ---------------------------------------------------------------------------
// Scale fields and check boxes

// The field's number in the user's locale (text that is no number gives 0)
// under `key`; no save: the value goes with the next one.
void GaugeSetupWindow::storeFieldNumber(const char* key, const QLineEdit* field)
{
    if (settingUp)
        return;
    requireGauge();
    myGraph->MyXML->SetDoubleValue(QString::fromLatin1(key), CDbl(field->text()));
    UpdateDisplay();
}

// The box's state under `key`, saved at once.
void GaugeSetupWindow::storeCheckBox(const char* key, const QCheckBox* box)
{
    if (settingUp)
        return;
    requireGauge();
    myGraph->MyXML->SetBooleanValue(QString::fromLatin1(key), box->isChecked());
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

void GaugeSetupWindow::ScaleStartField_TextChange()
{
    storeFieldNumber("scaleStart", ScaleStartField());
}

void GaugeSetupWindow::ScaleEndField_TextChange()
{
    storeFieldNumber("scaleEnd", ScaleEndField());
}

void GaugeSetupWindow::TickIntervalField_TextChange()
{
    storeFieldNumber("tickInterval", TickIntervalField());
}

void GaugeSetupWindow::DrawLegendChecbox_Action()
{
    storeCheckBox("drawLegend", DrawLegendChecbox());
}

void GaugeSetupWindow::DrawRaisedCheckbox_Action()
{
    storeCheckBox("glass", DrawRaisedCheckbox());
}

void GaugeSetupWindow::DrawSmoothCheckbox_Action()
{
    storeCheckBox("SmoothZone", DrawSmoothCheckbox());
}

// ---------------------------------------------------------------------------
// Font

void GaugeSetupWindow::FontPopup_Open()
{
    QComboBox* popup = FontPopup();
    // Filling selects no row and raises no change: the setups choose the
    // row afterwards.
    const QSignalBlocker quiet(popup);
    popup->addItem(kDefaultFontRow);
    popup->insertSeparator(popup->count());
    popup->addItems(mState.fontList);
    popup->setCurrentIndex(-1);
}

void GaugeSetupWindow::FontPopup_Change()
{
    if (settingUp)
        return;
    requireGauge();
    const QString text = FontPopup()->currentText();
    if (text.compare(kDefaultFontRow, Qt::CaseInsensitive) == 0)
        myGraph->MyXML->removeObject(kFont);
    else
        myGraph->MyXML->SetStringValue(kFont, text);
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

// ---------------------------------------------------------------------------
// Pointer geometry of the selected series

namespace {

struct PointerSlider {
    const char* key;
    int column;
};
constexpr PointerSlider kStartPointer{"startOffset", 6};
constexpr PointerSlider kEndPointer{"endOffset", 7};
constexpr PointerSlider kWidthPointer{"widthRatio", 8};

}  // namespace

// Writes the slider's value into the selected series and its row's cell.
static void storePointer(GaugeSetupWindow& window, cDoubleSlider* slider, const PointerSlider& which)
{
    if (window.settingUp)
        return;
    if (!window.myGraph)
        throw NilObjectException("the gauge editor has no gauge");
    ListBox* list = window.unitListbox();
    const int row = list->listIndex();
    // The sliders are enabled only with a row selected; without one there
    // is no series to write.
    if (row < 0)
        return;
    // The row's own series: two series of one unit each keep their own
    // pointer.
    const SavedQueryRef series = SeriesListOps::RequireSeriesOfRow(*list, row, *window.myGraph, "pointer slider");
    if (!series->MyXML)
        throw NilObjectException("the selected series has no settings document");
    const double value = slider->doubleValue();
    series->MyXML->SetDoubleValue(QString::fromLatin1(which.key), value);
    // The list's cells are read back as plain numbers: a point decimal.
    list->setCell(row, which.column, Format(value, QStringLiteral("-#.##"), QLocale::c()));
    window.UpdateDisplay();
}

void GaugeSetupWindow::StartSlider_ValueChanged()
{
    storePointer(*this, StartSlider(), kStartPointer);
}

void GaugeSetupWindow::EndSlider_ValueChanged()
{
    storePointer(*this, EndSlider(), kEndPointer);
}

void GaugeSetupWindow::WidthSlider_ValueChanged()
{
    storePointer(*this, WidthSlider(), kWidthPointer);
}

bool GaugeSetupWindow::ResetPointerLInkLabel_MouseDown(qint64, qint64)
{
    return true;
}

void GaugeSetupWindow::ResetPointerLInkLabel_MouseUp(qint64, qint64)
{
    StartSlider()->setDoubleValue(-0.2);
    EndSlider()->setDoubleValue(1);
    WidthSlider()->setDoubleValue(1);
    UpdateDisplay();
}

// ---------------------------------------------------------------------------
// Vertical bar gauge settings. The container raises nothing while it is
// filled, so these handlers need no setting-up test; none saves.

void GaugeSetupWindow::AdvancedBarGraphControls1_HeightChange(qint64 height)
{
    requireGauge();
    myGraph->MyXML->SetIntegervalue(QStringLiteral("graphHeight"), height);
    UpdateDisplay();
}

void GaugeSetupWindow::AdvancedBarGraphControls1_BarWidthChanged(qint64 width)
{
    requireGauge();
    myGraph->MyXML->SetIntegervalue(QStringLiteral("BarWidth"), width);
    UpdateDisplay();
}

void GaugeSetupWindow::AdvancedBarGraphControls1_BarGapChanged(qint64 percent)
{
    requireGauge();
    myGraph->MyXML->SetDoubleValue(QStringLiteral("barGap"), double(percent) / 100.0);
    UpdateDisplay();
}

void GaugeSetupWindow::AdvancedBarGraphControls1_FlagsChanged(bool drawValues, bool rotateValues, const QString& suffix)
{
    requireGauge();
    myGraph->MyXML->SetBooleanValue(QStringLiteral("drawValue"), drawValues);
    requireGauge();
    myGraph->MyXML->SetBooleanValue(QStringLiteral("RotateValue"), rotateValues);
    requireGauge();
    myGraph->MyXML->SetStringValue(QStringLiteral("valueSuffix"), suffix);
    UpdateDisplay();
}
