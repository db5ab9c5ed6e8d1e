#pragma once
// The graph editor's series list on its "Units" tab (UnitListbox, the "+"
// and "-" buttons beside it and the reorder timer): one row per series of
// the edited graph, each cell a setting of its series, edited in place
// through menus, the colour chooser and the legend-name editor. Every
// change goes into the series' "SavedQuery" element at once; the preview is
// rebuilt and the preferences saved as each operation says below.
//
// The editor window holds one of these and forwards its series-list
// methods here; the list, the buttons and the timer stay the window's
// controls. The operations the gauge editor's list shares (row binding,
// the unit menus, removing, reordering) are SeriesListOps.
//
// Each row is bound to its own series (SeriesListOps), so a graph that
// shows one unit twice edits, removes and reorders each series by itself.

#include "ui/common/SeriesListOps.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class cGraph;
class cSavedQuery;
class ListBox;
class QPainter;
class QTimer;
class QToolButton;
class QWidget;

class GraphSeriesList {
public:
    // What the list needs of its window.
    struct Window {
        // The window the menus and the colour chooser are shown over.
        QWidget* widget = nullptr;
        // MyGraph: the edited graph, null until the editor is bound.
        std::function<cGraph*()> graph;
        // SettingUP.
        std::function<bool()> settingUp;
        // UpdateDisplay: queues the preview's redraw.
        std::function<void()> updateDisplay;
        // Arms TitleUpdateTimer for one shot (its action rebuilds the
        // preview and saves).
        std::function<void()> armTitleUpdateTimer;
    };

    // Column numbers of UnitListbox.
    enum Column { kUnit = 0, kLegend, kColor, kDots, kScale, kPlot, kOpacity, kMouseover, kColumnCount };

    // Wires the list's hooks, the buttons and the timer to the handlers
    // below and sets the list's headings and column kinds (UnitListbox_Open)
    // and the add menu (AddUnitbutton_Open).
    GraphSeriesList(Window window, ListBox& list, QToolButton& addButton, QToolButton& removeButton,
                    QTimer& saveReorderTimer);
    ~GraphSeriesList();
    GraphSeriesList(const GraphSeriesList&) = delete;
    GraphSeriesList& operator=(const GraphSeriesList&) = delete;

    // ---- building ----
    void UnitListbox_Open();
    // All rows anew from the edited graph; SelectedUnits with them.
    void BuildSelectedUnitDisplay();
    // The "+" menu: the named units the list does not show, by name.
    void BuildAvailableUnitsList();
    const QStringList& addMenu() const { return m_addMenu; }
    // SelectedUnits: the units of the listed series, in row order.
    const std::vector<SeriesListOps::UnitRef>& SelectedUnits() const { return m_selectedUnits; }
    int lastEditedUnitColumn() const { return m_lastEditedUnitColumn; }

    // ---- the list's events ----
    bool UnitListbox_CellClick(int row, int column, int x, int y);
    void UnitListbox_CellTextChange(int row, int column);
    void UnitListbox_CellLostFocus(int row, int column);
    // The "Mouseover" box was toggled.
    void UnitListbox_CellAction(int row, int column);
    // By the first character's code: Return (13) edits, Backspace (8)
    // removes.
    bool UnitListbox_KeyDown(const QString& key);
    void UnitListbox_Change();
    void UnitListbox_DragReorderRows();
    bool UnitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool UnitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell);

    // ---- the buttons and the timer ----
    // The "+" button pressed: pops up the add menu; a choice adds its unit.
    void AddUnitbutton_Pressed();
    void AddUnitbutton_Action(const QString& chosen);
    void RemoveUnitButton_Action();
    void SaveReorderTimer_Action();

    // ---- the series operations ----
    void PopupChangeUnitMenu(cSavedQuery* series, int row);
    void RemoveSelectedUnits();
    void SaveReorder();

    // The cell texts of the stored settings (also what the menus write,
    // except where a menu's own text differs).
    static QString PointStyleLabel(const QString& pointType);
    static QString ScaleLabel(qint64 scaleIndex, double discreteIndex);
    static QString PlotTypeLabel(const QString& plotType);

private:
    cGraph& graph(const char* operation) const;
    SeriesListOps::SeriesRef rowSeries(int row, const char* operation) const;
    // UpdateDisplay, then SavePreferences: how every applied change ends.
    void commonEnding();
    bool colourChooser(int row);
    bool pointStyleMenu(int row);
    bool scaleMenu(int row);
    bool plotTypeMenu(int row);
    bool opacityMenu(int row);

    Window m_window;
    ListBox& m_list;
    QToolButton& m_add;
    QToolButton& m_remove;
    QTimer& m_saveReorderTimer;
    QStringList m_addMenu;
    std::vector<SeriesListOps::UnitRef> m_selectedUnits;
    int m_lastEditedUnitColumn = 1;
};
