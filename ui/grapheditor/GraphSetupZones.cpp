// The zone list and its buttons on the Zones page. Each row stands for one
// "zone" child of the graph's settings; the row keeps that child as the tag
// of its column-0 cell, and every edit goes to the child found there, never
// to the child at the row's position (the user may drag rows to another
// order, which changes only the list).
//
// When the preferences file is written: colour and opacity choices, text
// edits and removals save at once; adding zones only rebuilds the preview
// and the list, and the new zones go with the next save (at the latest when
// the editor closes).
#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/CXML.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "platform/Saturate.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/ZoneTemplates.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolButton>

using namespace GraphSettingsKeys;

namespace {

enum ZoneColumn {
    kMarkColumn = 0,
    kStartColumn = 1,
    kEndColumn = 2,
    kColorColumn = 3,
    kOpacityColumn = 4,
    kLabelColumn = 5,
    kLabelColorColumn = 6,
};

constexpr CXML::Color kDefaultZoneColor = 0x4455FF;
constexpr CXML::Color kDefaultLabelColor = 0x000000;

const QStringList kOpacityRows{QStringLiteral("100%"), QStringLiteral("90%"), QStringLiteral("80%"),
                               QStringLiteral("70%"),  QStringLiteral("60%"), QStringLiteral("50%"),
                               QStringLiteral("40%"),  QStringLiteral("30%"), QStringLiteral("20%")};

// The rows of the special "+" button's menu, by index.
enum SpecialRow { kAddMark = 0, kAddFahrenheit = 1, kAddCelsius = 2 };

// Settings colours are opaque 0x00RRGGBB.
CXML::Color settingsColour(const QColor& colour)
{
    return CXML::Color(colour.rgb() & 0xFFFFFF);
}

QColor shownColour(CXML::Color colour)
{
    return QColor(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------- the rows

CXMLRef GraphSetupWindow::zoneOfRow(int row) const
{
    const CXMLRef zone = ZoneListbox()->cellTag(row, kMarkColumn).value<CXMLRef>();
    if (!zone)
        throw NilObjectException("zone list row " + std::to_string(row) + " holds no zone");
    return zone;
}

void GraphSetupWindow::ZoneListbox_Open()
{
    ListBox* list = ZoneListbox();
    const QStringList headings{QStringLiteral(" "),       QStringLiteral("Start"),   QStringLiteral("End"),
                               QStringLiteral("Color"),   QStringLiteral("Opacity"), QStringLiteral("Mark Label"),
                               QStringLiteral("Label Color")};
    for (int column = 0; column < headings.size(); ++column)
        list->setHeading(column, headings[column]);
    for (int column : {kStartColumn, kEndColumn, kLabelColumn})
        list->setColumnEditable(column, true);
}

void GraphSetupWindow::BuildZoneList()
{
    ListBox* list = ZoneListbox();
    list->deleteAllRows();
    const CXML& settings = *EditedGraph().MyXML;
    const qint64 count = settings.GetContainerCount(kZoneNode);
    for (qint64 i = 1; i <= count; ++i) {
        const CXMLRef zone = settings.GetContainer(kZoneNode, i);
        if (!zone)
            throw NilObjectException("zone " + std::to_string(i) + " of the edited graph is missing");
        QStringList cells(7);
        cells[kMarkColumn] = zone->getBooleanValue(kZoneMark, false) ? QStringLiteral("M") : QStringLiteral(" ");
        cells[kStartColumn] = zone->GetStringValue(kZoneStart, QStringLiteral("0"));
        cells[kEndColumn] = zone->GetStringValue(kZoneEnd, QStringLiteral("100"));
        cells[kColorColumn] = QStringLiteral("C");
        cells[kOpacityColumn] = zone->GetStringValue(kZoneOpacity, QStringLiteral("100")) + QStringLiteral("%");
        cells[kLabelColumn] = zone->GetStringValue(kZoneLabel);
        cells[kLabelColorColumn] = QStringLiteral("C");
        list->addRow(cells, {QVariant::fromValue(zone)});
        YieldToNextThread();
    }
}

// ---------------------------------------------------------------- painting

bool GraphSetupWindow::ZoneListbox_CellBackgroundPaint(QPainter& g, int row, int, const QSize& cell)
{
    ui::ShadeEvenRow(g, row, cell);
    return false;
}

bool GraphSetupWindow::ZoneListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int, int)
{
    switch (column) {
    case kColorColumn:
    case kLabelColorColumn: {
        // Painting never throws: a row without its zone shows its text.
        const CXMLRef zone = ZoneListbox()->cellTag(row, kMarkColumn).value<CXMLRef>();
        if (!zone)
            return false;
        const CXML::Color colour = column == kColorColumn ? zone->GetColorValue(kZoneColor, kDefaultZoneColor)
                                                          : zone->GetColorValue(kZoneLabelColor, kDefaultLabelColor);
        ui::PaintSwatch(g, cell, shownColour(colour));
        ui::PaintPopupMarker(g, cell);
        // The swatch stands for the cell's text.
        return true;
    }
    case kOpacityColumn:
        ui::PaintPopupMarker(g, cell);
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- clicks and edits

bool GraphSetupWindow::ZoneListbox_CellClick(int row, int column, int, int)
{
    // Shift and Alt (the Option key) make a click a plain selection click.
    if (QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::AltModifier))
        return false;
    ListBox* list = ZoneListbox();
    switch (column) {
    case kStartColumn:
    case kEndColumn:
    case kLabelColumn:
        list->editCell(row, column);
        return false;
    case kColorColumn:
    case kLabelColorColumn: {
        const bool zoneColour = column == kColorColumn;
        // The chooser starts at black, not at the zone's colour.
        const std::optional<QColor> chosen = ui::Prompts::Current().askColour(
            this, zoneColour ? QStringLiteral("Select color for Zone") : QStringLiteral("Select color for label text"),
            Qt::black);
        if (!chosen)
            return true;
        zoneOfRow(row)->SetColorValue(zoneColour ? kZoneColor : kZoneLabelColor, settingsColour(*chosen));
        list->invalidateCell(row, column);
        rebuildAndSave();
        return true;
    }
    case kOpacityColumn: {
        std::vector<ui::PopupRow> rows;
        for (const QString& text : kOpacityRows)
            rows.push_back(ui::PopupRow{text, text});
        const std::optional<QVariant> chosen = ui::Prompts::Current().popUp(this, rows, QCursor::pos());
        if (!chosen)
            return false;
        QString number = chosen->toString();
        number.remove(QLatin1Char('%'));
        const qint64 opacity = Saturate::truncate<qint64>(Val(number));
        zoneOfRow(row)->SetIntegervalue(kZoneOpacity, opacity);
        list->setCell(row, kOpacityColumn, QString::number(opacity) + QStringLiteral("%"));
        rebuildAndSave();
        return true;
    }
    default:
        return false;
    }
}

void GraphSetupWindow::ZoneListbox_CellTextChange(int row, int column)
{
    ListBox* list = ZoneListbox();
    const CXMLRef zone = zoneOfRow(row);
    const QString text = list->cell(row, column);
    switch (column) {
    case kStartColumn:
        // The user's own number format; text that is no number stores 0.
        zone->SetDoubleValue(kZoneStart, CDbl(text));
        break;
    case kEndColumn:
        zone->SetDoubleValue(kZoneEnd, CDbl(text));
        break;
    case kLabelColumn:
        zone->SetStringValue(kZoneLabel, text);
        break;
    default:
        break;
    }
    rebuildAndSave();
}

void GraphSetupWindow::ZoneListbox_CellAction(int, int)
{
    // No column of this list acts on its own: no zone's "zoneOnTop" is
    // offered here, so a zone keeps what its element holds.
}

void GraphSetupWindow::ZoneListbox_CellLostFocus(int row, int column)
{
    lastZoneColumnEdited = column;
    ListBox* list = ZoneListbox();
    list->setFocus();
    list->setListIndex(row);
}

bool GraphSetupWindow::ZoneListbox_KeyDown(QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        ListBox* list = ZoneListbox();
        const int row = list->listIndex();
        if (row < 0)
            return false;
        list->editCell(row, int(lastZoneColumnEdited));
        return true;
    }
    case Qt::Key_Backspace:
        removeSelectedZones();
        return true;
    default:
        return false;
    }
}

void GraphSetupWindow::ZoneListbox_Change()
{
    RemoveZoneButton()->setEnabled(ZoneListbox()->selectedCount() > 0);
}

// ---------------------------------------------------------------- removing

void GraphSetupWindow::removeSelectedZones()
{
    ListBox* list = ZoneListbox();
    CXML& settings = *EditedGraph().MyXML;
    // From the last row up, so the rows still to visit keep their numbers.
    for (int row = list->rowCount() - 1; row >= 0; --row) {
        if (!list->isSelected(row))
            continue;
        settings.removeContainer(zoneOfRow(row));
        list->removeRow(row);
        YieldToNextThread();
    }
    rebuildAndSave();
}

void GraphSetupWindow::RemoveZoneButton_Action()
{
    removeSelectedZones();
}

// ---------------------------------------------------------------- adding

void GraphSetupWindow::AddZoneButton1_Action()
{
    ui::AppendPlainZone(*EditedGraph().MyXML);
    UpdateDisplay();
    BuildZoneList();
}

void GraphSetupWindow::AddSpecialButton_Open()
{
    ui::PopupMenuButton* button = AddSpecialButton();
    button->addRow(QStringLiteral("add Mark"));
    button->addRow(QStringLiteral("add zones for F temperature"));
    button->addRow(QStringLiteral("add zones for C temperature"));
}

void GraphSetupWindow::AddSpecialButton_Action()
{
    switch (AddSpecialButton()->menuValue()) {
    case kAddMark: {
        CXML& settings = *EditedGraph().MyXML;
        auto mark = std::make_shared<CXML>();
        mark->Name = kZoneNode;
        mark->SetBooleanValue(kZoneMark, true);
        mark->SetColorValue(kZoneColor, kDefaultZoneColor);
        // A mark is drawn at its start; the end is not used.
        mark->SetDoubleValue(kZoneStart, 50);
        mark->SetDoubleValue(kZoneEnd, 0);
        mark->SetIntegervalue(kZoneOpacity, 100);
        settings.InsertContainer(mark);
        UpdateDisplay();
        BuildZoneList();
        break;
    }
    case kAddFahrenheit:
        AddFTempZones();
        break;
    case kAddCelsius:
        AddCTempZones();
        break;
    default:
        break;
    }
}

void GraphSetupWindow::AddFTempZones()
{
    // Appended after the zones already there, with no test for overlap: a
    // set chosen twice is there twice.
    ui::AppendTemperatureZones(*EditedGraph().MyXML, ui::TemperatureScale::Fahrenheit);
    UpdateDisplay();
    BuildZoneList();
}

void GraphSetupWindow::AddCTempZones()
{
    ui::AppendTemperatureZones(*EditedGraph().MyXML, ui::TemperatureScale::Celsius);
    UpdateDisplay();
    BuildZoneList();
}
