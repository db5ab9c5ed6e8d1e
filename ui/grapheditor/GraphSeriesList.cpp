/*
 * Shows a graph's series as rows of a ListBox and writes the user's edits back to them.
 * BuildSelectedUnitDisplay fills the rows and m_selectedUnits from the graph, and
 * BuildAvailableUnitsList works out the "+" menu from m_selectedUnits, so it has to run after any
 * change to that list. List events arrive through hooks; a handler finds the row's series, changes
 * it, rewrites the cell and usually finishes in commonEnding, which refreshes the preview and
 * saves. Typed legend names and row drags go through timers instead, so that a burst of them costs
 * one update.
 */
#include "ui/grapheditor/GraphSeriesList.h"

#include "core/CXMLErrors.h"
#include "core/Preferences.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "store/cDatabase.h"
#include "ui/common/ListBox.h"

#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <array>

namespace {

using SeriesListOps::SeriesRef;

// The three texts can all differ: the axis plot entry "on/off" stores "OnOff" and shows "On/Off".
// A cell text should match its label table in all but letter case, or the cell would change its
// wording at the next rebuild.
struct Choice {
    const char* item;    // the menu's text
    const char* stored;  // the value written to the series
    const char* cell;    // the cell's text afterwards
};

// Point styles (column "Dots"): the menu's texts, the stored values, and the
// cell texts the menu writes ("None" and "Dots" read as the list shows them
// after a rebuild, the others keep the item's capital).
constexpr std::array<Choice, 6> kPointStyles{{
    {"None", "none", "none"},
    {"Dots", "dot", "dots"},
    {"Circle", "circle", "Circle"},
    {"Box", "box", "Box"},
    {"Square", "square", "Square"},
    {"Triangle", "triangle", "Triangle"},
}};

// The stored point styles and the cells a rebuild shows for them.
constexpr std::array<std::pair<const char*, const char*>, 6> kPointStyleLabels{{
    {"none", "none"}, {"dot", "dots"}, {"circle", "circle"},
    {"box", "box"}, {"square", "square"}, {"triangle", "triangle"},
}};

// Plot types of a series on an axis (any scale but the binary lanes).
constexpr std::array<Choice, 6> kAxisPlotTypes{{
    {"Smooth", "smooth", "Smooth"},
    {"Discreet", "discreet", "Discreet"},
    {"Smooth Filled", "SmoothFilled", "Smooth Filled"},
    {"Discreet Filled", "filled", "Discreet Filled"},
    {"on/off", "OnOff", "On/Off"},
    {"None", "none", "None"},
}};

// Plot types of a series in a binary lane; the cell shows the item's text.
constexpr std::array<Choice, 9> kLanePlotTypes{{
    {"Motion Report (ignores offs, use with dots)", "MotionNoLine", "Motion Report (ignores offs, use with dots)"},
    {"Motion Report with line (ignores offs, use with dots)", "MotionLine",
     "Motion Report with line (ignores offs, use with dots)"},
    {"Logic", "logic", "Logic"},
    {"Logic Filled", "logicFilled", "Logic Filled"},
    {"Logic Centered", "logicCentered", "Logic Centered"},
    {"Logic Motion", "MotionLogic", "Logic Motion"},
    {"Filled When ON", "binaryFilledWhenOn", "Filled When ON"},
    {"Filled Both ON and OFF", "binaryFilled", "Filled Both ON and OFF"},
    {"HVAC Status", "hvacPlot", "HVAC Status"},
}};

// The stored plot types and their cell texts, in the order a stored value
// is matched.
constexpr std::array<std::pair<const char*, const char*>, 15> kPlotTypeLabels{{
    {"smooth", "Smooth"},
    {"discreet", "Discreet"},
    {"filled", "Discreet Filled"},
    {"SmoothFilled", "Smooth Filled"},
    {"OnOff", "On/Off"},
    {"MotionNoLine", "Motion Report (ignores offs, use with dots)"},
    {"MotionLine", "Motion Report with line (ignores offs, use with dots)"},
    {"logic", "Logic"},
    {"logicFilled", "Logic Filled"},
    {"logicCentered", "Logic Centered"},
    {"MotionLogic", "Logic Motion"},
    {"binaryFilledWhenOn", "Filled When ON"},
    {"binaryFilled", "Filled Both ON and OFF"},
    {"hvacPlot", "HVAC Status"},
    {"none", "None"},
}};

// The scale menu offers these as "Binary 0" to "Binary 7".
constexpr int kLaneCount = 8;
// One scale index stands for every binary lane; which lane it is sits in the series' discrete
// index.
constexpr qint64 kLaneScale = 2;
// A click within this many pixels of the unit cell's right edge opens the
// unit menu (the choice mark sits there).
constexpr int kUnitMenuStrip = 15;

// Keeps the array's order, so the index a menu returns can be used directly on the array the items
// came from.
template <size_t N>
QStringList itemsOf(const std::array<Choice, N>& choices)
{
    QStringList items;
    for (const Choice& c : choices)
        items.append(QString::fromLatin1(c.item));
    return items;
}


}  // namespace

// Only wires the events and prepares the columns and the "+" menu; the rows appear when
// BuildSelectedUnitDisplay is called.
GraphSeriesList::GraphSeriesList(Window window, ListBox& list, QToolButton& addButton, QToolButton& removeButton,
                                 QTimer& saveReorderTimer)
    : m_window(std::move(window)), m_list(list), m_add(addButton), m_remove(removeButton),
      m_saveReorderTimer(saveReorderTimer)
{
    ListBox::Hooks& hooks = m_list.hooks;
    hooks.cellClick = [this](int row, int column, int x, int y) { return UnitListbox_CellClick(row, column, x, y); };
    hooks.cellTextChange = [this](int row, int column) { UnitListbox_CellTextChange(row, column); };
    // The list's end of an edit is the cell losing the focus.
    hooks.cellAction = [this](int row, int column) { UnitListbox_CellLostFocus(row, column); };
    // A toggled check box goes to UnitListbox_CellAction, whereas the hook named cellAction above
    // serves the lost focus; the two names do not pair up.
    hooks.cellCheckChange = [this](int row, int column) { UnitListbox_CellAction(row, column); };
    hooks.keyDown = [this](QKeyEvent& key) { return UnitListbox_KeyDown(key.text()); };
    hooks.selectionChange = [this] { UnitListbox_Change(); };
    hooks.rowsReordered = [this](int) { UnitListbox_DragReorderRows(); };
    hooks.cellBackgroundPaint = [this](QPainter& g, int row, int column, const QSize& cell) {
        return UnitListbox_CellBackgroundPaint(g, row, column, cell);
    };
    hooks.cellTextPaint = [this](QPainter& g, int row, int column, const QSize& cell, int, int) {
        return UnitListbox_CellTextPaint(g, row, column, cell);
    };
    // The "+" button answers to pressed, so its menu opens while the mouse button is still down;
    // "-" waits for a complete click. The window's widget is the context of these connections, so
    // Qt drops them when it is destroyed.
    QObject::connect(&m_add, &QToolButton::pressed, m_window.widget, [this] { AddUnitbutton_Pressed(); });
    QObject::connect(&m_remove, &QToolButton::clicked, m_window.widget, [this] { RemoveUnitButton_Action(); });
    QObject::connect(&m_saveReorderTimer, &QTimer::timeout, m_window.widget, [this] { SaveReorderTimer_Action(); });
    UnitListbox_Open();
    BuildAvailableUnitsList();
}

GraphSeriesList::~GraphSeriesList()
{
    // The hooks capture this object, and the list is only referenced here, so they must not stay
    // behind in it.
    m_list.hooks = ListBox::Hooks();
}

// ---- labels ----

QString GraphSeriesList::PointStyleLabel(const QString& pointType)
{
    // Letter case is ignored, so "DOT" also gives "dots". A value outside the table leaves the
    // cell empty.
    for (const auto& [stored, cell] : kPointStyleLabels)
        if (pointType.compare(QLatin1String(stored), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(cell);
    return {};
}

// Only scale 2 uses the discrete index: scale 2 with index 3 gives "Binary 3", the same text the
// scale menu writes. The 'g' format prints a whole double without decimals. Scale -1 has a label
// here but no entry in that menu, and any other index gives an empty cell.
QString GraphSeriesList::ScaleLabel(qint64 scaleIndex, double discreteIndex)
{
    switch (scaleIndex) {
    case -1:
        return QStringLiteral("onoff");
    case 0:
        return QStringLiteral("Primary");
    case 1:
        return QStringLiteral("Secondary");
    case kLaneScale:
        return QStringLiteral("Binary ") + QString::number(discreteIndex, 'g', 15);
    default:
        return {};
    }
}

QString GraphSeriesList::PlotTypeLabel(const QString& plotType)
{
    // Whole strings are compared, so "filled" finds "Discreet Filled" and does not catch
    // "SmoothFilled", which has its own entry.
    for (const auto& [stored, cell] : kPlotTypeLabels)
        if (plotType.compare(QLatin1String(stored), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(cell);
    return {};
}

// ---- building ----

void GraphSeriesList::UnitListbox_Open()
{
    static const char* const kHeadings[kColumnCount] = {"Unit",  "Name in Legend", "Color",   "Dots",
                                                        "Scale", "Plot",           "Opacity", "Mouseover"};
    // Columns are only ever added here; a list that already has enough keeps its number.
    if (m_list.columnCount() < kColumnCount)
        m_list.setColumns(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c)
        m_list.setHeading(c, QString::fromLatin1(kHeadings[c]));
    // The legend name is the one column typed into; the click handler serves the others with menus
    // or the colour chooser, apart from the mouse-over box.
    m_list.setColumnEditable(kLegend, true);
    m_list.setColumnCheckBox(kMouseover, true);
}

// The rows and m_selectedUnits are emptied before the graph is looked up, so a missing graph
// throws and leaves the list empty.
void GraphSeriesList::BuildSelectedUnitDisplay()
{
    m_selectedUnits.clear();
    m_list.deleteAllRows();
    cGraph& g = graph("BuildSelectedUnitDisplay");
    // A copy, because the loop yields to other threads after each row; a change to the graph's own
    // vector meanwhile cannot upset the iteration, and the copied references keep the series
    // alive.
    const std::vector<SeriesRef> series = g.MyQueries;
    for (const SeriesRef& s : series) {
        if (!s)
            throw NilObjectException("BuildSelectedUnitDisplay: an empty slot in the graph's series");
        QString unitText;
        if (s->MyUnit) {
            // Series without a unit add a row but no entry here, so the indices of m_selectedUnits
            // are not row numbers: with three series of which the second has no unit, row 2
            // belongs to entry 1.
            m_selectedUnits.push_back(s->MyUnit);
            unitText = s->MyUnit->name;
        } else {
            unitText = s->getUnitName();
        }
        const int row = m_list.addRow(unitText);
        // Ties the row to its series. The row number alone would not do, since after a drag the
        // rows differ from the graph's order until SaveReorder has run.
        SeriesListOps::BindRow(m_list, row, s);
        m_list.setCell(row, kLegend, s->GetDisplayName(false));
        m_list.setCell(row, kDots, PointStyleLabel(s->GetPointType()));
        m_list.setCell(row, kScale, ScaleLabel(s->GetScaleIndex(), s->getDiscreteIndex()));
        m_list.setCell(row, kPlot, PlotTypeLabel(s->GetPlotType()));
        m_list.setCell(row, kOpacity, SeriesListOps::OpacityText(s->getTransparency()));
        m_list.setCellCheck(row, kMouseover, s->getMouseData());
        YieldToNextThread();
    }
}

void GraphSeriesList::BuildAvailableUnitsList()
{
    // The names are kept until the next call, and the "+" button shows them as they stand.
    m_addMenu = SeriesListOps::AvailableUnitNames(m_selectedUnits);
}

// ---- helpers ----

cGraph& GraphSeriesList::graph(const char* operation) const
{
    // An unset callback and one that returns null count alike as no graph; the operation's name
    // goes into the message to tell the callers apart.
    cGraph* g = m_window.graph ? m_window.graph() : nullptr;
    if (!g)
        throw NilObjectException(std::string(operation) + ": the editor has no graph");
    return *g;
}

// For handlers that are about to change the series: they use the result without a null check.
// Painting calls SeriesOfRow instead and copes with a missing series.
SeriesRef GraphSeriesList::rowSeries(int row, const char* operation) const
{
    return SeriesListOps::RequireSeriesOfRow(m_list, row, graph(operation), operation);
}

// Call this after both the series and its cell are written, since the preview and the saved file
// are made from what the series holds by then.
void GraphSeriesList::commonEnding()
{
    m_window.updateDisplay();
    Globals::SavePreferences();
}

// ---- cell clicks ----

bool GraphSeriesList::UnitListbox_CellClick(int row, int column, int x, int)
{
    // Every click selects its row first, whatever follows.
    m_list.setListIndex(row);
    // True reports the click as handled. The mouse-over column falls to the default, and its
    // toggled box comes back through cellCheckChange.
    switch (column) {
    case kUnit: {
        // In a unit column 120 pixels wide, x = 105 leaves 15 and opens the menu, while x = 104
        // leaves 16 and is an ordinary click.
        if (m_list.columnWidth(kUnit) - x > kUnitMenuStrip)
            return false;
        // The reference returned by SeriesOfRow lives until the end of this statement, so the raw
        // pointer stays valid while the menu is open. A row without a series makes the call throw.
        PopupChangeUnitMenu(SeriesListOps::SeriesOfRow(m_list, row, graph("UnitListbox_CellClick")).get(), row);
        return false;
    }
    case kLegend:
        m_list.editCell(row, kLegend);
        return true;
    case kColor:
        return colourChooser(row);
    case kDots:
        return pointStyleMenu(row);
    case kScale:
        return scaleMenu(row);
    case kPlot:
        return plotTypeMenu(row);
    case kOpacity:
        return opacityMenu(row);
    default:
        return false;
    }
}

bool GraphSeriesList::colourChooser(int row)
{
    const SeriesRef series = rowSeries(row, "the colour chooser");
    // A cancelled chooser still counts as handled here.
    if (SeriesListOps::ChooseSeriesColour(m_window.widget, m_list, row, kColor, *series))
        commonEnding();
    return true;
}

bool GraphSeriesList::pointStyleMenu(int row)
{
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(m_window.widget, itemsOf(kPointStyles));
    if (!chosen)
        return false;
    // Looked up after the menu has closed, so the change goes to the series the row shows at that
    // moment, and a dismissed menu needs no series at all.
    const SeriesRef series = rowSeries(row, "the point style menu");
    const Choice& c = kPointStyles[size_t(*chosen)];
    // The second item, "Dots", has index 1 and so stores "dot" and shows "dots".
    series->SetPointType(QString::fromLatin1(c.stored));
    m_list.setCell(row, kDots, QString::fromLatin1(c.cell));
    commonEnding();
    return true;
}

// Items 0 and 1 are the axes and items 2 to 9 the lanes. "Binary 3" is item 5, stored as scale 2
// with discrete index 5 - 2 = 3.
bool GraphSeriesList::scaleMenu(int row)
{
    QStringList items{QStringLiteral("Primary"), QStringLiteral("Secondary")};
    for (int lane = 0; lane < kLaneCount; ++lane)
        items.append(QStringLiteral("Binary ") + QString::number(lane));
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(m_window.widget, items);
    if (chosen) {
        const SeriesRef series = rowSeries(row, "the scale menu");
        // Read before the scale is overwritten, because only a move between axis and lane resets
        // the plot type; a move from Primary to Secondary, or from one lane to another, keeps it.
        const qint64 oldScale = series->GetScaleIndex();
        if (*chosen < 2) {
            // Leaving the lanes for an axis: the lane plot types do not
            // draw on an axis.
            if (oldScale == kLaneScale) {
                series->SetPlotType(QStringLiteral("smooth"));
                m_list.setCell(row, kPlot, QStringLiteral("Smooth"));
            }
            // For the axes the item's index is the scale index itself, so the order of the first
            // two items must not change.
            series->SetScaleIndex(*chosen);
        } else {
            if (oldScale != kLaneScale) {
                // The axis plot types are not in the lane menu, so a series coming from an axis
                // gets a lane type to start with.
                series->SetPlotType(QStringLiteral("binaryFilled"));
                m_list.setCell(row, kPlot, QStringLiteral("Filled Both ON and OFF"));
            }
            series->SetScaleIndex(kLaneScale);
            series->SetDiscreteIndex(*chosen - 2);
        }
        m_list.setCell(row, kScale, items[*chosen]);
    }
    // A dismissed menu rebuilds and saves as well.
    commonEnding();
    return true;
}

bool GraphSeriesList::plotTypeMenu(int row)
{
    // The series first: its scale decides the menu.
    const SeriesRef series = rowSeries(row, "the plot type menu");
    const bool lane = series->GetScaleIndex() == kLaneScale;
    // The two arrays differ in length, hence the plain pointer. The items below must come from the
    // same array, because the chosen index is used on it unchecked.
    const Choice* choices = lane ? kLanePlotTypes.data() : kAxisPlotTypes.data();
    const QStringList items = lane ? itemsOf(kLanePlotTypes) : itemsOf(kAxisPlotTypes);
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(m_window.widget, items);
    if (!chosen)
        return false;
    const Choice& c = choices[*chosen];
    series->SetPlotType(QString::fromLatin1(c.stored));
    m_list.setCell(row, kPlot, QString::fromLatin1(c.cell));
    commonEnding();
    return true;
}

bool GraphSeriesList::opacityMenu(int row)
{
    const std::optional<int> percent = SeriesListOps::PopUpOpacity(m_window.widget);
    if (!percent)
        return false;
    const SeriesRef series = rowSeries(row, "the opacity menu");
    // The same number goes to the series and to the cell, just as a rebuild turns getTransparency
    // into this cell's text.
    series->setTransparency(*percent);
    m_list.setCell(row, kOpacity, SeriesListOps::OpacityText(*percent));
    commonEnding();
    return true;
}

// ---- legend name, mouse-over box, keys ----

void GraphSeriesList::UnitListbox_CellTextChange(int row, int column)
{
    // While the window fills its controls, cell changes are not the user's and must not be written
    // back. An unset callback counts as not filling.
    if (m_window.settingUp && m_window.settingUp())
        return;
    const SeriesRef series = rowSeries(row, "UnitListbox_CellTextChange");
    // Stores the text at every change, so the series already holds the new name when the timer
    // fires.
    series->SetDisplayName(m_list.cell(row, column));
    // The preview and the file follow when the timer fires: one rebuild
    // and one save for a burst of keystrokes.
    if (m_window.armTitleUpdateTimer)
        m_window.armTitleUpdateTimer();
}

void GraphSeriesList::UnitListbox_CellLostFocus(int row, int column)
{
    SeriesListOps::CellEditEnded(m_list, row);
    // UnitListbox_KeyDown hands this column to ListKeyDown, so it has to be recorded each time an
    // edit ends.
    m_lastEditedUnitColumn = column;
}

void GraphSeriesList::UnitListbox_CellAction(int row, int column)
{
    if (column != kMouseover)
        return;
    // Without this check, filling the boxes from the graph could write the values back and save
    // once per row.
    if (m_window.settingUp && m_window.settingUp())
        return;
    const SeriesRef series = rowSeries(row, "UnitListbox_CellAction");
    series->setMouseData(m_list.cellCheck(row, kMouseover));
    commonEnding();
}

bool GraphSeriesList::UnitListbox_KeyDown(const QString& key)
{
    // The removal is passed as a callback, so deleting by key takes the same path as the "-"
    // button.
    return SeriesListOps::ListKeyDown(m_list, key, m_lastEditedUnitColumn, [this] { RemoveSelectedUnits(); });
}

void GraphSeriesList::UnitListbox_Change()
{
    m_remove.setEnabled(m_list.selectedCount() > 0);
}

void GraphSeriesList::UnitListbox_DragReorderRows()
{
    // The list has moved the rows; the graph follows a moment later, once
    // for a burst of drops.
    m_saveReorderTimer.setSingleShot(true);
    // Starting a timer that is already running restarts its interval, so the wait counts from the
    // last drop.
    m_saveReorderTimer.start();
}

// ---- painting ----

bool GraphSeriesList::UnitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell)
{
    // Shading comes before the checks, so rows below the last series are striped too; they have no
    // series to ask for a colour.
    SeriesListOps::ShadeEvenRow(g, row, cell);
    if (column != kColor || row >= m_list.rowCount())
        return false;
    // Painting treats a missing graph or series as nothing to draw, where the editing handlers
    // would throw.
    const cGraph* edited = m_window.graph ? m_window.graph() : nullptr;
    const SeriesRef series = edited ? SeriesListOps::SeriesOfRow(m_list, row, *edited) : nullptr;
    if (!series || !series->MyXML)
        return false;
    // QColor made from a QRgb ignores the alpha part, so the swatch is opaque whatever opacity the
    // series has.
    SeriesListOps::DrawColourSwatch(g, cell, QColor(QRgb(series->GetColor())));
    return true;
}

bool GraphSeriesList::UnitListbox_CellTextPaint(QPainter& g, int, int column, const QSize& cell)
{
    // Marks the columns that open a menu. In the unit column the mark shows where a click has to
    // land, as only the strip at the right edge opens it. Only the mark is drawn here, and the
    // result is false for every column.
    switch (column) {
    case kUnit:
    case kDots:
    case kScale:
    case kPlot:
    case kOpacity:
        SeriesListOps::DrawChoiceMark(g, cell);
        break;
    default:
        break;
    }
    return false;
}

// ---- buttons and timer ----

void GraphSeriesList::AddUnitbutton_Pressed()
{
    // A copy, so the index that comes back still refers to the names that were shown even if
    // m_addMenu is rebuilt while the menu is open.
    const QStringList items = m_addMenu;
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(m_window.widget, items);
    if (chosen)
        AddUnitbutton_Action(items[*chosen]);
}

void GraphSeriesList::AddUnitbutton_Action(const QString& chosen)
{
    cGraph& g = graph("AddUnitbutton_Action");
    // A name that no longer names a unit adds nothing and leaves the list.
    if (!SeriesListOps::AddUnitByName(g, chosen))
        return;
    // The rows come first because this call also refills m_selectedUnits, from which the "+" menu
    // is worked out below.
    BuildSelectedUnitDisplay();
    m_window.updateDisplay();
    BuildAvailableUnitsList();
}

void GraphSeriesList::RemoveUnitButton_Action()
{
    RemoveSelectedUnits();
}

void GraphSeriesList::SaveReorderTimer_Action()
{
    SaveReorder();
}

// ---- series operations ----

void GraphSeriesList::PopupChangeUnitMenu(cSavedQuery* series, int row)
{
    if (!series)
        throw NilObjectException("PopupChangeUnitMenu: the row shows no series");
    // False means there is nothing to follow up, so neither the preview nor the preferences are
    // touched.
    if (!SeriesListOps::PopupChangeUnit(m_window.widget, m_list, row, *series))
        return;
    commonEnding();
}

void GraphSeriesList::RemoveSelectedUnits()
{
    // No rebuild of the rows follows, so this one call has to leave the list, the graph and
    // m_selectedUnits in agreement; the "+" menu is then worked out from the last of these.
    SeriesListOps::RemoveSelectedRows(m_list, graph("RemoveSelectedUnits"), m_selectedUnits);
    BuildAvailableUnitsList();
    m_window.updateDisplay();
    Globals::SavePreferences();
}

void GraphSeriesList::SaveReorder()
{
    // The rows' present order is the one that counts and is carried into the graph first, so that
    // both the saved file and the preview get the new order.
    SeriesListOps::ApplyRowOrder(m_list, graph("SaveReorder"));
    Globals::SavePreferences();
    m_window.updateDisplay();
}
