#pragma once
// The gauge editor: one window edits one gauge. The preview canvas at the
// top, the type popup, the title field and the font row below it, and a
// tab panel with the pages "Units" (the series list, the pointer sliders,
// the legend box), "Range and Zones" (the zone list, the scale fields, the
// look check boxes) and "Advanced" (the vertical bar gauge's settings).
//
// There is no OK or Cancel: every change handler writes its key straight
// into the gauge's settings document (or the selected series' document) and
// asks for a new preview (UpdateDisplay), which a redraw thread draws and
// the graph model hands back through SetPicture. Some handlers also save
// the preferences at once; closing the editor always does.
//
// Made by the "New Gauge" command (SetupForNew) or by a gauge's edit
// command (cGraph::ShowEditWindow through GraphViews::Factory, which calls
// SetupForGraph). While bound, the gauge's myEditGaugeWindow names this
// window; the close request clears it.
//
// The window is built from one control table in creation order (the
// header rows here, the page rows in GaugeSetupPages.cpp, then the second
// pass: the reorder timer and the font row). Every control is reached
// through the accessor named after it.
//
// The code of the class is spread over file pairs by concern:
//   GaugeSetupWindow.cpp    construction, accessors, window events, menus
//   GaugeSetupBinding.cpp   opening and creating a gauge, the preview
//   GaugeSetupSettings.cpp  type, scale, legend, look, font, pointer
//                           sliders, bar gauge settings
//   GaugeSetupPages.cpp     the three tab pages' controls
//   GaugeSetupLists.cpp     the series and zone lists and their buttons

#include "graphs/GraphViews.h"
#include "ui/common/MenuModel.h"
#include "ui/common/SettingUpGuard.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AdvancedBarGraphControls;
class GaugeSeriesList;
class GaugeZoneList;
class IndexSupport;
class MenuBar1;
class cDatabase;
class cDoubleSlider;
class cGraph;
class GraphingModule;
class ProgramState;
class cGraphDisplayCanvas;
class cSavedQuery;
class ListBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QTabWidget;
class QTimer;
class QToolButton;
struct Services;

namespace ui {
struct ControlSpec;
using ControlTable = std::vector<ControlSpec>;
}  // namespace ui

class GaugeSetupWindow : public QMainWindow, public GraphViews::GraphEditorLink {
public:
    // Built and shown: "Gauge Setup", 702 x 592, every control in its design
    // state, no gauge bound. It reads the keys of `services` and the font
    // names of `state`, which outlive it. The "+" menu offers the units of
    // `catalogue`. It shows `bar`, which outlives it.
    GaugeSetupWindow(Services& services, const ProgramState& state, IndexSupport& catalogue, MenuBar1& bar);
    ~GaugeSetupWindow() override;

    // The design size of the content area.
    static constexpr int kWidth = 702;
    static constexpr int kHeight = 592;

    // The twelve gauge types, in the rows of GaugeTypePopup.
    static const QStringList& GaugeTypeRows();    // "Horizontal Meter", ...
    static const QStringList& GaugeTypeValues();  // "horizMeter", ...
    // The row of a stored "GaugeType" (letter case ignored); -1: none.
    static int GaugeTypeRow(const QString& type);
    // Rows 0, 1, 2 and 4 are the linear meters and the bar chart; the
    // others are angular meters.
    static bool IsLinearOrBarRow(int row);
    static constexpr int kVertBarsRow = 4;

    // ---- GraphEditorLink ----
    void SetupForGraph(cGraph& graph) override { setupForGraph(graph); }
    void SetPicture(const QImage& picture) override;
    void Show() override;
    void SetTitle(const QString& title) override;
    void Close() override;

    // ---- properties ----
    // Column of unitListbox / ZoneListbox whose cell editor last lost focus;
    // Return in the list opens this column's editor in the selected row.
    qint64 lastEditedUnitColumn = 1;
    qint64 lastEditedZoneColumn = 1;
    // The gauge being edited; null until a setup binds the window.
    std::shared_ptr<cGraph> myGraph;
    // The units of the series as last listed (buildSelectedUnitDisplay).
    std::vector<std::shared_ptr<cDatabase>> selectedUnits;
    // Raised (through ui::SettingUpGuard only) while the window fills its
    // controls from the gauge.
    ui::SettingUp settingUp;

    // ---- binding and preview (GaugeSetupBinding.cpp) ----
    // Binds the window to an existing gauge and fills every control.
    void setupForGraph(cGraph& graph);
    // Shows the window, asks a name and creates, registers and saves a new
    // gauge of `graphs`; Cancel closes the window.
    void SetupForNew(GraphingModule& graphs);
    // Asks for a new preview picture (queues the gauge for a redraw thread).
    // Throws NilObjectException when no gauge is bound.
    void UpdateDisplay();

    // ---- control accessors, in creation order ----
    cGraphDisplayCanvas* GaugeCanvas() const;
    QLabel* Label1() const;
    QComboBox* GaugeTypePopup() const;
    QLabel* Label2() const;
    QLineEdit* nameField() const;
    QTabWidget* TabPanel1() const;
    ListBox* unitListbox() const;
    QToolButton* RemoveUnitButton() const;
    QToolButton* AddUnitbutton() const;
    QToolButton* AddZoneButton() const;
    QToolButton* RemoveZoneButton() const;
    ListBox* ZoneListbox() const;
    QLabel* Label3() const;
    QLineEdit* ScaleStartField() const;
    QLabel* Label4() const;
    QLineEdit* ScaleEndField() const;
    QLabel* Label5() const;
    QLineEdit* TickIntervalField() const;
    QCheckBox* DrawLegendChecbox() const;
    QCheckBox* DrawRaisedCheckbox() const;
    cDoubleSlider* StartSlider() const;
    cDoubleSlider* EndSlider() const;
    cDoubleSlider* WidthSlider() const;
    QLabel* Label6() const;
    QLabel* Label7() const;
    QLabel* Label8() const;
    QToolButton* AddSpecialButton() const;
    QCheckBox* DrawSmoothCheckbox() const;
    AdvancedBarGraphControls* AdvancedBarGraphControls1() const;
    QLabel* ResetPointerLInkLabel() const;
    QTimer* SaveReorderTimer() const;
    QLabel* Label9() const;
    QComboBox* FontPopup() const;

    // ---- menu-item accessors (the bar's items by name) ----
    ui::MenuItem* DebugMenu() const;
    ui::MenuItem* DebugRebuildThreads() const;
    ui::MenuItem* DebugMemoryWindow() const;
    ui::MenuItem* DebugAddDatapointsMenu() const;
    ui::MenuItem* EditInvalidateLocalCache() const;
    ui::MenuItem* debugDutyCycleMenu() const;
    ui::MenuItem* MainThreadSemaphoreMenuitem() const;
    ui::MenuItem* LogThreadTimesMenuitem() const;
    ui::MenuItem* LogCommandMenuitem() const;
    ui::MenuItem* WindowMenu() const;
    ui::MenuItem* PreferencesMenuitem() const;
    ui::MenuItem* ZoomMenuitem() const;
    ui::MenuItem* MinimizeMenuitem() const;
    ui::MenuItem* DatabaseMenu() const;
    ui::MenuItem* RebuildData() const;
    ui::MenuItem* RebuildItem() const;
    ui::MenuItem* ReapNowMenu() const;
    ui::MenuItem* FileRepair() const;
    ui::MenuItem* UntitledSeparator1() const;
    ui::MenuItem* StopIgnoringMenutem() const;
    ui::MenuItem* IgnoreOffsMenuitem() const;
    ui::MenuItem* EnableSelectedMenu() const;
    ui::MenuItem* DisableSelectedMenuitem() const;
    ui::MenuItem* UntitledItem1() const;
    ui::MenuItem* DatabaseManageUnitsNoLongerinQuenstar() const;
    ui::MenuItem* ShowUnitDataFileMenuitem() const;
    ui::MenuItem* ReveaDatabaseInFinderMenuitem() const;
    ui::MenuItem* UntitledSeparator() const;
    ui::MenuItem* ListWindowMenuitem() const;
    ui::MenuItem* GraphMenu() const;
    ui::MenuItem* UntitledSeparator3() const;
    ui::MenuItem* EditGraphMenuitem() const;
    ui::MenuItem* ViewMenuParent() const;
    ui::MenuItem* ViewTab3Menuitem() const;
    ui::MenuItem* ViewTab2Menuitem() const;
    ui::MenuItem* ViewTab1MenuItem() const;
    ui::MenuItem* EditMenu() const;
    ui::MenuItem* EditClear() const;
    ui::MenuItem* UntitledMenu0() const;
    ui::MenuItem* DuplicateMenuitem() const;
    ui::MenuItem* EditPaste() const;
    ui::MenuItem* EditCopy() const;
    ui::MenuItem* EditCut() const;
    ui::MenuItem* EditSelectAll() const;
    ui::MenuItem* UntitledMenu1() const;
    ui::MenuItem* EditUndo() const;
    ui::MenuItem* FileMenu() const;
    ui::MenuItem* FileQuit() const;
    ui::MenuItem* UntitledSeparator0() const;
    ui::MenuItem* CloseMenuitem() const;
    ui::MenuItem* UntitledSeparator4() const;
    ui::MenuItem* FileSave() const;
    ui::MenuItem* RenameMenuitem() const;
    ui::MenuItem* FileNewGauge() const;
    ui::MenuItem* NewGraphMenuitem() const;
    ui::MenuItem* VisitHomepageMenuitem() const;
    ui::MenuItem* AboutMenuitem() const;

    // ---- handlers of the header and gauge-level controls
    //      (GaugeSetupBinding.cpp, GaugeSetupSettings.cpp) ----
    void GaugeTypePopup_Change();
    void nameField_TextChange();
    void ScaleStartField_TextChange();
    void ScaleEndField_TextChange();
    void TickIntervalField_TextChange();
    void DrawLegendChecbox_Action();
    void DrawRaisedCheckbox_Action();
    void DrawSmoothCheckbox_Action();
    void StartSlider_ValueChanged();
    void EndSlider_ValueChanged();
    void WidthSlider_ValueChanged();
    bool ResetPointerLInkLabel_MouseDown(qint64 x, qint64 y);
    void ResetPointerLInkLabel_MouseUp(qint64 x, qint64 y);
    void AdvancedBarGraphControls1_HeightChange(qint64 height);
    void AdvancedBarGraphControls1_BarWidthChanged(qint64 width);
    void AdvancedBarGraphControls1_BarGapChanged(qint64 percent);
    void AdvancedBarGraphControls1_FlagsChanged(bool drawValues, bool rotateValues, const QString& suffix);
    void FontPopup_Change();
    void FontPopup_Open();

    // ---- the series and zone lists (GaugeSetupLists.cpp) ----
    void unitListbox_Open();
    bool unitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool unitListbox_CellClick(int row, int column, int x, int y);
    void unitListbox_Change();
    void unitListbox_CellTextChange(int row, int column);
    bool unitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int x, int y);
    void unitListbox_CellAction(int row, int column);
    bool unitListbox_DragReorderRows(int newPosition, int parentRow);
    void unitListbox_CellLostFocus(int row, int column);
    bool unitListbox_CellKeyDown(int row, int column, const QString& key);
    bool unitListbox_KeyDown(const QString& key);
    void RemoveUnitButton_Action();
    void AddUnitbutton_Open();
    void AddUnitbutton_Action(const QString& chosenRow);
    void AddZoneButton_Action();
    void RemoveZoneButton_Action();
    void ZoneListbox_Open();
    bool ZoneListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool ZoneListbox_CellClick(int row, int column, int x, int y);
    void ZoneListbox_CellTextChange(int row, int column);
    bool ZoneListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int x, int y);
    void ZoneListbox_Change();
    void ZoneListbox_CellAction(int row, int column);
    bool ZoneListbox_CellKeyDown(int row, int column, const QString& key);
    void ZoneListbox_CellLostFocus(int row, int column);
    bool ZoneListbox_KeyDown(const QString& key);
    void AddSpecialButton_Open();
    void AddSpecialButton_Action(int chosenRow);
    void SaveReorderTimer_Action();

    void AddCTempZones();
    void AddFTempZones();
    void BuildAvailableUnitsList();
    void buildSelectedUnitDisplay(cGraph& graph);
    void BuildZoneList();
    void PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>& series, qint64 row);
    void removeSelectedUnits();
    void RemoveSelectedZones();
    void SaveReorder();

    // ---- window events (GaugeSetupWindow.cpp) ----
    void Event_Activate();
    // Always false: the window always closes. Clears the gauge's back-link
    // and saves the preferences.
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_EnableMenuItems();
    bool Event_KeyDown(const QString& key);
    void Event_Resized();
    void Event_Resizing();

    // ---- menu handlers ----
    bool _closeMenuitem_Action();
    bool _duplicateMenuitem_Action();
    bool _RenameMenuitem_Action();
    bool _ViewTab1MenuItem_Action();
    bool _ViewTab2Menuitem_Action();
    bool _ViewTab3Menuitem_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The content's resizes keep the tab panel centred.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Services& mServices;
    const ProgramState& mState;
    IndexSupport& mCatalogue;
    MenuBar1& mBar;

    // ---- construction (GaugeSetupWindow.cpp) ----
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void AddMenuHandlers();
    ui::ControlTable HeaderControls();
    ui::ControlTable SecondPassControls();

    // ---- the tab pages' rows, in creation order (GaugeSetupPages.cpp) ----
    // Controls 7 to 30 of the creation order, each with its handlers wired
    // in its row's setup.
    ui::ControlTable PageControls();

    // The content widget the controls stand on.
    QWidget* content() const;
    template <class T>
    T* control(const char* name) const;
    ui::MenuItem* menuItem(const char* name, std::optional<ui::MenuItemKind> kind = std::nullopt) const;

    // The missing gauge is the nil-object fault of every handler.
    void requireGauge() const;
    void storeFieldNumber(const char* key, const QLineEdit* field);
    void storeCheckBox(const char* key, const QCheckBox* box);

    // ---- the lists' behaviour (GaugeSetupLists.cpp) ----
    // Made once every control exists (end of _CreateControls1); the list
    // handlers above forward to them.
    void makeLists();
    GaugeSeriesList& seriesList() const;
    GaugeZoneList& zoneList() const;
    std::unique_ptr<GaugeSeriesList> mSeriesList;
    std::unique_ptr<GaugeZoneList> mZoneList;
};
