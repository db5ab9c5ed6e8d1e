#pragma once
// The unit detail window: one stored unit's name, record count, first and
// last record dates, file sizes, index nodes and storage settings, with the
// unit's maintenance commands and the query range that opens datapoint
// lists. A unit has at most one; the store reaches it through the unit's
// MyDetailWindow, and the unit list opens it through a UnitWindowFactory.
//
// The window follows its unit through its catalogue's UnitEvents (records, settings,
// re-keying, deletion) with itself as the listening context, so a closed
// window hears nothing. The catalogue owns the unit: the window only holds
// it while it is open. It holds the unit itself, never its id, and acts
// only while the catalogue still lists that very unit (ui/common/HeldUnit.h):
// it closes when the unit goes, and a command that meets the unit gone (the
// window was opened on it afterwards) says so and changes nothing.

#include "store/StoreLinks.h"
#include "ui/common/ControlTable.h"
#include "ui/common/HeldUnit.h"
#include "ui/common/SettingUpGuard.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MaintenanceThreads;
class cDatabase;
class cVerifyAndRebuildThread;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QueryListWindow;
class FilterByRangeNumber;
struct Services;

namespace ui {
class MenuModel;
}

class UnitWindow : public QWidget, public StoreLinks::UnitDetailWindowLink {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Database Unit Detail");
    static constexpr int kWidth = 466;
    static constexpr int kHeight = 475;
    static constexpr int kRebuildPollMs = 1000;

    // The retention rows: text and days kept (-1: every record).
    struct ReapRow {
        const char* text;
        int days;
    };
    static const std::vector<ReapRow>& ReapRows();

    // Made, shown and bound to `unit` (what the store's factory does); its
    // rebuild runs through `threads`, which outlives the window.
    static UnitWindow* Make(cDatabase& unit, Services& services, MaintenanceThreads& threads,
                            ui::MenuModel* menus = nullptr);

    // `services` gives the clock of the ready-made ranges and the Option
    // key; the rebuild runs through `threads`. Both outlive the window.
    // `menus`: where the window, and the datapoint lists it opens, register
    // their commands and get their menu bar; none: no menu commands (tests
    // that do not need them).
    UnitWindow(Services& services, MaintenanceThreads& threads, ui::MenuModel* menus = nullptr);
    ~UnitWindow() override;

    static const ui::ControlTable& Controls();

    // StoreLinks::UnitDetailWindowLink: to the front.
    void Show() override;

    // Binds the window to its unit and fills it.
    void SetupForUnit(cDatabase& unit);
    // Fills the window from its unit: the summary every time, the settings
    // controls except limits the user is editing.
    void LoadValues();
    cDatabase* MyUnit() const { return m_unit.object().get(); }
    // The unit, for a command that changes it; null, after telling the
    // person, when it is gone.
    std::shared_ptr<cDatabase> UnitToActOn();
    const ui::HeldUnit& heldUnit() const { return m_unit; }
    ui::SettingUp SettingUp;

    // ---- handlers (the controls call them; tests may too) ----
    void EnabledCheckbox_Action();
    void IgnoreOffCheckbox_Action();
    void SaveAllCheckbox_Action();
    void ReapPopup_Change();
    void PopupArrow1_MouseDown();
    // The list window it opened (it shows itself).
    QueryListWindow* RunQueryButton_Action();
    void SegmentedControl1_Action(int segment);
    void DeleteButton_Action();
    void debugIndexButton_Action();
    void Invalidate_Action();
    void reenableRebuildButtonTimer_Action();

    // The running rebuild started here, if any.
    bool rebuilding() const { return bool(m_rebuildThread); }
    QTimer& reenableRebuildButtonTimer() { return m_rebuildTimer; }
    // The range filter sheet, while open (tests answer it).
    FilterByRangeNumber* filterDialog() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Services& mServices;
    void makeControls(QWidget* content);
    void listen();
    void BuildReapPopup();
    void selectReapRow(qint64 days);
    void fillLimits();
    void saveLimits();
    void setCheckSetting(QCheckBox* box, const QString& key, const QString& onText, const QString& offText);
    void setMaintenanceEnabled(bool enabled);
    void unbind();

    MaintenanceThreads& m_threads;
    ui::MenuModel* const mMenus;
    ui::HeldUnit m_unit;
    std::shared_ptr<cVerifyAndRebuildThread> m_rebuildThread;
    QTimer m_rebuildTimer;
    bool m_timeBaseSetup = false;
    // The unit's first record date at the last fill, in seconds.
    std::optional<double> m_shownFirst;
    // The user touched a limit since the window last saved or loaded them:
    // refreshes then leave all four limit controls alone.
    bool m_limitsEdited = false;
    QPointer<FilterByRangeNumber> m_filter;

    QLabel* m_name = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_last = nullptr;
    QLabel* m_dataSize = nullptr;
    QLabel* m_indexSize = nullptr;
    QLabel* m_nodes = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_ignoreOff = nullptr;
    QCheckBox* m_saveAll = nullptr;
    QComboBox* m_reap = nullptr;
    QCheckBox* m_minBox = nullptr;
    QCheckBox* m_maxBox = nullptr;
    QLineEdit* m_minField = nullptr;
    QLineEdit* m_maxField = nullptr;
    QWidget* m_segments = nullptr;
    QWidget* m_delete = nullptr;
    QWidget* m_debugIndex = nullptr;
    QWidget* m_invalidate = nullptr;
};

// The store's seam: makes the unit windows.
class UnitWindowFactory : public StoreLinks::UnitWindowFactory {
public:
    // The windows' rebuilds run through `threads`, their commands go to
    // `menus` (none: no commands); all outlive them.
    UnitWindowFactory(Services& services, MaintenanceThreads& threads, ui::MenuModel* menus = nullptr)
        : mServices(services), m_threads(threads), mMenus(menus)
    {}
    StoreLinks::UnitDetailWindowLink* NewUnitWindow(cDatabase& unit) override;

private:
    Services& mServices;
    MaintenanceThreads& m_threads;
    ui::MenuModel* mMenus;
};
