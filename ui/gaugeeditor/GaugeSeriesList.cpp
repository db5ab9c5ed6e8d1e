#include "ui/gaugeeditor/GaugeSeriesList.h"

#include "core/CXMLErrors.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/SavedQueryKeys.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "store/cDatabase.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QColor>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <optional>

using SeriesListOps::SeriesRef;

namespace {

// The pointer shapes by their stored number ("pointerType").
const std::array<const char*, 8> kPointerNames = {"Diamond", "Triangle", "Fancy Arrow",    "Arrow",
                                                  "Line",    "Pencil",   "Fancy Triangle", "Fancy Line"};

// The pointer menu, in its own order, with the number each entry stores.
struct PointerChoice {
    const char* item;
    qint64 pointerType;
};
const std::array<PointerChoice, 8> kPointerMenu = {{{"Diamond", 0},
                                                    {"Fancy Triangle", 6},
                                                    {"Triangle", 1},
                                                    {"Fancy Arrow", 2},
                                                    {"Arrow", 3},
                                                    {"Line", 4},
                                                    {"Fancy Line", 7},
                                                    {"Pencil", 5}}};

// The rightmost pixels of the "Unit Name" cell open the change-unit menu
// (the choice mark sits there).
constexpr int kUnitMenuStrip = 15;

// What the list shows for a pointer key the series does not hold; the
// renderers keep their own defaults for it.
double shownDefault(int column)
{
    return column == GaugeSeriesList::kStart ? SavedQueryKeys::kEditorStartOffset
           : column == GaugeSeriesList::kEnd ? SavedQueryKeys::kEditorEndOffset
                                             : SavedQueryKeys::kDefaultWidthRatio;
}

}  // namespace

GaugeSeriesList::GaugeSeriesList(Window window, ListBox& list, QToolButton& addButton, QToolButton& removeButton,
                                 QTimer& saveReorderTimer, PointerControls pointer)
    : m_window(std::move(window)), m_list(list), m_add(addButton), m_remove(removeButton),
      m_saveReorderTimer(saveReorderTimer), m_pointer(pointer)
{
    ListBox::Hooks& hooks = m_list.hooks;
    hooks.cellClick = [this](int row, int column, int x, int y) { return unitListbox_CellClick(row, column, x, y); };
    hooks.cellTextChange = [this](int row, int column) { unitListbox_CellTextChange(row, column); };
    // The list's end of an edit is the cell losing the focus.
    hooks.cellAction = [this](int row, int column) { unitListbox_CellLostFocus(row, column); };
    hooks.cellCheckChange = [this](int row, int column) { unitListbox_CellAction(row, column); };
    hooks.keyDown = [this](QKeyEvent& key) { return unitListbox_KeyDown(key.text()); };
    hooks.selectionChange = [this] { unitListbox_Change(); };
    hooks.rowsReordered = [this](int) { unitListbox_DragReorderRows(); };
    hooks.cellBackgroundPaint = [this](QPainter& g, int row, int column, const QSize& cell) {
        return unitListbox_CellBackgroundPaint(g, row, column, cell);
    };
    hooks.cellTextPaint = [this](QPainter& g, int row, int column, const QSize& cell, int, int) {
        return unitListbox_CellTextPaint(g, row, column, cell);
    };
    unitListbox_Open();
    BuildAvailableUnitsList();
}

GaugeSeriesList::~GaugeSeriesList()
{
    m_list.hooks = ListBox::Hooks();
}

// ---- texts ----

QString GaugeSeriesList::PointerLabel(qint64 pointerType)
{
    if (pointerType < 0 || pointerType >= qint64(kPointerNames.size()))
        pointerType = SavedQueryKeys::kDefaultPointerType;
    return QString::fromLatin1(kPointerNames[size_t(pointerType)]);
}

double GaugeSeriesList::CellNumber(const QString& text)
{
    // The user's own decimal separator first, then a point; a text that is
    // no number reads as the number it begins with (0 for none).
    bool number = false;
    const double value = CDbl(text, QLocale::system(), &number);
    return number ? value : Val(text);
}

QString GaugeSeriesList::PointerKey(int column)
{
    switch (column) {
    case kStart:
        return SavedQueryKeys::kStartOffset;
    case kEnd:
        return SavedQueryKeys::kEndOffset;
    case kWidth:
        return SavedQueryKeys::kWidthRatio;
    default:
        return {};
    }
}

// ---- building ----

void GaugeSeriesList::unitListbox_Open()
{
    static const char* const kHeadings[kColumnCount] = {"Unit Name", "Display Name", "Pointer", "Opacity", "Color",
                                                        "Outline",   "Start",        "End",     "Width"};
    if (m_list.columnCount() < kColumnCount)
        m_list.setColumns(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c)
        m_list.setHeading(c, QString::fromLatin1(kHeadings[c]));
    m_list.setColumnEditable(kDisplayName, true);
    m_list.setColumnCheckBox(kOutline, true);
    m_list.setColumnEditable(kStart, true);
    m_list.setColumnEditable(kEnd, true);
    m_list.setColumnEditable(kWidth, true);
}

void GaugeSeriesList::buildSelectedUnitDisplay()
{
    units().clear();
    m_list.deleteAllRows();
    cGraph& g = gauge("buildSelectedUnitDisplay");
    const std::vector<SeriesRef> series = g.MyQueries;
    for (const SeriesRef& s : series) {
        if (!s || !s->MyXML)
            throw NilObjectException("buildSelectedUnitDisplay: a series of the gauge has no settings element");
        const SeriesListOps::ShownUnit shown = SeriesListOps::ShownUnitOf(*s, QStringLiteral("unit not found"));
        if (shown.unit)
            units().push_back(shown.unit);
        const int row = m_list.addRow(shown.text);
        SeriesListOps::BindRow(m_list, row, s);
        m_list.setCell(row, kDisplayName, s->GetDisplayName(false));
        m_list.setCell(row, kPointer, PointerLabel(s->getPointer()));
        m_list.setCell(row, kOpacity, SeriesListOps::OpacityText(s->getTransparency()));
        m_list.setCellCheck(row, kOutline, s->getDrawOutline());
        m_list.setCell(row, kColor, QStringLiteral("C"));
        for (const int column : {int(kStart), int(kEnd), int(kWidth)})
            m_list.setCell(row, column, Str(s->MyXML->GetDoubleValue(PointerKey(column), shownDefault(column))));
        YieldToNextThread();
    }
    m_list.setListIndex(-1);
}

void GaugeSeriesList::BuildAvailableUnitsList()
{
    IndexSupport* catalogue = m_window.catalogue;
    if (!catalogue)
        if (cGraph* g = m_window.gauge ? m_window.gauge() : nullptr)
            catalogue = g->graphs().catalogue;
    m_addMenu = catalogue ? SeriesListOps::AvailableUnitNames(*catalogue, units()) : QStringList();
    // A menu button shows the rows itself when pressed.
    if (auto* button = dynamic_cast<ui::PopupMenuButton*>(&m_add)) {
        button->deleteAllRows();
        for (const QString& name : m_addMenu)
            button->addRow(name);
    }
}

// ---- helpers ----

cGraph& GaugeSeriesList::gauge(const char* operation) const
{
    cGraph* g = m_window.gauge ? m_window.gauge() : nullptr;
    if (!g)
        throw NilObjectException(std::string(operation) + ": the editor has no gauge");
    return *g;
}

SeriesRef GaugeSeriesList::rowSeries(int row, const char* operation) const
{
    return SeriesListOps::RequireSeriesOfRow(m_list, row, gauge(operation), operation);
}

void GaugeSeriesList::commonEnding()
{
    m_window.updateDisplay();
    ui::SaveEditorChange(gauge("commonEnding").graphs().state);
}

// ---- cell clicks and the outline box ----

bool GaugeSeriesList::unitListbox_CellClick(int row, int column, int x, int)
{
    // Every click selects its row first, whatever follows.
    m_list.setListIndex(row);
    switch (column) {
    case kUnit:
        if (m_list.columnWidth(kUnit) - x <= kUnitMenuStrip)
            PopupChangeUnitMenu(SeriesListOps::SeriesOfRow(m_list, row, gauge("unitListbox_CellClick")).get(), row);
        return true;
    case kDisplayName:
    case kStart:
    case kEnd:
    case kWidth:
        // The press still goes on to the list, so that the row can be
        // dragged from here; the list leaves the open editor alone.
        m_list.editCell(row, column);
        return false;
    case kPointer:
        return pointerMenu(row);
    case kOpacity:
        return opacityMenu(row);
    case kColor:
        return colourChooser(row);
    default:
        // The "Outline" box is the list's to toggle (unitListbox_CellAction).
        return false;
    }
}

bool GaugeSeriesList::pointerMenu(int row)
{
    QStringList items;
    for (const PointerChoice& c : kPointerMenu)
        items.append(QString::fromLatin1(c.item));
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(*m_window.prompts, m_window.widget, items);
    if (!chosen)
        return false;
    const SeriesRef series = rowSeries(row, "the pointer menu");
    series->setPointer(kPointerMenu[size_t(*chosen)].pointerType);
    m_list.setCell(row, kPointer, items[*chosen]);
    commonEnding();
    return true;
}

bool GaugeSeriesList::opacityMenu(int row)
{
    const std::optional<int> percent = SeriesListOps::PopUpOpacity(*m_window.prompts, m_window.widget);
    if (!percent)
        return false;
    const SeriesRef series = rowSeries(row, "the opacity menu");
    series->setTransparency(*percent);
    m_list.setCell(row, kOpacity, SeriesListOps::OpacityText(*percent));
    commonEnding();
    return true;
}

bool GaugeSeriesList::colourChooser(int row)
{
    const SeriesRef series = rowSeries(row, "the colour chooser");
    if (!SeriesListOps::ChooseSeriesColour(*m_window.prompts, m_window.widget, m_list, row, kColor, *series))
        return false;
    commonEnding();
    return true;
}

void GaugeSeriesList::unitListbox_CellAction(int row, int column)
{
    if (column != kOutline)
        return;
    const SeriesRef series = rowSeries(row, "unitListbox_CellAction");
    series->setDrawOutline(m_list.cellCheck(row, kOutline));
    commonEnding();
}

// ---- selection and text edits ----

void GaugeSeriesList::loadSlider(cDoubleSlider* slider, double minimum, double maximum, int column)
{
    if (!slider)
        return;
    slider->setEnabled(true);
    slider->setDoubleMinimum(minimum);
    slider->setDoubleMaximum(maximum);
    // The selected row is read afresh for each slider.
    slider->setDoubleValue(CellNumber(m_list.cell(m_list.listIndex(), column)));
}

void GaugeSeriesList::unitListbox_Change()
{
    const bool selected = m_list.selectedCount() > 0;
    if (!selected) {
        for (QWidget* control : {static_cast<QWidget*>(m_pointer.start), static_cast<QWidget*>(m_pointer.end),
                                 static_cast<QWidget*>(m_pointer.width), m_pointer.resetLink})
            if (control)
                control->setEnabled(false);
        m_remove.setEnabled(false);
        return;
    }
    m_remove.setEnabled(true);
    // Loading the sliders from the row is no edit: their change handlers
    // must store nothing. Otherwise a plain click would write the shown
    // defaults into a series that has no pointer keys, and put a value off
    // the grid or beyond a slider's range (a width typed as 6) back as the
    // slider reads it (4). The series keeps its values until the user moves
    // a slider or resets.
    {
        std::optional<ui::SettingUpGuard> loading;
        if (m_window.settingUp)
            loading.emplace(*m_window.settingUp);
        loadSlider(m_pointer.start, -2, 2, kStart);
        loadSlider(m_pointer.end, -2, 2, kEnd);
        loadSlider(m_pointer.width, 0, 4, kWidth);
    }
    if (m_pointer.resetLink)
        m_pointer.resetLink->setEnabled(true);
}

void GaugeSeriesList::unitListbox_CellTextChange(int row, int column)
{
    if (m_window.settingUp && m_window.settingUp->raised())
        return;
    if (column != kDisplayName && PointerKey(column).isEmpty())
        return;
    const SeriesRef series = rowSeries(row, "unitListbox_CellTextChange");
    const QString text = m_list.cell(row, column);
    if (column == kDisplayName)
        series->SetDisplayName(text);
    else
        series->MyXML->SetDoubleValue(PointerKey(column), CellNumber(text));
    // Each keystroke redraws; the preferences follow with the next save.
    m_window.updateDisplay();
}

void GaugeSeriesList::unitListbox_CellLostFocus(int row, int column)
{
    SeriesListOps::CellEditEnded(m_list, row);
    lastColumn() = column;
}

bool GaugeSeriesList::unitListbox_KeyDown(const QString& key)
{
    return SeriesListOps::ListKeyDown(m_list, key, int(lastColumn()), [this] { removeSelectedUnits(); });
}

void GaugeSeriesList::unitListbox_DragReorderRows()
{
    // The list has moved the rows; the gauge follows 100 ms later, once for
    // a burst of drops.
    m_saveReorderTimer.setSingleShot(true);
    m_saveReorderTimer.start();
}

// ---- painting ----

bool GaugeSeriesList::unitListbox_CellBackgroundPaint(QPainter& g, int row, int, const QSize& cell)
{
    ui::ShadeEvenRow(g, row, cell);
    return false;
}

bool GaugeSeriesList::unitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell)
{
    switch (column) {
    case kUnit:
    case kPointer:
        ui::PaintPopupMarker(g, cell);
        return false;
    case kColor: {
        const cGraph* edited = m_window.gauge ? m_window.gauge() : nullptr;
        const SeriesRef series = edited ? SeriesListOps::SeriesOfRow(m_list, row, *edited) : nullptr;
        if (!series || !series->MyXML)
            return false;
        ui::PaintSwatch(g, cell, QColor(QRgb(series->GetColor())));
        ui::PaintPopupMarker(g, cell);
        return true;
    }
    default:
        return false;
    }
}

// ---- buttons and timer ----

void GaugeSeriesList::AddUnitbutton_Pressed()
{
    const QStringList items = m_addMenu;
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(*m_window.prompts, m_window.widget, items);
    if (chosen)
        AddUnitbutton_Action(items[*chosen]);
}

void GaugeSeriesList::AddUnitbutton_Action(const QString& chosen)
{
    cGraph& g = gauge("AddUnitbutton_Action");
    // A unit already shown, or a name that no longer names a unit, adds
    // nothing; the list, the preview and the menu are made again all the
    // same, so a stale menu catches up.
    SeriesListOps::AddUnitByName(g, chosen);
    {
        std::optional<ui::SettingUpGuard> guard;
        if (m_window.settingUp)
            guard.emplace(*m_window.settingUp);
        buildSelectedUnitDisplay();
    }
    m_window.updateDisplay();
    BuildAvailableUnitsList();
}

void GaugeSeriesList::RemoveUnitButton_Action()
{
    removeSelectedUnits();
}

void GaugeSeriesList::SaveReorderTimer_Action()
{
    SaveReorder();
}

// ---- series operations ----

void GaugeSeriesList::PopupChangeUnitMenu(cSavedQuery* series, int row)
{
    if (!series)
        throw NilObjectException("PopupChangeUnitMenu: the row shows no series");
    if (!SeriesListOps::PopupChangeUnit(SeriesListOps::CatalogueOf(gauge("PopupChangeUnitMenu")), *m_window.prompts,
                                        m_window.widget, m_list, row, *series))
        return;
    commonEnding();
}

void GaugeSeriesList::removeSelectedUnits()
{
    cGraph& edited = gauge("removeSelectedUnits");
    SeriesListOps::RemoveSelectedRows(m_list, edited, units());
    BuildAvailableUnitsList();
    m_window.updateDisplay();
    ui::SaveEditorChange(edited.graphs().state);
}

void GaugeSeriesList::SaveReorder()
{
    cGraph& edited = gauge("SaveReorder");
    SeriesListOps::ApplyRowOrder(m_list, edited);
    ui::SaveEditorChange(edited.graphs().state);
    m_window.updateDisplay();
}
