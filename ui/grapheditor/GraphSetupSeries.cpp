// The series list ("Units" page) and its buttons: one row per series of
// the edited graph, each cell a setting of its series, edited in place
// through menus, the colour chooser and the legend-name editor. Each row is
// bound to its own series (SeriesListOps), so a graph that shows one unit
// twice edits, removes and reorders each series by itself. The operations
// the gauge editor's list shares live in SeriesListOps.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/CXMLErrors.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/SeriesListOps.h"

#include <QColor>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include <array>

namespace {

using SeriesListOps::SeriesRef;

// Column numbers of UnitListbox.
enum Column { kUnit = 0, kLegend, kColor, kDots, kScale, kPlot, kOpacity, kMouseover, kColumnCount };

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
    {"none", "none"},
    {"dot", "dots"},
    {"circle", "circle"},
    {"box", "box"},
    {"square", "square"},
    {"triangle", "triangle"},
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

constexpr int kLaneCount = 8;
constexpr qint64 kLaneScale = 2;
// A click within this many pixels of the unit cell's right edge opens the
// unit menu (the choice mark sits there).
constexpr int kSeriesUnitMenuStrip = 15;

template <size_t N>
QStringList itemsOf(const std::array<Choice, N>& choices)
{
    QStringList items;
    for (const Choice& c : choices)
        items.append(QString::fromLatin1(c.item));
    return items;
}

// The cell texts of the stored settings.
QString pointStyleLabel(const QString& pointType)
{
    for (const auto& [stored, cell] : kPointStyleLabels)
        if (pointType.compare(QLatin1String(stored), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(cell);
    return {};
}

QString scaleLabel(qint64 scaleIndex, double discreteIndex)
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

QString plotTypeLabel(const QString& plotType)
{
    for (const auto& [stored, cell] : kPlotTypeLabels)
        if (plotType.compare(QLatin1String(stored), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(cell);
    return {};
}

cGraph& editedGraph(const GraphSetupWindow& window, const char* operation)
{
    cGraph* graph = window.MyGraph().get();
    if (!graph)
        throw NilObjectException(std::string(operation) + ": the editor has no graph");
    return *graph;
}

SeriesRef rowSeries(const GraphSetupWindow& window, int row, const char* operation)
{
    return SeriesListOps::RequireSeriesOfRow(*window.UnitListbox(), row, editedGraph(window, operation), operation);
}

// How every applied change ends: the preview, then the file.
void commonEnding(GraphSetupWindow& window)
{
    window.UpdateDisplay();
    ui::SaveEditorChange(window.EditedGraph().graphs().state);
}

bool colourChooser(GraphSetupWindow& window, int row)
{
    const SeriesRef series = rowSeries(window, row, "the colour chooser");
    // A cancelled chooser still counts as handled here.
    if (SeriesListOps::ChooseSeriesColour(window.prompts(), &window, *window.UnitListbox(), row, kColor, *series))
        commonEnding(window);
    return true;
}

bool pointStyleMenu(GraphSetupWindow& window, int row)
{
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(window.prompts(), &window, itemsOf(kPointStyles));
    if (!chosen)
        return false;
    // The series after the menu: a dismissed menu looks nothing up.
    const SeriesRef series = rowSeries(window, row, "the point style menu");
    const Choice& c = kPointStyles[size_t(*chosen)];
    series->SetPointType(QString::fromLatin1(c.stored));
    window.UnitListbox()->setCell(row, kDots, QString::fromLatin1(c.cell));
    commonEnding(window);
    return true;
}

bool scaleMenu(GraphSetupWindow& window, int row)
{
    QStringList items{QStringLiteral("Primary"), QStringLiteral("Secondary")};
    for (int lane = 0; lane < kLaneCount; ++lane)
        items.append(QStringLiteral("Binary ") + QString::number(lane));
    const std::optional<int> chosen = SeriesListOps::PopUpChoice(window.prompts(), &window, items);
    if (chosen) {
        ListBox& list = *window.UnitListbox();
        const SeriesRef series = rowSeries(window, row, "the scale menu");
        const qint64 oldScale = series->GetScaleIndex();
        if (*chosen < 2) {
            // From a lane onto an axis: the lane plot types draw no line.
            if (oldScale == kLaneScale) {
                series->SetPlotType(QStringLiteral("smooth"));
                list.setCell(row, kPlot, QStringLiteral("Smooth"));
            }
            series->SetScaleIndex(*chosen);
        } else {
            if (oldScale != kLaneScale) {
                series->SetPlotType(QStringLiteral("binaryFilled"));
                list.setCell(row, kPlot, QStringLiteral("Filled Both ON and OFF"));
            }
            series->SetScaleIndex(kLaneScale);
            series->SetDiscreteIndex(*chosen - 2);
        }
        list.setCell(row, kScale, items[*chosen]);
    }
    // A dismissed menu rebuilds and saves as well.
    commonEnding(window);
    return true;
}

bool plotTypeMenu(GraphSetupWindow& window, int row)
{
    // The series first: its scale decides the menu.
    const SeriesRef series = rowSeries(window, row, "the plot type menu");
    const bool lane = series->GetScaleIndex() == kLaneScale;
    const Choice* choices = lane ? kLanePlotTypes.data() : kAxisPlotTypes.data();
    const std::optional<int> chosen =
        SeriesListOps::PopUpChoice(window.prompts(), &window, lane ? itemsOf(kLanePlotTypes) : itemsOf(kAxisPlotTypes));
    if (!chosen)
        return false;
    const Choice& c = choices[*chosen];
    series->SetPlotType(QString::fromLatin1(c.stored));
    window.UnitListbox()->setCell(row, kPlot, QString::fromLatin1(c.cell));
    commonEnding(window);
    return true;
}

bool opacityMenu(GraphSetupWindow& window, int row)
{
    const std::optional<int> percent = SeriesListOps::PopUpOpacity(window.prompts(), &window);
    if (!percent)
        return false;
    const SeriesRef series = rowSeries(window, row, "the opacity menu");
    series->setTransparency(*percent);
    window.UnitListbox()->setCell(row, kOpacity, SeriesListOps::OpacityText(*percent));
    commonEnding(window);
    return true;
}

}  // namespace

// ---- building ----

void GraphSetupWindow::UnitListbox_Open()
{
    static const char* const kHeadings[kColumnCount] = {"Unit",  "Name in Legend", "Color",   "Dots",
                                                        "Scale", "Plot",           "Opacity", "Mouseover"};
    ListBox* list = UnitListbox();
    for (int c = 0; c < kColumnCount; ++c)
        list->setHeading(c, QString::fromLatin1(kHeadings[c]));
    list->setColumnEditable(kLegend, true);
    list->setColumnCheckBox(kMouseover, true);
}

void GraphSetupWindow::BuildSelectedUnitDisplay(cGraph&)
{
    // The rows come from the edited graph; callers pass it.
    SelectedUnits.clear();
    ListBox& list = *UnitListbox();
    list.deleteAllRows();
    const std::vector<SeriesRef> series = editedGraph(*this, "BuildSelectedUnitDisplay").MyQueries;
    for (const SeriesRef& s : series) {
        if (!s)
            throw NilObjectException("BuildSelectedUnitDisplay: an empty slot in the graph's series");
        const SeriesListOps::ShownUnit shown = SeriesListOps::ShownUnitOf(*s, s->getUnitName());
        if (shown.unit)
            SelectedUnits.push_back(shown.unit);
        const int row = list.addRow(shown.text);
        SeriesListOps::BindRow(list, row, s);
        list.setCell(row, kLegend, s->GetDisplayName(false));
        list.setCell(row, kDots, pointStyleLabel(s->GetPointType()));
        list.setCell(row, kScale, scaleLabel(s->GetScaleIndex(), s->getDiscreteIndex()));
        list.setCell(row, kPlot, plotTypeLabel(s->GetPlotType()));
        list.setCell(row, kOpacity, SeriesListOps::OpacityText(s->getTransparency()));
        list.setCellCheck(row, kMouseover, s->getMouseData());
        YieldToNextThread();
    }
}

void GraphSetupWindow::BuildAvailableUnitsList()
{
    ui::PopupMenuButton* add = AddUnitbutton();
    add->deleteAllRows();
    // A window made before the catalogue is loaded offers nothing yet.
    IndexSupport* catalogue = m_graphs ? m_graphs->catalogue : nullptr;
    if (!catalogue || !catalogue->gUnitIndexByID)
        return;
    for (const QString& name : SeriesListOps::AvailableUnitNames(*catalogue, SelectedUnits))
        add->addRow(name);
}

// ---- cell clicks ----

bool GraphSetupWindow::UnitListbox_CellClick(int row, int column, int x, int)
{
    ListBox& list = *UnitListbox();
    // Every click selects its row first, whatever follows.
    list.setListIndex(row);
    switch (column) {
    case kUnit:
        if (list.columnWidth(kUnit) - x > kSeriesUnitMenuStrip)
            return false;
        PopupChangeUnitMenu(SeriesListOps::SeriesOfRow(list, row, editedGraph(*this, "UnitListbox_CellClick")), row);
        return false;
    case kLegend:
        list.editCell(row, kLegend);
        return true;
    case kColor:
        return colourChooser(*this, row);
    case kDots:
        return pointStyleMenu(*this, row);
    case kScale:
        return scaleMenu(*this, row);
    case kPlot:
        return plotTypeMenu(*this, row);
    case kOpacity:
        return opacityMenu(*this, row);
    default:
        return false;
    }
}

// ---- legend name, mouse-over box, keys ----

void GraphSetupWindow::UnitListbox_CellTextChange(int row, int column)
{
    if (SettingUP())
        return;
    const SeriesRef series = rowSeries(*this, row, "UnitListbox_CellTextChange");
    series->SetDisplayName(UnitListbox()->cell(row, column));
    // The preview and the file follow when the timer fires: one rebuild
    // and one save for a burst of keystrokes.
    TitleUpdateTimer()->arm();
}

void GraphSetupWindow::UnitListbox_CellLostFocus(int row, int column)
{
    SeriesListOps::CellEditEnded(*UnitListbox(), row);
    lastEditedUnitColumn = column;
}

void GraphSetupWindow::UnitListbox_CellAction(int row, int column)
{
    if (column != kMouseover || SettingUP())
        return;
    const SeriesRef series = rowSeries(*this, row, "UnitListbox_CellAction");
    series->setMouseData(UnitListbox()->cellCheck(row, kMouseover));
    commonEnding(*this);
}

bool GraphSetupWindow::UnitListbox_KeyDown(QKeyEvent& key)
{
    return SeriesListOps::ListKeyDown(*UnitListbox(), key.text(), int(lastEditedUnitColumn),
                                      [this] { RemoveSelectedUnits(); });
}

void GraphSetupWindow::UnitListbox_Change()
{
    RemoveUnitButton()->setEnabled(UnitListbox()->selectedCount() > 0);
}

void GraphSetupWindow::UnitListbox_DragReorderRows()
{
    // The list has moved the rows; the graph follows a moment later, once
    // for a burst of drops.
    SaveReorderTimer()->arm();
}

// ---- painting ----

bool GraphSetupWindow::UnitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell)
{
    ui::ShadeEvenRow(g, row, cell);
    const ListBox& list = *UnitListbox();
    if (column != kColor || row >= list.rowCount() || !m_graph)
        return false;
    const SeriesRef series = SeriesListOps::SeriesOfRow(list, row, *m_graph);
    if (!series || !series->MyXML)
        return false;
    // The swatch takes the cell over, highlight included: a selected row
    // keeps its highlight behind the swatch.
    if (list.isSelected(row))
        g.fillRect(QRect(QPoint(0, 0), cell), list.palette().highlight());
    ui::PaintSwatch(g, cell, QColor(QRgb(series->GetColor())));
    ui::PaintPopupMarker(g, cell);
    return true;
}

bool GraphSetupWindow::UnitListbox_CellTextPaint(QPainter& g, int, int column, const QSize& cell, int, int)
{
    switch (column) {
    case kUnit:
    case kDots:
    case kScale:
    case kPlot:
    case kOpacity:
        ui::PaintPopupMarker(g, cell);
        break;
    default:
        break;
    }
    return false;
}

// ---- buttons and timer ----

void GraphSetupWindow::AddUnitbutton_Open()
{
    BuildAvailableUnitsList();
}

void GraphSetupWindow::AddUnitbutton_Action()
{
    cGraph& graph = editedGraph(*this, "AddUnitbutton_Action");
    // A name that no longer names a unit adds nothing and leaves the list.
    if (!SeriesListOps::AddUnitByName(graph, AddUnitbutton()->menuText()))
        return;
    BuildSelectedUnitDisplay(graph);
    UpdateDisplay();
    BuildAvailableUnitsList();
}

void GraphSetupWindow::RemoveUnitButton_Action()
{
    RemoveSelectedUnits();
}

void GraphSetupWindow::SaveReorderTimer_Action()
{
    SaveReorder();
}

// ---- series operations ----

void GraphSetupWindow::PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>& query, int row)
{
    if (!query)
        throw NilObjectException("PopupChangeUnitMenu: the row shows no series");
    if (!SeriesListOps::PopupChangeUnit(SeriesListOps::CatalogueOf(editedGraph(*this, "PopupChangeUnitMenu")),
                                        prompts(), this, *UnitListbox(), row, *query))
        return;
    commonEnding(*this);
}

void GraphSetupWindow::RemoveSelectedUnits()
{
    SeriesListOps::RemoveSelectedRows(*UnitListbox(), editedGraph(*this, "RemoveSelectedUnits"), SelectedUnits);
    BuildAvailableUnitsList();
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}

void GraphSetupWindow::SaveReorder()
{
    SeriesListOps::ApplyRowOrder(*UnitListbox(), editedGraph(*this, "SaveReorder"));
    ui::SaveEditorChange(mState);
    UpdateDisplay();
}
