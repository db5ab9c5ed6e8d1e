// The Layout page's rows: title, time frame, picture size, axis units, font
// and index lines.
//
// Each handler runs in one order: the enabling of the controls that depend
// on the new value (also while the window is being filled, so that they
// match the loaded values), then the setting-up guard, the write into the
// graph's settings, and the follow-up: rebuild the preview; rebuild and
// save; or, for text fields, arm the title timer, which rebuilds and saves
// once the user pauses (EditorSaveTimer.h).
#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/ProgramState.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "platform/DateValue.h"
#include "ui/common/EditorSaveTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>

using namespace GraphSettingsKeys;

namespace {

// The time frame pop-up's rows.
enum TimeFrameRow { kRolling24 = 0, kSpecificDate = 1, kRollingLastHour = 2 };

// The stored values of the height and width pop-ups' rows, by position.
const QStringList kHeightValues{QStringLiteral("tall"), QStringLiteral("short")};
const QStringList kWidthValues{QStringLiteral("extra"), QStringLiteral("long"), QStringLiteral("medium"),
                               QStringLiteral("compressed")};

const QString kLayoutDefaultFontRow = QStringLiteral("Default");

// The stored value that the pop-up's selected row stands for; none when no
// row, or a row past the values, is selected.
std::optional<QString> rowValue(const QComboBox& popup, const QStringList& values)
{
    const int row = popup.currentIndex();
    if (row < 0 || row >= values.size())
        return std::nullopt;
    return values[row];
}

}  // namespace

void GraphSetupWindow::rebuildAndSave()
{
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

// ---------------------------------------------------------------- title

void GraphSetupWindow::NameField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetStringValue(GraphSettingsKeys::kTitle, NameField()->text());
    TitleUpdateTimer()->arm();
}

// ---------------------------------------------------------------- time frame

void GraphSetupWindow::TimeFramePopup_Change()
{
    const int row = TimeFramePopup()->currentIndex();
    if (row == kRolling24 || row == kRollingLastHour)
        TimeFrameDate()->setEnabled(false);
    else if (row == kSpecificDate)
        TimeFrameDate()->setEnabled(true);
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    switch (row) {
    case kRolling24:
        graph.SetReportType(kDefaultReportType);
        graph.SetReportDate(std::nullopt);
        break;
    case kSpecificDate:
        graph.SetReportType(kDefaultReportType);
        graph.SetReportDate(DateValue::FromQDateTime(TimeFrameDate()->dateTime()));
        break;
    case kRollingLastHour:
        graph.SetReportType(kLastHour);
        graph.SetReportDate(std::nullopt);
        break;
    default:
        break;
    }
    // Every series reloads for the new range.
    graph.invalidateLocalCache(nullptr);
    UpdateDisplay();
}

void GraphSetupWindow::TimeFrameDate_DateChanged()
{
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    graph.SetReportDate(DateValue::FromQDateTime(TimeFrameDate()->dateTime()));
    graph.invalidateLocalCache(nullptr);
    UpdateDisplay();
}

// ---------------------------------------------------------------- picture size

void GraphSetupWindow::HeightPopup_Change()
{
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    if (const std::optional<QString> height = rowValue(*HeightPopup(), kHeightValues))
        graph.SetHeight(*height);
    UpdateDisplay();
}

void GraphSetupWindow::WidthPopup_Change()
{
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    if (const std::optional<QString> width = rowValue(*WidthPopup(), kWidthValues))
        graph.SetWidth(*width);
    UpdateDisplay();
}

// ---------------------------------------------------------------- axis units

void GraphSetupWindow::YAxisUnitsField_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetSuffix(YAxisUnitsField()->text());
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::YAxisUnitsField1_TextChange()
{
    if (SettingUP())
        return;
    EditedGraph().SetSecondarySuffix(YAxisUnitsField1()->text());
    TitleUpdateTimer()->arm();
}

// ---------------------------------------------------------------- font

void GraphSetupWindow::FontPopup_Open()
{
    QComboBox* popup = FontPopup();
    popup->addItem(kLayoutDefaultFontRow);
    popup->insertSeparator(popup->count());
    // In the order the system listed them when the program started.
    popup->addItems(mState.fontList);
}

void GraphSetupWindow::FontPopup_Change()
{
    if (SettingUP())
        return;
    QComboBox* popup = FontPopup();
    if (popup->currentIndex() < 0)
        return;
    CXML& settings = *EditedGraph().MyXML;
    const QString font = popup->currentText();
    // "Default" is no font of the graph's own: it follows the preferences'.
    if (font.compare(kLayoutDefaultFontRow, Qt::CaseInsensitive) == 0)
        settings.removeObject(kFont);
    else
        settings.SetStringValue(kFont, font);
    rebuildAndSave();
}

// ---------------------------------------------------------------- index lines

void GraphSetupWindow::DrawVertLinesCheckbox_Action()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(kDrawVertLines, DrawVertLinesCheckbox()->isChecked());
    rebuildAndSave();
}

void GraphSetupWindow::DrawHorizLinesCheckbox_Action()
{
    if (SettingUP())
        return;
    EditedGraph().MyXML->SetBooleanValue(kDrawHorizLines, DrawHorizLinesCheckbox()->isChecked());
    rebuildAndSave();
}
