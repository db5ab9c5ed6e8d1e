#pragma once
// The unit list ("Database Unit List"): one row per unit of the catalogue
// with its name (marked " (disabled)", " (ignoring offs)") and record
// count, a red dot before the name of a unit the host does not report at
// present, detail windows opened by double-click or Return, type-ahead on
// the names, and sorting by either heading. Its toolbar and Database menu
// commands change the settings of the selected units.
//
// At most one window exists: the menu bar's gDatabaseListWindow. The
// window keeps itself current by listening to UnitEvents (counts,
// deletions, re-keys, new units, the host's coming and going, a unit the
// host reports anew); nothing below ui/ calls it.
//
// Rows: the Name cell's tag is the unit's UniqueID (a double), the Count
// cell's tag the unit itself (UnitTag). The Name text is written when a
// build adds the row; afterwards only the Count text changes, so a new
// name or setting shows after the next BuildList.

#include "ui/common/ControlTable.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace StoreLinks {
class UnitWindowFactory;
}

class ListBox;
class MenuBar1;
class QPainter;
class QKeyEvent;
class UnitLIstToolbar;
class IndexSupport;
class Prompts;
class cDatabase;
namespace ui {
class MenuModel;
struct DesktopServices;
}  // namespace ui

class UnitListWindow : public QMainWindow {
    Q_OBJECT
public:
    // The list's area; the toolbar and menu bar come on top of it.
    static constexpr int kListWidth = 503;
    static constexpr int kListHeight = 453;
    static inline const QString kTitle = QStringLiteral("Database Unit List");
    // The record-count pattern of the Count column.
    static inline const QString kCountPattern = QStringLiteral("#,###,###,###,###");

    // The one window (the gDatabaseListWindow of `bar`), or null.
    static UnitListWindow* gDatabaseListWindow(const MenuBar1& bar);
    // A new window, hidden, its list built and sorted by name; it
    // registers its Database menu handlers with `menus` and gets its menu
    // bar from it. What MenuBar1::ShowDatabaseListWindow makes. It lists the
    // units of `catalogue`. Return and a double-click open detail windows
    // through `unitWindows` (null: none), which outlives the window. Files are
    // revealed through `desktop`, and the person told through `prompts`
    // (null: the log alone tells), which outlive it too.
    static UnitListWindow* Make(IndexSupport& catalogue, ui::MenuModel* menus,
                                StoreLinks::UnitWindowFactory* unitWindows, const ui::DesktopServices& desktop,
                                Prompts* prompts = nullptr);
    // The ShowDatabaseListWindow of `bar`, making the window with
    // `catalogue`, `menus`, `unitWindows`, the bar's desktop and `prompts`
    // when there is none.
    static UnitListWindow* ShowDatabaseListWindow(MenuBar1& bar, IndexSupport& catalogue,
                                                  ui::MenuModel* menus = nullptr,
                                                  StoreLinks::UnitWindowFactory* unitWindows = nullptr,
                                                  Prompts* prompts = nullptr);

    // The list's place in the window.
    static const ui::ControlTable& Controls();

    ~UnitListWindow() override;

    ListBox* UnitListbox() const { return mList; }
    UnitLIstToolbar* UnitLIstToolbar1() const { return mToolbar; }

    // Refills the list from the catalogue, keeping the selected units
    // selected (and the sort the list shows).
    void BuildList();
    void UpdateCountForUnit(double uniqueID, quint32 count);
    void RemoveUnit(double uniqueID);
    // The unit that went by oldID now goes by newID.
    void unitIDHasChanged(double oldID, double newID);
    // The detail window of every selected unit, in row order.
    void ShowSelectedDetailWindow();

    // ---- toolbar commands (UnitListToolbarCommands.cpp) ----
    void EnableSelection();
    void DisableSelection();
    void IgnoreOffsForSelection();
    void RecordOffsForSelection();
    void SetSelectedReapDays(int days);
    // A row of a toolbar menu was chosen: runs the command of that text
    // (letter case ignored); other texts do nothing.
    void UnitLIstToolbar1_DropDownMenuAction(const QString& rowText);

    // ---- Database menu commands (UnitListMenuCommands.cpp) ----
    // The Database menu items this window answers, by item name.
    static inline const QString kDisableSelectedMenuitem = QStringLiteral("DisableSelectedMenuitem");
    static inline const QString kEnableSelectedMenu = QStringLiteral("EnableSelectedMenu");
    static inline const QString kIgnoreOffsMenuitem = QStringLiteral("IgnoreOffsMenuitem");
    static inline const QString kShowUnitDataFileMenuitem = QStringLiteral("ShowUnitDataFileMenuitem");
    static inline const QString kStopIgnoringMenutem = QStringLiteral("StopIgnoringMenutem");
    // Registers the five handlers and the window's enabling step, and
    // gives the window its menu bar.
    void AddMenuHandlers(ui::MenuModel& menus);
    // Enables the selection commands while rows are selected and the
    // reveal command for exactly one row.
    void EnableMenuItems(ui::MenuModel& menus);
    bool _DisableSelectedMenuitem_Action();
    bool _EnableSelectedMenu_Action();
    bool _IgnoreOffsMenuitem_Action();
    bool _StopIgnoringMenutem_Action();
    bool _ShowUnitDataFileMenuitem_Action();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UnitListWindow(IndexSupport& catalogue, const ui::DesktopServices& desktop);
    void makeControls();
    void listen();

    bool UnitListbox_KeyDown(QKeyEvent& key);
    bool UnitListbox_CellBackgroundPaint(QPainter& g, int row, int column, const QSize& cell);
    bool UnitListbox_CompareRows(int row1, int row2, int column, int& result);
    bool UnitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell);

    // Sets a Boolean setting of every selected unit and saves each unit's
    // settings file; then rebuilds the list.
    void setForSelection(const QString& key, bool value);
    // Runs `change`, which sets `key`, on the settings document of every
    // selected unit still in the catalogue, in row order, and saves the
    // documents changed in one batch; a unit whose file was not saved gets
    // its setting back, and a disk that refused the files is told in the
    // log and to the person, not raised. False when a quit stopped it, or when the window
    // was closed while the files were written: then nothing is left to do
    // in the window.
    bool changeSelectedSettings(const QString& key, const std::function<void(CXML& settings)>& change);

    ListBox* mList = nullptr;
    UnitLIstToolbar* mToolbar = nullptr;
    IndexSupport& mCatalogue;
    const ui::DesktopServices& mDesktop;
    // Where the detail windows are made; null: none.
    StoreLinks::UnitWindowFactory* mUnitWindows = nullptr;
    // Where the person is told; null: nowhere but the log.
    Prompts* mPrompts = nullptr;
};
