#include "ui/common/ZoneListOps.h"

#include "core/CXMLErrors.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "platform/Services.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"
#include "ui/common/SeriesListOps.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/common/ZoneTemplates.h"

#include <QAbstractButton>
#include <QToolButton>

#include <algorithm>

using namespace GraphSettingsKeys;

namespace {

// What a row shows for a key its zone does not hold.
const QString kShownStart = QStringLiteral("0");
const QString kShownEnd = QStringLiteral("100");
const QString kShownOpacity = QStringLiteral("100");
constexpr CXML::Color kDefaultLabelColour = 0x000000;

// The zone element a cell tag holds, or null.
CXMLRef zoneTag(const QVariant& tag)
{
    return tag.canConvert<CXMLRef>() ? tag.value<CXMLRef>() : nullptr;
}

// Settings colours are opaque 0x00RRGGBB.
QColor colourOf(CXML::Color colour)
{
    return QColor::fromRgb(QRgb(colour & 0xFFFFFFu));
}

// Whether `column` is the list's column `at` (-1: the list has none).
bool is(int column, int at)
{
    return at >= 0 && column == at;
}

}  // namespace

ZoneListOps::ZoneListOps(Layout layout, Window window, ListBox& list)
    : m_layout(std::move(layout)), m_window(std::move(window)), m_list(list)
{}

QString ZoneListOps::AdditionText(Addition addition)
{
    switch (addition) {
    case Addition::Mark:
        return QStringLiteral("add Mark");
    case Addition::FahrenheitSet:
        return QStringLiteral("add zones for F temperature");
    case Addition::CelsiusSet:
        return QStringLiteral("add zones for C temperature");
    case Addition::PlainZone:
        break;
    }
    // The plain zone has a button of its own, no menu row.
    return QString();
}

cGraph& ZoneListOps::graph() const
{
    cGraph* graph = m_window.graph ? m_window.graph() : nullptr;
    if (!graph || !graph->MyXML)
        throw NilObjectException("the zone list's editor has no graph");
    return *graph;
}

CXMLRef ZoneListOps::ZoneOfRow(int row) const
{
    CXMLRef zone = zoneTag(m_list.cellTag(row, 0));
    if (!zone)
        throw NilObjectException("zone list row " + std::to_string(row) + " holds no zone");
    return zone;
}

void ZoneListOps::changed()
{
    m_window.updateDisplay();
    // The zones are in the graph's settings, inside its model's preferences.
    ui::SaveEditorChange(graph().graphs().state);
}

// ---- rows ----

void ZoneListOps::Open()
{
    const Columns& c = m_layout.columns;
    if (m_list.columnCount() != m_layout.headings.size())
        m_list.setColumns(int(m_layout.headings.size()));
    for (int column = 0; column < m_layout.headings.size(); ++column)
        m_list.setHeading(column, m_layout.headings[column]);
    for (const int column : {c.start, c.end, c.label})
        if (column >= 0)
            m_list.setColumnEditable(column, true);
    if (c.onTop >= 0)
        m_list.setColumnCheckBox(c.onTop, true);
}

void ZoneListOps::Build()
{
    const Columns& c = m_layout.columns;
    m_list.deleteAllRows();
    const CXML& document = *graph().MyXML;
    const qint64 count = document.GetContainerCount(kZoneNode);
    for (qint64 n = 1; n <= count; ++n) {
        const CXMLRef zone = document.GetContainer(kZoneNode, n);
        if (!zone)
            throw NilObjectException("zone " + std::to_string(n) + " of the edited graph is missing");
        QStringList cells(std::max<qsizetype>(m_list.columnCount(), 1));
        const auto put = [&cells](int column, const QString& text) {
            if (column >= 0 && column < cells.size())
                cells[column] = text;
        };
        put(c.mark, zone->getBooleanValue(kZoneMark, false) ? QStringLiteral("M") : QStringLiteral(" "));
        put(c.start, zone->GetStringValue(kZoneStart, kShownStart));
        put(c.end, zone->GetStringValue(kZoneEnd, kShownEnd));
        put(c.colour, QStringLiteral("C"));
        put(c.opacity, zone->GetStringValue(kZoneOpacity, kShownOpacity) + QLatin1Char('%'));
        put(c.label, zone->GetStringValue(kZoneLabel, QString()));
        put(c.labelColour, QStringLiteral("C"));
        const int row = m_list.addRow(cells, {QVariant::fromValue(zone)});
        if (c.onTop >= 0)
            m_list.setCellCheck(row, c.onTop, zone->getBooleanValue(kZoneOnTop, false));
        YieldToNextThread();
    }
}

bool ZoneListOps::PaintBackground(QPainter& painter, int row, const QSize& cell)
{
    ui::ShadeEvenRow(painter, row, cell);
    return false;
}

bool ZoneListOps::PaintText(QPainter& painter, int row, int column, const QSize& cell)
{
    const Columns& c = m_layout.columns;
    if (is(column, c.colour) || is(column, c.labelColour)) {
        // Painting never throws: a row without its zone shows its text.
        const CXMLRef zone = zoneTag(m_list.cellTag(row, 0));
        if (!zone)
            return false;
        const CXML::Color colour = column == c.colour ? zone->GetColorValue(kZoneColor, ui::kPlainZoneColour)
                                                      : zone->GetColorValue(kZoneLabelColor, kDefaultLabelColour);
        ui::PaintSwatch(painter, cell, colourOf(colour));
        ui::PaintPopupMarker(painter, cell);
        // The swatch stands for the cell's text.
        return true;
    }
    if (is(column, c.opacity))
        ui::PaintPopupMarker(painter, cell);
    return false;
}

// ---- clicks and the check box ----

bool ZoneListOps::Click(int row, int column)
{
    const Columns& c = m_layout.columns;
    // Shift and Option clicks change the selection of several rows.
    if (m_window.keys->Down() & (Qt::ShiftModifier | Qt::AltModifier))
        return false;
    if (is(column, c.start) || is(column, c.end) || is(column, c.label)) {
        m_list.editCell(row, column);
        return false;
    }
    if (is(column, c.colour) || is(column, c.labelColour)) {
        // Handled, whether a colour was chosen or not.
        pickColour(row, column);
        return true;
    }
    if (is(column, c.opacity)) {
        const std::optional<int> percent = SeriesListOps::PopUpOpacity(*m_window.prompts, m_window.widget);
        if (!percent)
            return false;
        ZoneOfRow(row)->SetIntegervalue(kZoneOpacity, *percent);
        m_list.setCell(row, column, SeriesListOps::OpacityText(*percent));
        changed();
        return true;
    }
    return false;
}

void ZoneListOps::pickColour(int row, int column)
{
    const bool zoneColour = column == m_layout.columns.colour;
    const QString prompt =
        zoneColour ? QStringLiteral("Select color for Zone") : QStringLiteral("Select color for label text");
    // The chooser starts at black, not at the zone's colour.
    const std::optional<QColor> chosen = m_window.prompts->askColour(m_window.widget, prompt, Qt::black);
    if (!chosen)
        return;
    const CXML::Color colour = CXML::Color(chosen->rgb() & 0xFFFFFFu);
    ZoneOfRow(row)->SetColorValue(zoneColour ? kZoneColor : kZoneLabelColor, colour);
    m_list.invalidateCell(row, column);
    changed();
}

void ZoneListOps::CheckChanged(int row, int column)
{
    if (!is(column, m_layout.columns.onTop) || (m_window.settingUp && m_window.settingUp->raised()))
        return;
    ZoneOfRow(row)->SetBooleanValue(kZoneOnTop, m_list.cellCheck(row, column));
    changed();
}

// ---- text edits ----

bool ZoneListOps::isBound(int column) const
{
    return is(column, m_layout.columns.start) || is(column, m_layout.columns.end);
}

const QString& ZoneListOps::boundKey(int column) const
{
    return column == m_layout.columns.start ? kZoneStart : kZoneEnd;
}

const QString& ZoneListOps::shownBound(int column) const
{
    return column == m_layout.columns.start ? kShownStart : kShownEnd;
}

ZoneListOps::Bound ZoneListOps::checkBound(const CXML& zone, int column, const QString& text) const
{
    bool number = false;
    double value = CDbl(text, QLocale::system(), &number);
    // A point decimal reads as a number whatever the user's locale.
    if (!number)
        value = CDbl(text, QLocale::c(), &number);
    if (!number)
        return {std::nullopt, QStringLiteral("\"%1\" is not a number.").arg(text)};
    if (column == m_layout.columns.start) {
        const double end = zone.GetDoubleValue(kZoneEnd, 100);
        if (value > end)
            return {std::nullopt,
                    QStringLiteral("A zone cannot start at %1, above its end at %2.").arg(Str(value), Str(end))};
    } else {
        const double start = zone.GetDoubleValue(kZoneStart, 0);
        if (value < start)
            return {std::nullopt,
                    QStringLiteral("A zone cannot end at %1, below its start at %2.").arg(Str(value), Str(start))};
    }
    return {value, QString()};
}

void ZoneListOps::TextChanged(int row, int column)
{
    const CXMLRef zone = ZoneOfRow(row);
    const QString text = m_list.cell(row, column);
    if (isBound(column)) {
        if (!m_layout.checkBounds) {
            // The user's own number format; text that is no number stores 0.
            zone->SetDoubleValue(boundKey(column), CDbl(text));
        } else {
            const QString& key = boundKey(column);
            if (!m_pending || m_pending->zone != zone || m_pending->column != column) {
                m_pending = PendingEdit{zone, column, std::nullopt};
                if (zone->ObjectExists(key))
                    m_pending->before = zone->GetStringValue(key);
            }
            const Bound bound = checkBound(*zone, column, text);
            // A refused text stores nothing; the user hears of it when the
            // edit ends, not at every keystroke of a number being typed
            // ("-", "1.").
            if (!bound.value)
                return;
            zone->SetDoubleValue(key, *bound.value);
        }
    } else if (is(column, m_layout.columns.label)) {
        zone->SetStringValue(kZoneLabel, text);
    }
    changed();
}

void ZoneListOps::endBoundEdit(int row, int column)
{
    if (!m_pending)
        return;
    const PendingEdit edit = *m_pending;
    m_pending.reset();
    if (edit.column != column || zoneTag(m_list.cellTag(row, 0)) != edit.zone)
        return;
    const Bound bound = checkBound(*edit.zone, column, m_list.cell(row, column));
    if (bound.value)
        return;
    // The refused edit changes nothing: the zone gets back what it held
    // before the edit (also when valid texts were stored on the way).
    const QString& key = boundKey(column);
    if (edit.before)
        edit.zone->SetStringValue(key, *edit.before);
    else
        edit.zone->removeObject(key);
    m_list.setCell(row, column, edit.zone->GetStringValue(key, shownBound(column)));
    changed();
    // The kept bound named as a number, as the refusal names the others:
    // its cell shows the stored text, which is "." for 0.
    const QString kept = m_list.cell(row, column);
    const std::optional<double> keptNumber = ReadNumber(kept);
    const QString which = column == m_layout.columns.start ? QStringLiteral("start") : QStringLiteral("end");
    m_window.prompts->showMessage(m_window.widget, bound.refusal + QStringLiteral(" The zone keeps its ") + which +
                                                       QStringLiteral(" of ") + (keptNumber ? Str(*keptNumber) : kept) +
                                                       QLatin1Char('.'));
}

void ZoneListOps::EditEnded(int row, int column)
{
    lastColumn() = column;
    SeriesListOps::CellEditEnded(m_list, row);
    endBoundEdit(row, column);
}

bool ZoneListOps::KeyDown(const QString& key)
{
    return SeriesListOps::ListKeyDown(m_list, key, int(lastColumn()), [this] { RemoveSelected(); });
}

void ZoneListOps::SelectionChanged()
{
    if (m_window.removeButton)
        m_window.removeButton->setEnabled(m_list.selectedCount() > 0);
}

// ---- adding and removing ----

void ZoneListOps::RemoveSelected()
{
    CXML& document = *graph().MyXML;
    // The selection as it stands before the first removal, from the last
    // row up, so the rows still to visit keep their numbers.
    std::vector<int> selected = m_list.selectedRows();
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    for (const int row : selected) {
        // A zone no longer in the document leaves the document as it is.
        document.removeContainer(ZoneOfRow(row));
        m_list.removeRow(row);
        YieldToNextThread();
    }
    changed();
}

void ZoneListOps::Add(Addition addition)
{
    CXML& document = *graph().MyXML;
    // Appended after the zones already there, with no test for overlap: a
    // set chosen twice is there twice.
    switch (addition) {
    case Addition::PlainZone:
        ui::AppendPlainZone(document);
        break;
    case Addition::Mark:
        ui::AppendMark(document);
        break;
    case Addition::FahrenheitSet:
        ui::AppendTemperatureZones(document, ui::TemperatureScale::Fahrenheit);
        break;
    case Addition::CelsiusSet:
        ui::AppendTemperatureZones(document, ui::TemperatureScale::Celsius);
        break;
    }
    m_window.updateDisplay();
    Build();
}

QStringList ZoneListOps::SpecialMenu() const
{
    QStringList texts;
    for (const Addition addition : m_layout.specials)
        texts.append(AdditionText(addition));
    return texts;
}

void ZoneListOps::AddSpecial(int menuValue)
{
    if (menuValue >= 0 && size_t(menuValue) < m_layout.specials.size())
        Add(m_layout.specials[size_t(menuValue)]);
}

void ZoneListOps::FillSpecialButton(QToolButton* button) const
{
    // A menu button shows the rows itself when pressed.
    if (auto* menuButton = dynamic_cast<ui::PopupMenuButton*>(button)) {
        menuButton->deleteAllRows();
        for (const QString& text : SpecialMenu())
            menuButton->addRow(text);
    }
}

void ZoneListOps::PopUpSpecialMenu()
{
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(*m_window.prompts, m_window.widget, SpecialMenu());
    if (chosen)
        AddSpecial(*chosen);
}
