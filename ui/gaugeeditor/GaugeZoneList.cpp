#include "ui/gaugeeditor/GaugeZoneList.h"

#include "core/CXMLErrors.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/SeriesListOps.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"
#include "ui/common/ZoneTemplates.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolButton>

const QString GaugeZoneList::kAddFahrenheitZones = QStringLiteral("add zones for F temperature");
const QString GaugeZoneList::kAddCelsiusZones = QStringLiteral("add zones for C temperature");

namespace {

// What a row shows for a key its zone does not hold.
const QString kShownStart = QStringLiteral("0");
const QString kShownEnd = QStringLiteral("100");
const QString kShownOpacity = QStringLiteral("100");
constexpr CXML::Color kDefaultLabelColour = 0x000000;

// The zone element a row holds.
CXMLRef zoneTag(const QVariant& tag)
{
    return tag.canConvert<CXMLRef>() ? tag.value<CXMLRef>() : nullptr;
}

QColor colourOf(CXML::Color colour)
{
    return QColor::fromRgb(QRgb(colour & 0xFFFFFFu));
}

}  // namespace

GaugeZoneList::GaugeZoneList(Window window, const Controls& controls)
    : m_window(std::move(window)), m_controls(controls)
{
    liveModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    ListBox& list = *m_controls.list;
    ZoneListbox_Open();

    list.hooks.cellBackgroundPaint = [this](QPainter& p, int row, int column, const QSize& cell) {
        return ZoneListbox_CellBackgroundPaint(p, row, column, cell);
    };
    list.hooks.cellTextPaint = [this](QPainter& p, int row, int column, const QSize& cell, int, int) {
        return ZoneListbox_CellTextPaint(p, row, column, cell);
    };
    list.hooks.cellClick = [this](int row, int column, int x, int y) { return ZoneListbox_CellClick(row, column, x, y); };
    list.hooks.cellCheckChange = [this](int row, int column) { ZoneListbox_CellAction(row, column); };
    list.hooks.cellTextChange = [this](int row, int column) { ZoneListbox_CellTextChange(row, column); };
    list.hooks.cellAction = [this](int row, int column) { ZoneListbox_CellLostFocus(row, column); };
    list.hooks.selectionChange = [this] { ZoneListbox_Change(); };
    list.hooks.keyDown = [this](QKeyEvent& key) { return ZoneListbox_KeyDown(key.text()); };
    AddSpecialButton_Open();
}

GaugeZoneList::~GaugeZoneList()
{
    m_controls.list->hooks = ListBox::Hooks();
}

cGraph& GaugeZoneList::gauge() const
{
    cGraph* graph = m_window.gauge ? m_window.gauge() : nullptr;
    if (!graph || !graph->MyXML)
        throw NilObjectException("the gauge editor has no gauge");
    return *graph;
}

CXMLRef GaugeZoneList::zoneOfRow(int row) const
{
    CXMLRef zone = zoneTag(m_controls.list->cellTag(row, 0));
    if (!zone)
        throw NilObjectException("zone list row " + std::to_string(row) + " holds no zone");
    return zone;
}

// ---- rows ----

void GaugeZoneList::ZoneListbox_Open()
{
    ListBox& list = *m_controls.list;
    list.setColumns(7);
    const char* headings[] = {"Start", "End", "Color", "Opacity", "Label", "Label Color", "Draw Above"};
    for (int c = 0; c < 7; ++c)
        list.setHeading(c, QString::fromLatin1(headings[c]));
    list.setColumnEditable(StartColumn, true);
    list.setColumnEditable(EndColumn, true);
    list.setColumnEditable(LabelColumn, true);
    list.setColumnCheckBox(OnTopColumn, true);
}

void GaugeZoneList::BuildZoneList()
{
    ListBox& list = *m_controls.list;
    list.deleteAllRows();
    const CXML& document = *gauge().MyXML;
    const qint64 count = document.GetContainerCount(GraphSettingsKeys::kZoneNode);
    for (qint64 n = 1; n <= count; ++n) {
        const CXMLRef zone = document.GetContainer(GraphSettingsKeys::kZoneNode, n);
        const int row = list.addRow(QStringList{});
        list.setCell(row, StartColumn, zone->GetStringValue(GraphSettingsKeys::kZoneStart, kShownStart));
        list.setCell(row, EndColumn, zone->GetStringValue(GraphSettingsKeys::kZoneEnd, kShownEnd));
        list.setCell(row, LabelColumn, zone->GetStringValue(GraphSettingsKeys::kZoneLabel, QString()));
        list.setCell(row, OpacityColumn, zone->GetStringValue(GraphSettingsKeys::kZoneOpacity, kShownOpacity) + QLatin1Char('%'));
        list.setCell(row, ColorColumn, QStringLiteral("C"));
        list.setCell(row, LabelColorColumn, QStringLiteral("C"));
        list.setCellCheck(row, OnTopColumn, zone->getBooleanValue(GraphSettingsKeys::kZoneOnTop, false));
        list.setCellTag(row, 0, QVariant::fromValue(zone));
        YieldToNextThread();
    }
}

bool GaugeZoneList::ZoneListbox_CellBackgroundPaint(QPainter& painter, int row, int, const QSize& cell)
{
    ui::ShadeEvenRow(painter, row, cell);
    return false;
}

bool GaugeZoneList::ZoneListbox_CellTextPaint(QPainter& painter, int row, int column, const QSize& cell)
{
    switch (column) {
    case ColorColumn:
    case LabelColorColumn: {
        const CXMLRef zone = zoneTag(m_controls.list->cellTag(row, 0));
        if (!zone)
            return false;
        const CXML::Color colour = column == ColorColumn
                                       ? zone->GetColorValue(GraphSettingsKeys::kZoneColor, ui::kPlainZoneColour)
                                       : zone->GetColorValue(GraphSettingsKeys::kZoneLabelColor, kDefaultLabelColour);
        ui::PaintSwatch(painter, cell, colourOf(colour));
        ui::PaintPopupMarker(painter, cell);
        return true;
    }
    case OpacityColumn:
        ui::PaintPopupMarker(painter, cell);
        return false;
    default:
        return false;
    }
}

// ---- clicks and the check box ----

bool GaugeZoneList::ZoneListbox_CellClick(int row, int column, int, int)
{
    // Shift and Option clicks change the selection of several rows; the
    // keys' live state counts, not the one recorded with the click.
    const Qt::KeyboardModifiers keys = liveModifiers();
    if (keys & (Qt::ShiftModifier | Qt::AltModifier))
        return false;
    switch (column) {
    case StartColumn:
    case EndColumn:
    case LabelColumn:
        m_controls.list->editCell(row, column);
        return false;
    case ColorColumn:
    case LabelColorColumn:
        pickColour(row, column);
        return true;
    case OpacityColumn: {
        const std::optional<int> percent = SeriesListOps::PopUpOpacity(m_window.widget);
        if (!percent)
            return false;
        zoneOfRow(row)->SetIntegervalue(GraphSettingsKeys::kZoneOpacity, *percent);
        m_controls.list->setCell(row, OpacityColumn, SeriesListOps::OpacityText(*percent));
        m_window.updateDisplay();
        ui::SaveEditorChange();
        return true;
    }
    default:
        return false;
    }
}

void GaugeZoneList::pickColour(int row, int column)
{
    const bool zoneColour = column == ColorColumn;
    const QString prompt = zoneColour ? QStringLiteral("Select color for Zone") : QStringLiteral("Select color for label text");
    const std::optional<QColor> chosen = ui::Prompts::Current().askColour(m_window.widget, prompt, Qt::black);
    if (!chosen)
        return;
    const CXML::Color colour = CXML::Color(chosen->rgb() & 0xFFFFFFu);
    zoneOfRow(row)->SetColorValue(zoneColour ? GraphSettingsKeys::kZoneColor : GraphSettingsKeys::kZoneLabelColor, colour);
    m_controls.list->invalidateCell(row, column);
    m_window.updateDisplay();
    ui::SaveEditorChange();
}

void GaugeZoneList::ZoneListbox_CellAction(int row, int column)
{
    if (column != OnTopColumn || (m_window.settingUp && m_window.settingUp->raised()))
        return;
    zoneOfRow(row)->SetBooleanValue(GraphSettingsKeys::kZoneOnTop, m_controls.list->cellCheck(row, OnTopColumn));
    m_window.updateDisplay();
    ui::SaveEditorChange();
}

// ---- text edits ----

GaugeZoneList::Bound GaugeZoneList::checkBound(const CXML& zone, int column, const QString& text) const
{
    bool number = false;
    double value = CDbl(text, QLocale::system(), &number);
    // A point decimal reads as a number whatever the user's locale.
    if (!number)
        value = CDbl(text, QLocale::c(), &number);
    if (!number)
        return {std::nullopt, QStringLiteral("\"%1\" is not a number.").arg(text)};
    if (column == StartColumn) {
        const double end = zone.GetDoubleValue(GraphSettingsKeys::kZoneEnd, 100);
        if (value > end)
            return {std::nullopt, QStringLiteral("A zone cannot start at %1, above its end at %2.").arg(Str(value), Str(end))};
    } else {
        const double start = zone.GetDoubleValue(GraphSettingsKeys::kZoneStart, 0);
        if (value < start)
            return {std::nullopt, QStringLiteral("A zone cannot end at %1, below its start at %2.").arg(Str(value), Str(start))};
    }
    return {value, QString()};
}

void GaugeZoneList::ZoneListbox_CellTextChange(int row, int column)
{
    const CXMLRef zone = zoneOfRow(row);
    const QString text = m_controls.list->cell(row, column);
    if (column == StartColumn || column == EndColumn) {
        const QString& key = column == StartColumn ? GraphSettingsKeys::kZoneStart : GraphSettingsKeys::kZoneEnd;
        if (!m_pending || m_pending->zone != zone || m_pending->column != column) {
            m_pending = PendingEdit{zone, column, std::nullopt};
            if (zone->ObjectExists(key))
                m_pending->before = zone->GetStringValue(key);
        }
        const Bound bound = checkBound(*zone, column, text);
        // A refused text stores nothing; the user hears of it when the edit
        // ends, not at every keystroke of a number being typed ("-", "1.").
        if (!bound.value)
            return;
        zone->SetDoubleValue(key, *bound.value);
    } else if (column == LabelColumn) {
        zone->SetStringValue(GraphSettingsKeys::kZoneLabel, text);
    }
    m_window.updateDisplay();
    ui::SaveEditorChange();
}

void GaugeZoneList::endBoundEdit(int row, int column)
{
    if (!m_pending)
        return;
    const PendingEdit edit = *m_pending;
    m_pending.reset();
    if (edit.column != column || zoneTag(m_controls.list->cellTag(row, 0)) != edit.zone)
        return;
    const QString text = m_controls.list->cell(row, column);
    const Bound bound = checkBound(*edit.zone, column, text);
    if (bound.value)
        return;
    // The refused edit changes nothing: the zone gets back what it held
    // before the edit (also when valid texts were stored on the way).
    const QString& key = column == StartColumn ? GraphSettingsKeys::kZoneStart : GraphSettingsKeys::kZoneEnd;
    if (edit.before)
        edit.zone->SetStringValue(key, *edit.before);
    else
        edit.zone->removeObject(key);
    m_controls.list->setCell(row, column, edit.zone->GetStringValue(key, column == StartColumn ? kShownStart
                                                                                                : kShownEnd));
    m_window.updateDisplay();
    ui::SaveEditorChange();
    // The kept bound named as a number, as the refusal names the others:
    // its cell shows the stored text, which is "." for 0.
    const QString kept = m_controls.list->cell(row, column);
    const std::optional<double> keptNumber = ReadNumber(kept);
    ui::Prompts::Current().showMessage(m_window.widget,
                                       bound.refusal + QStringLiteral(" The zone keeps its ")
                                           + (column == StartColumn ? QStringLiteral("start") : QStringLiteral("end"))
                                           + QStringLiteral(" of ") + (keptNumber ? Str(*keptNumber) : kept)
                                           + QLatin1Char('.'));
}

void GaugeZoneList::ZoneListbox_CellLostFocus(int row, int column)
{
    lastColumn() = column;
    SeriesListOps::CellEditEnded(*m_controls.list, row);
    endBoundEdit(row, column);
}

void GaugeZoneList::ZoneListbox_Change()
{
    if (m_controls.removeButton)
        m_controls.removeButton->setEnabled(m_controls.list->selectedCount() > 0);
}

bool GaugeZoneList::ZoneListbox_KeyDown(const QString& key)
{
    return SeriesListOps::ListKeyDown(*m_controls.list, key, int(lastColumn()), [this] { RemoveSelectedZones(); });
}

// ---- adding and removing ----

void GaugeZoneList::AddZoneButton_Action()
{
    ui::AppendPlainZone(*gauge().MyXML);
    m_window.updateDisplay();
    BuildZoneList();
}

void GaugeZoneList::RemoveZoneButton_Action()
{
    RemoveSelectedZones();
}

void GaugeZoneList::RemoveSelectedZones()
{
    ListBox& list = *m_controls.list;
    cGraph& graph = gauge();
    // The selection as it stands before the first removal: removing a row
    // may move the current row, and with it the selection.
    const std::vector<int> selected = list.selectedRows();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int row = *it;
        // A zone no longer in the document leaves the document as it is.
        if (const CXMLRef zone = zoneTag(list.cellTag(row, 0)))
            graph.MyXML->removeContainer(zone);
        list.removeRow(row);
    }
    m_window.updateDisplay();
    ui::SaveEditorChange();
}

void GaugeZoneList::AddSpecialButton_Open()
{
    m_specialMenu = QStringList{kAddFahrenheitZones, kAddCelsiusZones};
    // A menu button shows the rows itself when pressed.
    if (auto* button = dynamic_cast<ui::PopupMenuButton*>(m_controls.specialButton)) {
        button->deleteAllRows();
        for (const QString& text : m_specialMenu)
            button->addRow(text);
    }
}

void GaugeZoneList::AddSpecialButton_Pressed()
{
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(m_window.widget, m_specialMenu);
    if (chosen)
        AddSpecialButton_Action(*chosen);
}

void GaugeZoneList::AddSpecialButton_Action(int menuValue)
{
    if (menuValue == 0)
        AddFTempZones();
    else if (menuValue == 1)
        AddCTempZones();
}

void GaugeZoneList::AddFTempZones()
{
    ui::AppendTemperatureZones(*gauge().MyXML, ui::TemperatureScale::Fahrenheit);
    m_window.updateDisplay();
    BuildZoneList();
}

void GaugeZoneList::AddCTempZones()
{
    ui::AppendTemperatureZones(*gauge().MyXML, ui::TemperatureScale::Celsius);
    m_window.updateDisplay();
    BuildZoneList();
}
