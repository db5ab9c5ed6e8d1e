#pragma once
// The line-graph editor: a live preview of one graph (Canvas1) above a tab
// panel with the pages "Layout" (title, time frame, size, font, axis units
// and ranges, binary labels, legend, index lines, image file), "Units" (the
// series list) and "Zones" (the zone list). There is no OK or Cancel: each
// change goes into the graph's settings document at once and the preview is
// rebuilt; when the preferences file is written follows EditorSaveTimer.h.
//
// A graph has at most one editor (its MyEditWindow). The window is made
// either for a new graph (SetupForNew, which asks the name) or for an
// existing one (SetupForGraph, through cGraph::ShowEditWindow), and keeps
// that graph for the rest of its life.
//
// Filling the controls from the graph runs with SettingUP raised: the
// change handlers then only set enabled states, and write, arm, rebuild and
// save nothing. Every handler that sets labels or enabling is run once by
// the filling itself, so those rules hold after loading whether or not the
// value set from code differed from the one shown.
//
// The members are grouped by concern; each group's definitions live in the
// file pair named in its heading.

#include "graphs/GraphViews.h"
#include "platform/FolderItem.h"
#include "ui/common/SettingUpGuard.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class CXML;
class Prompts;
class cDatabase;
class cGraph;
class GraphingModule;
class MenuBar1;
class ProgramState;
class cGraphDisplayCanvas;
class cSavedQuery;
class ListBox;
class ZoneListOps;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPainter;
class QTabWidget;
class QToolButton;
struct Services;

namespace ui {
class EditorSaveTimer;
class Graphics;
class MenuItem;
class PopupMenuButton;
struct ControlSpec;
using ControlTable = std::vector<ControlSpec>;
}  // namespace ui

class GraphSetupWindow : public QMainWindow, public GraphViews::GraphEditorLink {
public:
    static constexpr int kWindowWidth = 891;
    static constexpr int kWindowHeight = 642;
    static inline const QString kWindowTitle = QStringLiteral("24 Hour Graph Setup");
    static inline const QString kNewTitlePrefix = QStringLiteral("New Graph: ");
    static inline const QString kEditTitlePrefix = QStringLiteral("Edit Graph: ");
    static inline const QString kNoFileText = QStringLiteral("no file selected...");
    static constexpr int kSaveReorderMs = 100;
    static constexpr int kTitleUpdateMs = 250;

    // Built and shown, bound to no graph: "24 Hour Graph Setup". It reads
    // the keys of `services`, asks its prompts, reads the font names of
    // `state` and shows `bar`; all outlive it.
    GraphSetupWindow(Services& services, const ProgramState& state, MenuBar1& bar);
    ~GraphSetupWindow() override;

    // The window's controls, in creation order (window coordinates).
    static const ui::ControlTable& Controls();

    // Where the window and its lists ask the user.
    Prompts& prompts() const;

    // ---- GraphViews::GraphEditorLink ----
    void SetupForGraph(cGraph& graph) override;
    void SetPicture(const QImage& picture) override;
    void Show() override;
    void SetTitle(const QString& title) override;
    void Close() override;

    // ---- binding and preview (GraphSetupWindow.cpp, GraphSetupLoad.cpp) ----
    // Shows the window, asks the name; cancel closes the window. False when
    // cancelled. The new graph belongs to `graphs`.
    bool SetupForNew(GraphingModule& graphs);
    // Has MyGraph drawn again; the picture arrives through SetPicture.
    void UpdateDisplay();
    // The graph edited; null before binding. Kept for the window's life.
    const std::shared_ptr<cGraph>& MyGraph() const { return m_graph; }
    // The graph, for handlers that need one: throws std::logic_error when
    // the window is bound to none.
    cGraph& EditedGraph() const;
    bool SettingUP() const { return m_settingUp.raised(); }
    ui::SettingUp& settingUpFlag() { return m_settingUp; }

    qint64 lastEditedUnitColumn = 1;
    qint64 lastZoneColumnEdited = 1;
    // The units shown in the series list (filled with it).
    std::vector<std::shared_ptr<cDatabase>> SelectedUnits;

    // ---- control handles: each looks its control up by name ----
    cGraphDisplayCanvas* Canvas1() const;
    ui::EditorSaveTimer* SaveReorderTimer() const;
    ui::EditorSaveTimer* TitleUpdateTimer() const;
    QTabWidget* TabPanel1() const;
    QGroupBox* GroupBox3() const;
    QCheckBox* AutoscaleSecondaryCheckbox() const;
    QLabel* YAxisEndLabel() const;
    QLabel* YAxisStartLabel() const;
    QCheckBox* AutoscaleCheckbox() const;
    QLabel* YAxisEndLabel1() const;
    QLabel* YAxisStartLabel1() const;
    QCheckBox* AutosizeBinaryLabelsCheckbox() const;
    QLabel* YAxisStartLabel2() const;
    QCheckBox* DrawLegendCheckbox() const;
    QLineEdit* BinaryLabelsWidthField() const;
    QLineEdit* YAxisEndField1() const;
    QLineEdit* YAxisStartField1() const;
    QLineEdit* YAxisEndField() const;
    QLineEdit* YAxisStartField() const;
    QGroupBox* GroupBox4() const;
    QLabel* ImagePathText() const;
    QLabel* SaveAsText() const;
    QComboBox* SaveAsPopup() const;
    QToolButton* SelectFileButton() const;
    QCheckBox* SaveFileCheckbox() const;
    QCheckBox* AppendDateCheckbox() const;
    ListBox* UnitListbox() const;
    QToolButton* RemoveUnitButton() const;
    ui::PopupMenuButton* AddUnitbutton() const;
    QToolButton* RemoveZoneButton() const;
    ListBox* ZoneListbox() const;
    QToolButton* AddZoneButton1() const;
    ui::PopupMenuButton* AddSpecialButton() const;
    QCheckBox* DrawVertLinesCheckbox() const;
    QCheckBox* DrawHorizLinesCheckbox() const;
    QLineEdit* YAxisUnitsField1() const;
    QLabel* StaticText3() const;
    QLineEdit* YAxisUnitsField() const;
    QLabel* StaticText2() const;
    QLabel* StaticText4() const;
    QComboBox* HeightPopup() const;
    QLabel* StaticText5() const;
    QComboBox* WidthPopup() const;
    QDateTimeEdit* TimeFrameDate() const;
    QComboBox* TimeFramePopup() const;
    QLabel* StaticText7() const;
    QLineEdit* NameField() const;
    QLabel* StaticText1() const;
    QLabel* Label1() const;
    QComboBox* FontPopup() const;
    QGroupBox* GroupBox1() const;

    // ---- menu item handles (the bar's items) ----
    ui::MenuItem& ViewTab3Menuitem() const;
    ui::MenuItem& ViewTab2Menuitem() const;
    ui::MenuItem& ViewTab1MenuItem() const;
    ui::MenuItem& RenameMenuitem() const;

    // ---- window events and menu commands (GraphSetupEvents.cpp) ----
    void Event_Activate();
    // `quitting`: the program is shutting down. Never cancels.
    bool Event_CancelClose(bool quitting);
    void Event_Close();
    void Event_EnableMenuItems();
    bool _CloseMenuitem_Action();
    bool _duplicateMenuitem_Action();
    bool _FileSave_Action();
    bool _RenameMenuitem_Action();
    bool _ViewTab1MenuItem_Action();
    bool _ViewTab2Menuitem_Action();
    bool _ViewTab3Menuitem_Action();
    void TitleUpdateTimer_Action();

    // ---- axis and legend group (GraphSetupAxes.cpp) ----
    void AutoscaleSecondaryCheckbox_Action();
    void AutoscaleCheckbox_Action();
    void AutosizeBinaryLabelsCheckbox_Action();
    void DrawLegendCheckbox_Action();
    void BinaryLabelsWidthField_TextChange();
    void YAxisEndField1_TextChange();
    void YAxisStartField1_TextChange();
    void YAxisEndField_TextChange();
    void YAxisStartField_TextChange();

    // ---- image file group (GraphSetupImageFile.cpp) ----
    // What ImagePathText shows for a file: its folder's name, ":", its name.
    static QString ImagePathLabel(const FolderItem& file);
    void SaveAsPopup_Change();
    void SelectFileButton_Action();
    void SaveFileCheckbox_Action();
    void AppendDateCheckbox_Action();

    // ---- Layout tab rows: title, time frame, size, units, font, index
    //      lines (GraphSetupLayoutTab.cpp) ----
    // The follow-up of a change that saves at once: UpdateDisplay, then the
    // preferences written.
    void rebuildAndSave();
    void DrawVertLinesCheckbox_Action();
    void DrawHorizLinesCheckbox_Action();
    void YAxisUnitsField1_TextChange();
    void YAxisUnitsField_TextChange();
    void HeightPopup_Change();
    void WidthPopup_Change();
    void TimeFrameDate_DateChanged();
    void TimeFramePopup_Change();
    void NameField_TextChange();
    void FontPopup_Open();
    void FontPopup_Change();

    // ---- zone list and zone buttons (GraphSetupZones.cpp) ----
    // The shared zone list behind the handlers below.
    ZoneListOps& zoneList() const;
    // The zone a row stands for: the tag of its column-0 cell.
    // NilObjectException when the row holds none.
    std::shared_ptr<CXML> zoneOfRow(int row) const;
    void BuildZoneList();
    void removeSelectedZones();
    void AddCTempZones();
    void AddFTempZones();
    void RemoveZoneButton_Action();
    void ZoneListbox_Open();
    bool ZoneListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool ZoneListbox_CellClick(int row, int column, int x, int y);
    void ZoneListbox_CellTextChange(int row, int column);
    bool ZoneListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int x, int y);
    void ZoneListbox_Change();
    void ZoneListbox_CellAction(int row, int column);
    void ZoneListbox_CellLostFocus(int row, int column);
    bool ZoneListbox_KeyDown(QKeyEvent& key);
    void AddZoneButton1_Action();
    void AddSpecialButton_Open();
    void AddSpecialButton_Action();

    // ---- series list (GraphSetupSeries.cpp) ----
    void BuildSelectedUnitDisplay(cGraph& graph);
    void BuildAvailableUnitsList();
    void PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>& query, int row);
    void RemoveSelectedUnits();
    void SaveReorder();
    bool UnitListbox_KeyDown(QKeyEvent& key);
    bool UnitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell, int x, int y);
    void UnitListbox_Change();
    void UnitListbox_Open();
    bool UnitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool UnitListbox_CellClick(int row, int column, int x, int y);
    void UnitListbox_CellTextChange(int row, int column);
    void UnitListbox_DragReorderRows();
    void UnitListbox_CellLostFocus(int row, int column);
    void UnitListbox_CellAction(int row, int column);
    void SaveReorderTimer_Action();
    void RemoveUnitButton_Action();
    void AddUnitbutton_Open();
    void AddUnitbutton_Action();

    // ---- preview readout (GraphSetupReadout.cpp) ----
    void Canvas1_paint(ui::Graphics& g);
    void Canvas1_MouseMove();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Services& mServices;
    const ProgramState& mState;
    MenuBar1& mBar;

    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void AddMenuHandlers();
    // Binds every control's events to the handlers above (one place).
    void wireControls();
    void bindZoneList();

    std::shared_ptr<cGraph> m_graph;
    // The graph model of the graph edited (or to be made); null before
    // binding. Told of the graph list when the window closes.
    GraphingModule* m_graphs = nullptr;
    ui::SettingUp m_settingUp;
    std::unique_ptr<ZoneListOps> m_zoneList;
};
