#pragma once
// The preferences window: host address and port, nightly validation, the
// disk block cache, graph output options, the default graph font, the hidden
// Debug menu switch, and where the database folder lies (back to the default
// folder, open another one from the next start, show it, or move or copy the
// database into a new folder at once).
//
// One window at most: its opener keeps it, and Instance() brings forward the
// open one or builds a new one. Built from one control table; every control
// is reached through the accessor named after it.

#include "platform/FolderItem.h"
#include "store/StoreModules.h"
#include "store/relocation/DatabaseRelocation.h"
#include "ui/common/SettingUpGuard.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class App;
class GraphingModule;
class IndexSupport;
class MenuBar1;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace ui {
class SegmentedControl;
}  // namespace ui

struct Services;

class Preferences : public QDialog, private DatabaseRelocation::Ui {
public:
    // The open window kept in `open`, or a new one (built and filled, not
    // yet shown, and kept there) that keeps the application's record of a
    // custom database path in `app` (App::databaseLocationPath) and reads
    // the Option key through `services` and changes `store`, and shows
    // `bar` (whose Debug menu it shows or hides); all four outlive it. A
    // font change redraws the shown graphs of `graphs` (none when null).
    static Preferences* Instance(QPointer<Preferences>& open, App& app, Services& services, const StoreModules& store,
                                 MenuBar1& bar, GraphingModule* graphs = nullptr);
    // Instance(), shown and brought forward.
    static void ShowPreferences(QPointer<Preferences>& open, App& app, Services& services, const StoreModules& store,
                                GraphingModule& graphs, MenuBar1& bar);

    static inline const QString kTitle = QStringLiteral("Vemo Preferences");
    static inline const QString kDefaultAddress = QStringLiteral("127.0.0.1");
    static inline const QString kDefaultPort = QStringLiteral("52301");
    static inline const QString kDefaultFont = QStringLiteral("Helvetica");
    static inline const QString kNoPath = QStringLiteral("(none set)");
    static inline const QString kRestartNotice = QStringLiteral(
        "If you have changed the address or port of Quenstar you must quit and restart for the changes to take "
        "effect.");
    static inline const QString kNewDatabaseSelected = QStringLiteral(
        "New database selected. Please save the preferences and then quit and restart Vemo to load the new "
        "database.");
    static inline const QString kLocationNotWritable = QStringLiteral(
        "the preferences folder is not writable for saving this setting, no changes were made. Check your system "
        "permissions.");
    static inline const QString kBadPort = QStringLiteral("The port must be a number from 1 to 65535.");
    // A number outside that range is stored at the nearer end; %1 is the port stored.
    static inline const QString kPortStored =
        QStringLiteral("The port must be a number from 1 to 65535: %1 was stored in its place.");
    static inline const QString kSaveFailed = QStringLiteral("The preferences could not be saved: ");
    static constexpr int kCacheMinimum = 200;
    static constexpr int kCacheMaximum = 5000;

    // The segments of SegmentedControl1.
    enum Segment { OpenExisting = 0, OpenParentFolder = 1, SelectNewLocation = 2 };

    // Control accessors (throw ui::MissingControl when the table and the
    // code disagree).
    QPushButton* Savebutton() const;
    QGroupBox* GroupBox2() const;
    QRadioButton* DefaultLocationButton() const;
    QRadioButton* CustomLocationButton() const;
    QLabel* CustomPathLabel() const;
    ui::SegmentedControl* SegmentedControl1() const;
    QCheckBox* NightlyDatabaseCheckbox() const;
    QGroupBox* GroupBox3() const;
    QLabel* Label1() const;
    QLineEdit* AddressField() const;
    QLabel* Label2() const;
    QLineEdit* PortField() const;
    QLabel* defaultPortLabel() const;
    QGroupBox* GroupBox4() const;
    QCheckBox* DiskCacheEnabledCheckbox() const;
    QSlider* CacheSizeSlider() const;
    QLabel* CacheSizeLabel() const;
    QProgressBar* CacheInUseProgressbar() const;
    QLabel* Label3() const;
    QTimer* refreshCacheDisplay() const;
    QPushButton* CancelButton() const;
    QCheckBox* RetinaCheckbox() const;
    QCheckBox* showDebugMenuCheckbox() const;
    QCheckBox* DrawTimeCheckbox() const;
    QComboBox* DefaultFontPopup() const;
    QLabel* Label4() const;
    QLabel* FontDemoLabel() const;
    QPushButton* ApplyFontButton() const;

    // Handlers, as the controls call them (tests call them too).
    void Savebutton_Action();
    void CancelButton_Action();
    void DefaultLocationButton_Action();
    void SegmentedControl1_Action(int index);
    void CacheSizeSlider_ValueChanged();
    void refreshCacheDisplay_Action();
    void showDebugMenuCheckbox_Action();
    void DefaultFontPopup_Change();
    void ApplyFontButton_Action();

    // The size label's text for a slider value: 8,000 bytes a node.
    static QString CacheSizeText(int nodes);

    bool settingUp() const { return SettingUP.raised(); }
    QString savedFontName() const { return SavedFontName; }

protected:
    // Closing by the title bar's button saves nothing and puts nothing back.
    void closeEvent(QCloseEvent* event) override;

private:
    Preferences(App& app, Services& services, const StoreModules& store, MenuBar1& bar);
    // Holds the record of a custom database path and the database-instance
    // claim that follows a move.
    App& mApp;
    // Whether the Alt key (the platform's Option key) is held as the
    // window opens.
    Services& mServices;
    StoreModules mStore;
    MenuBar1& mBar;
    void DefaultFontPopup_Open();
    void showDebugMenuCheckbox_Open();
    void Event_Open();
    void redrawShownGraphs();
    bool moveOrCopyDatabase(const FolderItem& newFolder);
    QString& locationPath();

    // DatabaseRelocation::Ui
    void showMessage(const QString& text) override;
    std::unique_ptr<DatabaseRelocation::CopySheet> openCopySheet() override;
    void setLocationPath(const QString& locationText) override;

    ui::SettingUp SettingUP;
    QString SavedFontName;
    FolderItem newDatabaseLocation;
    bool m_closed = false;
    GraphingModule* m_graphs = nullptr;
};
