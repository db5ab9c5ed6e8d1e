/*
 * Builds the preferences window from one control table, fills it from the preferences document and
 * the live disk cache, and writes the user's choices back. The constructor makes the controls,
 * connects their handlers and then runs the opening steps, so values set while opening already
 * pass through those handlers; SettingUP tells some of them that code, not the user, made the
 * change. Most choices wait in the controls for Save, while the debug switch, an applied font and
 * the database folder act at once. Database moves are handed to DatabaseRelocation, which reports
 * back through the Ui methods this window overrides.
 */
#include "ui/preferences/Preferences.h"

#include "chart/ChartFont.h"
#include "core/App.h"
#include "core/CXMLErrors.h"
#include "core/DatabaseLocationFormat.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "platform/OSInfo.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/diskCache.h"
#include "ui/common/ControlTable.h"
#include "ui/common/MenuModel.h"
#include "ui/common/Prompts.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/WindowFront.h"
#include "ui/maintenance/ProgressBars.h"
#include "ui/maintenance/copyDatabaseStatusWindow.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>

using ui::ControlKind;

namespace {

const QString kFontTip = QStringLiteral(
    "The font that is used for all graphs and gauges unless you override it individually for the graph.");
constexpr int kSmallText = 11;  // the layouts' 9-point texts
// The port note's four lines fit its 54-point height only a size smaller.
constexpr int kPortNoteText = 10;
constexpr Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;

// A stored font that is not installed, with the family the graphs are
// drawn in instead ("Helvetica (drawn as Nimbus Sans)"): the greyed name
// alone read as if that font were in use.
QString notInstalledFontText(const QString& name)
{
    // QFontInfo names the family the platform really matched, while the requested font would only
    // repeat the stored name.
    const QString drawn = OSInfo::FamilyName(QFontInfo(ChartFont::make(ChartFont::parse(name), 12)).family());
    // An empty answer, or the same name in other letter case, adds nothing for the reader, so the
    // stored name goes back alone.
    if (drawn.isEmpty() || drawn.compare(name, Qt::CaseInsensitive) == 0)
        return name;
    return name + QStringLiteral(" (drawn as ") + drawn + QLatin1Char(')');
}

// The window's controls in creation order. A control inside a group box
// follows its group box. The focus order: Save, the groups from the top
// down, Cancel, the check boxes below the groups, and the font row last.
ui::ControlTable preferencesControls()
{
    // All geometry is given in the coordinates of the window's content, also for controls inside a
    // group box: GroupBox4 starts at y 368 and its Enabled box at y 392, which is 24 below the
    // group's top. Moving a group box therefore means moving the entries of its children as well.
    // Each .name must match the accessor of that name further down, since the accessors find
    // controls by it.
    return {
        {.name = "Savebutton",
         .kind = ControlKind::PushButton,
         .geometry = {401, 519, 80, 20},
         .anchors = kRightBottom,
         .text = "Save",
         .tabIndex = 0,
         .role = ui::ButtonRole::Default},
        {.name = "GroupBox2",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 79, 461, 188},
         .text = "Database Location and Maintenance:",
         .tabIndex = 1},
        {.name = "DefaultLocationButton",
         .kind = ControlKind::RadioButton,
         .parent = "GroupBox2",
         .geometry = {40, 115, 336, 20},
         .text = "Application Support Folder (default)",
         .tabIndex = 1,
         .checked = true},
        {.name = "CustomLocationButton",
         .kind = ControlKind::RadioButton,
         .parent = "GroupBox2",
         .geometry = {40, 147, 131, 20},
         .text = "Custom Location:",
         .tabIndex = 2},
        {.name = "CustomPathLabel",
         .kind = ControlKind::MultiLabel,
         .parent = "GroupBox2",
         .geometry = {183, 151, 278, 43},
         .text = "(none set)",
         .fontPixels = kSmallText,
         .selectable = true,
         .alignment = Qt::AlignLeft | Qt::AlignTop},
        // Its segments take the focus, in the place where the control is
        // made: after the location buttons, before the nightly check box.
        {.name = "SegmentedControl1",
         .kind = ControlKind::Custom,
         .parent = "GroupBox2",
         .geometry = {32, 206, 429, 24},
         .tabIndex = 3,
         .make = [](QWidget* parent) -> QWidget* {
             // The order of the captions is the order of the Segment enum, because
             // SegmentedControl1_Action switches on the index. Three times 143 makes the 429 of
             // the geometry above, so a fourth segment needs new numbers in both places.
             return new ui::SegmentedControl(parent,
                                             {QStringLiteral("Open existing"), QStringLiteral("Open parent folder"),
                                              QStringLiteral("Select new location")},
                                             143);
         }},
        {.name = "NightlyDatabaseCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox2",
         .geometry = {40, 242, 357, 20},
         .text = "Validate and repair database nightly if necessary.",
         .tabIndex = 4,
         .checked = true},
        {.name = "GroupBox3",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 279, 461, 77},
         .text = "Connection to Quenstar:",
         .tabIndex = 2},
        {.name = "Label1",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {40, 315, 63, 20},
         .text = "Address:"},
        {.name = "AddressField",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {115, 314, 113, 22},
         .text = Preferences::kDefaultAddress,
         .tabIndex = 5},
        {.name = "Label2",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {240, 316, 36, 20},
         .text = "Port:",
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.name = "PortField",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {288, 315, 80, 22},
         .text = Preferences::kDefaultPort,
         .tabIndex = 6},
        {.name = "defaultPortLabel",
         .kind = ControlKind::MultiLabel,
         .parent = "GroupBox3",
         .geometry = {380, 300, 97, 54},
         .text = "52301 for Quenstar versions 906 and later, set to 20300 for earlier versions",
         .fontPixels = kPortNoteText,
         .alignment = Qt::AlignLeft | Qt::AlignTop},
        {.name = "GroupBox4",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 368, 461, 109},
         .text = "Disk Cache:",
         .tabIndex = 3},
        {.name = "DiskCacheEnabledCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox4",
         .geometry = {40, 392, 92, 20},
         .text = "Enabled",
         .tabIndex = 7,
         .checked = true},
        {.name = "CacheSizeSlider",
         .kind = ControlKind::Slider,
         .parent = "GroupBox4",
         .geometry = {40, 443, 421, 23},
         .tabIndex = 8,
         .value = 400,
         .minimum = Preferences::kCacheMinimum,
         .maximum = Preferences::kCacheMaximum,
         .setup =
             [](QWidget* control) {
                 // The cast is not checked at run time; it relies on this entry's kind being
                 // Slider.
                 auto* slider = static_cast<QSlider*>(control);
                 slider->setSingleStep(1);
                 slider->setPageStep(20);
                 slider->setTickPosition(QSlider::NoTicks);
                 // With tracking on, valueChanged fires during a drag and not just on release, so
                 // the size label follows the thumb.
                 slider->setTracking(true);
             }},
        {.name = "CacheSizeLabel",
         .kind = ControlKind::Label,
         .parent = "GroupBox4",
         .geometry = {144, 419, 225, 20},
         .text = Preferences::CacheSizeText(400),
         .alignment = Qt::AlignCenter},
        {.name = "CacheInUseProgressbar",
         .kind = ControlKind::ProgressBar,
         .parent = "GroupBox4",
         .geometry = {231, 392, 230, 20},
         .value = 0,
         .maximum = 400},
        {.name = "Label3",
         .kind = ControlKind::Label,
         .parent = "GroupBox4",
         .geometry = {165, 392, 54, 20},
         .text = "In Use:",
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .geometry = {309, 519, 80, 20},
         .anchors = kRightBottom,
         .text = "Cancel",
         .tabIndex = 9,
         .role = ui::ButtonRole::Cancel},
        {.name = "RetinaCheckbox",
         .kind = ControlKind::CheckBox,
         .geometry = {20, 489, 277, 20},
         .anchors = Qt::LeftEdge | Qt::BottomEdge,
         .text = "Create Retina Resolution Graphs",
         .tabIndex = 10,
         .checked = true},
        {.name = "showDebugMenuCheckbox",
         .kind = ControlKind::CheckBox,
         .geometry = {20, 519, 186, 20},
         .text = "Show Debug Menu",
         .visible = false,
         .tabIndex = 11},
        {.name = "DrawTimeCheckbox",
         .kind = ControlKind::CheckBox,
         .geometry = {295, 489, 186, 20},
         .text = "Draw graph build time",
         .tabIndex = 12},
        {.name = "DefaultFontPopup",
         .kind = ControlKind::PopupMenu,
         .geometry = {114, 22, 302, 20},
         .tabIndex = 13,
         .toolTip = kFontTip},
        {.name = "Label4",
         .kind = ControlKind::Label,
         .geometry = {20, 20, 95, 20},
         .text = "Default Font:",
         .toolTip = kFontTip},
        {.name = "FontDemoLabel",
         .kind = ControlKind::Label,
         .geometry = {127, 41, 354, 33},
         .text = "This Font Will Be Used For Drawing",
         .alignment = Qt::AlignRight | Qt::AlignVCenter,
         .toolTip = kFontTip},
        {.name = "ApplyFontButton",
         .kind = ControlKind::PushButton,
         .geometry = {428, 20, 53, 20},
         .anchors = kRightBottom,
         .text = "Apply",
         .tabIndex = 14},
    };
}

// Gives the handlers a reference they can use without a null test: a state with no preferences
// document throws here. The handlers fetch it anew on each call and do not keep it.
CXML& prefs(const ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("the preferences window needs the preferences document");
    return *state.PrefRoot;
}

// The copy sheet as the relocation drives it.
class CopySheetAdapter : public DatabaseRelocation::CopySheet {
public:
    explicit CopySheetAdapter(QWidget* parent) : m_sheet(new copyDatabaseStatusWindow(parent))
    {
        // The sheet deletes itself when it closes, which can happen while the relocation still
        // holds this adapter. The QPointer then turns null, and the methods below test it before
        // they touch the sheet.
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet->show();
    }
    // A relocation that ends early, by a return or an exception, still takes its sheet off the
    // screen. After an explicit close() the pointer is null and this does nothing.
    ~CopySheetAdapter() override { close(); }
    bool cancelled() const override { return m_sheet && m_sheet->cancelled(); }
    void incrementDisplay(const QString& text) override
    {
        if (m_sheet)
            m_sheet->incrementDisplay(text);
    }
    void setTotalText(const QString& text) override
    {
        if (m_sheet)
            m_sheet->totalBytesLabel()->setText(text);
    }
    void setStatus(const QString& text) override
    {
        if (m_sheet) {
            m_sheet->StatusLabel()->setText(text);
            // Paints at once instead of waiting for the event loop, so the new status is seen even
            // when a long copy step follows directly.
            m_sheet->repaint();
        }
    }
    void setMaximum(qint64 maximum) override
    {
        // The relocation counts in 64 bits while QProgressBar holds plain ints, so both the
        // maximum and the value go through ProgressBars instead of straight to the bar.
        if (m_sheet)
            ProgressBars::SetMaximum(m_sheet->ProgressBar1(), maximum);
    }
    void setValue(qint64 value) override
    {
        if (m_sheet)
            ProgressBars::SetValue(m_sheet->ProgressBar1(), value);
    }
    void close() override
    {
        if (m_sheet)
            m_sheet->closeSheet();
        // Deletion after a close is deferred, so the pointer would stay set for a while; clearing
        // it makes later calls on this adapter do nothing from now on.
        m_sheet = nullptr;
    }

private:
    // Does not own the sheet: the sheet belongs to its parent widget and to its own
    // delete-on-close.
    QPointer<copyDatabaseStatusWindow> m_sheet;
};

}  // namespace

Preferences* Preferences::Instance(QPointer<Preferences>& open, App& app, Services& services, const StoreModules& store,
                                   MenuBar1& bar, GraphingModule* graphs)
{
    // A window that has closed is on its way out: the next opening builds a
    // new one, read afresh from the preferences.
    if (!open || open->m_closed)
        open = new Preferences(app, services, store, bar);
    // A null `graphs` leaves the module from an earlier call in place, so asking for the open
    // window without one does not stop its redraws.
    if (graphs)
        open->m_graphs = graphs;
    return open;
}

// A window that is still open comes forward as it stands, with the unsaved edits in its controls;
// only a newly built one reads the preferences.
void Preferences::ShowPreferences(QPointer<Preferences>& open, App& app, Services& services, const StoreModules& store,
                                  GraphingModule& graphs, MenuBar1& bar)
{
    Preferences* window = Instance(open, app, services, store, bar, &graphs);
    window->show();
    ui::BringToFront(window);
}

Preferences::Preferences(App& app, Services& services, const StoreModules& store, MenuBar1& bar)
    : mApp(app), mServices(services), mStore(store), mBar(bar)
{
    setObjectName(QStringLiteral("Preferences"));
    setWindowTitle(kTitle);
    // The window deletes itself after closing, which is why openers hold it in a QPointer and not
    // as an owned object.
    setAttribute(Qt::WA_DeleteOnClose);
    // A movable modal window with a close and a minimise button.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The controls sit at the layout's coordinates below the menu bar.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PreferencesContent"));
    content->setFixedSize(501, 559);
    // The accessors look controls up by name, so the table has to be built before the first
    // connect below.
    ui::BuildControls(content, preferencesControls());
    ui::SetWindowContent(this, content, &mBar);

    // The wiring of every handled event, in one place.
    connect(Savebutton(), &QPushButton::clicked, this, [this] { Savebutton_Action(); });
    // toggled fires when the button goes off as well as on, and also when code sets it; the
    // handler sorts these cases out itself. The custom button has no handler: choosing it by hand
    // moves no database, as that takes a folder from the segmented control.
    connect(DefaultLocationButton(), &QRadioButton::toggled, this, [this] { DefaultLocationButton_Action(); });
    SegmentedControl1()->onAction = [this](int index) { SegmentedControl1_Action(index); };
    connect(CacheSizeSlider(), &QSlider::valueChanged, this, [this] { CacheSizeSlider_ValueChanged(); });
    auto* timer = new QTimer(this);
    // The accessor refreshCacheDisplay() finds the timer by this object name, just as the table's
    // controls are found by theirs.
    timer->setObjectName(QStringLiteral("refreshCacheDisplay"));
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { refreshCacheDisplay_Action(); });
    timer->start();
    connect(CancelButton(), &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(showDebugMenuCheckbox(), &QCheckBox::toggled, this, [this] { showDebugMenuCheckbox_Action(); });
    connect(DefaultFontPopup(), &QComboBox::currentIndexChanged, this, [this] { DefaultFontPopup_Change(); });
    connect(ApplyFontButton(), &QPushButton::clicked, this, [this] { ApplyFontButton_Action(); });

    // These steps run after the wiring on purpose: setting the slider and the font popup updates
    // the size label and the font sample through their handlers. The font list has to be filled
    // before Event_Open searches it for the stored font.
    showDebugMenuCheckbox_Open();
    DefaultFontPopup_Open();
    Event_Open();
}

void Preferences::closeEvent(QCloseEvent* event)
{
    // Instance() reads this flag. Deletion comes later than the close, and until then the opener's
    // pointer still leads to this window.
    m_closed = true;
    QDialog::closeEvent(event);
}

// ---- accessors ----

#define VEMO_ACCESSOR(Type, Name)                                                                                      \
    Type* Preferences::Name() const                                                                                    \
    {                                                                                                                  \
        return ui::Control<Type>(this, QStringLiteral(#Name));                                                         \
    }
// Each line makes an accessor that looks up the control whose object name equals the function's
// name. Renaming a control means changing the table entry, this line and the declaration in the
// header together; the lookup is by string, so a mismatch shows only at run time.
VEMO_ACCESSOR(QPushButton, Savebutton)
VEMO_ACCESSOR(QGroupBox, GroupBox2)
VEMO_ACCESSOR(QRadioButton, DefaultLocationButton)
VEMO_ACCESSOR(QRadioButton, CustomLocationButton)
VEMO_ACCESSOR(QLabel, CustomPathLabel)
VEMO_ACCESSOR(ui::SegmentedControl, SegmentedControl1)
VEMO_ACCESSOR(QCheckBox, NightlyDatabaseCheckbox)
VEMO_ACCESSOR(QGroupBox, GroupBox3)
VEMO_ACCESSOR(QLabel, Label1)
VEMO_ACCESSOR(QLineEdit, AddressField)
VEMO_ACCESSOR(QLabel, Label2)
VEMO_ACCESSOR(QLineEdit, PortField)
VEMO_ACCESSOR(QLabel, defaultPortLabel)
VEMO_ACCESSOR(QGroupBox, GroupBox4)
VEMO_ACCESSOR(QCheckBox, DiskCacheEnabledCheckbox)
VEMO_ACCESSOR(QSlider, CacheSizeSlider)
VEMO_ACCESSOR(QLabel, CacheSizeLabel)
VEMO_ACCESSOR(QProgressBar, CacheInUseProgressbar)
VEMO_ACCESSOR(QLabel, Label3)
VEMO_ACCESSOR(QTimer, refreshCacheDisplay)
VEMO_ACCESSOR(QPushButton, CancelButton)
VEMO_ACCESSOR(QCheckBox, RetinaCheckbox)
VEMO_ACCESSOR(QCheckBox, showDebugMenuCheckbox)
VEMO_ACCESSOR(QCheckBox, DrawTimeCheckbox)
VEMO_ACCESSOR(QComboBox, DefaultFontPopup)
VEMO_ACCESSOR(QLabel, Label4)
VEMO_ACCESSOR(QLabel, FontDemoLabel)
VEMO_ACCESSOR(QPushButton, ApplyFontButton)
#undef VEMO_ACCESSOR

// ---- opening ----

void Preferences::showDebugMenuCheckbox_Open()
{
    // The table creates the check box hidden, and the key is looked at once, while the window is
    // being built. Event_Open also shows the box when the stored switch is on, so a user who has
    // the menu can turn it off without the key.
    if (mServices.keys.OptionDown())
        showDebugMenuCheckbox()->setVisible(true);
}

void Preferences::DefaultFontPopup_Open()
{
    QComboBox* popup = DefaultFontPopup();
    // The first row added shows as chosen, but nobody chose it: the sample
    // keeps the system font until the opening finds the stored font.
    const QSignalBlocker quiet(popup);
    for (const QString& name : mApp.state.fontList)
        popup->addItem(name);
}

void Preferences::Event_Open()
{
    CXML& doc = prefs(mApp.state);
    // Raised until this method returns. The location and debug handlers leave at once while it is
    // up, so filling the window neither moves a database nor saves the debug switch again. The
    // slider and font handlers do not test it, and their labels are meant to follow.
    ui::SettingUpGuard guard(SettingUP);
    NightlyDatabaseCheckbox()->setChecked(doc.getBooleanValue(QStringLiteral("PerformNightlyValidation"), true));
    // An empty path means no custom place is recorded, and the table's own state stands: the
    // default button checked and \"(none set)\" in the label.
    if (!locationPath().isEmpty()) {
        // The custom button is checked first because Qt does not let the checked button of an
        // exclusive group be unchecked directly; it gives way only when another one is checked.
        CustomLocationButton()->setChecked(true);
        DefaultLocationButton()->setChecked(false);
        CustomPathLabel()->setText(locationPath());
    }
    AddressField()->setText(doc.GetStringValue(QStringLiteral("QSAddress"), kDefaultAddress));
    PortField()->setText(doc.GetStringValue(QStringLiteral("QSPort"), kDefaultPort));
    // Taken from the running cache and not from the document, as is the slider's value below. Save
    // writes both places.
    DiskCacheEnabledCheckbox()->setChecked(mStore.cache.diskCacheEnabled);
    // The slider offers 200 to 5,000 nodes; a live limit outside that range
    // shows at the nearest end, and Save stores what the slider shows.
    CacheSizeSlider()->setValue(int(std::clamp<qint64>(mStore.cache.kChunkLimit, kCacheMinimum, kCacheMaximum)));
    DrawTimeCheckbox()->setChecked(doc.getBooleanValue(QStringLiteral("DrawBuildTimes"), false));
    // Fills the bar now; otherwise it would show the table's values until the timer's first tick a
    // second later.
    refreshCacheDisplay_Action();
    RetinaCheckbox()->setChecked(doc.getBooleanValue(QStringLiteral("retina"), true));
    if (doc.getBooleanValue(QStringLiteral("showDebugMenu"), false)) {
        showDebugMenuCheckbox()->setVisible(true);
        showDebugMenuCheckbox()->setChecked(true);
    }
    // Remembers the font as it was at opening. Apply changes the document but not this copy, which
    // is what lets Cancel put the old font back.
    SavedFontName = doc.GetStringValue(QStringLiteral("font"), kDefaultFont);
    QComboBox* popup = DefaultFontPopup();
    for (int row = 0; row < popup->count(); ++row) {
        if (popup->itemText(row).compare(SavedFontName, Qt::CaseInsensitive) == 0) {
            popup->setCurrentIndex(row);
            // Set here as well as by the popup's handler: when the stored font is in the first
            // row, that row is already current from filling the list, so setCurrentIndex changes
            // nothing and sends no signal.
            FontDemoLabel()->setFont(ui::ControlFont(0, false, SavedFontName));
            return;
        }
        YieldToNextThread();
    }
    // The stored font is not installed (removed since it was chosen). The
    // first row has shown as chosen since it was added, and Save and Apply
    // stored it, a font the user never chose: a Save that changed only the
    // port changed the drawing font. With no row chosen they keep the stored
    // one, whose name the popup shows until the user chooses a row, with
    // the font drawn in its place.
    const QSignalBlocker quiet(popup);
    popup->setPlaceholderText(notInstalledFontText(SavedFontName));
    // With signals blocked, DefaultFontPopup_Change does not run and the sample is not given the
    // popup's empty text as its font. The placeholder set above shows only while no row is
    // current.
    popup->setCurrentIndex(-1);
}

// Returns a reference to the application's own record, so assigning to it or clearing it here
// changes what the rest of the program sees. It is separate from the location file, which the
// callers handle on their own.
QString& Preferences::locationPath()
{
    return mApp.databaseLocationPath;
}

// ---- saving and cancelling ----

void Preferences::Savebutton_Action()
{
    // The port is checked before anything is stored, so unusable text leaves the document, the
    // cache and the window as they were.
    CXML& doc = prefs(mApp.state);
    // The port is a TCP port: anything else could never connect.
    bool isNumber = false;
    // Empty text, letters, a fraction, or a number too large for 64 bits all leave isNumber false.
    // Blanks around the digits are accepted.
    const qint64 typedPort = PortField()->text().trimmed().toLongLong(&isNumber);
    if (!isNumber) {
        mServices.prompts.showMessage(this, kBadPort);
        return;
    }
    // A typed 70000 becomes 65535, and 0 or -5 becomes 1. The typed value is kept beside it so the
    // user can be told of the change after a successful save.
    const qint64 storedPort = std::clamp<qint64>(typedPort, 1, 65535);
    // The comparison below uses this normalised text, so typing 052301 over a stored 52301 does
    // not count as a change.
    const QString port = QString::number(storedPort);
    // Either setting takes effect only when the link next connects.
    if (doc.GetStringValue(QStringLiteral("QSAddress"), kDefaultAddress)
                .compare(AddressField()->text(), Qt::CaseInsensitive) != 0 ||
        doc.GetStringValue(QStringLiteral("QSPort"), kDefaultPort).compare(port, Qt::CaseInsensitive) != 0)
        mServices.prompts.showMessage(this, kRestartNotice);
    // The comparison above has to come before these writes; afterwards the stored and the typed
    // values would agree and the restart notice would never show.
    doc.SetStringValue(QStringLiteral("QSAddress"), AddressField()->text());
    doc.SetIntegervalue(QStringLiteral("QSPort"), port.toLongLong());
    doc.SetBooleanValue(QStringLiteral("PerformNightlyValidation"), NightlyDatabaseCheckbox()->isChecked());
    doc.SetBooleanValue(QStringLiteral("enableCache"), DiskCacheEnabledCheckbox()->isChecked());
    // Has to be worked out before the next line overwrites the live flag.
    const bool switchingOff = mStore.cache.diskCacheEnabled && !DiskCacheEnabledCheckbox()->isChecked();
    mStore.cache.diskCacheEnabled = DiskCacheEnabledCheckbox()->isChecked();
    const int nodes = qBound(kCacheMinimum, CacheSizeSlider()->value(), kCacheMaximum);
    doc.SetIntegervalue(QStringLiteral("cacheNodeSize"), nodes);
    // The old limit is kept for the test below. Going from 400 to 200 nodes clears the cache,
    // while 400 to 800 keeps it. A live limit of 6000 is shown as 5000, so saving it untouched
    // also counts as lowering it.
    const qint64 oldLimit = mStore.cache.kChunkLimit;
    mStore.cache.kChunkLimit = nodes;
    doc.SetBooleanValue(QStringLiteral("DrawBuildTimes"), DrawTimeCheckbox()->isChecked());
    mStore.cache.drawRenderTimes = DrawTimeCheckbox()->isChecked();
    if (switchingOff || nodes < oldLimit)
        mStore.cache.ClearDiskCache(nullptr);
    doc.SetBooleanValue(QStringLiteral("retina"), RetinaCheckbox()->isChecked());
    if (DefaultFontPopup()->currentIndex() >= 0)
        doc.SetStringValue(QStringLiteral("font"), DefaultFontPopup()->currentText());
    try {
        Globals::SavePreferences(mApp.state);
    } catch (const std::exception& error) {
        // The settings are in memory; the window stays open so the user can
        // try again or cancel.
        Globals::WriteLog(QStringLiteral("the preferences could not be saved: ") + QString::fromUtf8(error.what()),
                          Globals::kError);
        mServices.prompts.showMessage(this, kSaveFailed + QString::fromUtf8(error.what()));
        return;
    }
    // The user is told what the link will use, not left to find out.
    if (storedPort != typedPort)
        mServices.prompts.showMessage(this, kPortStored.arg(storedPort));
    // Reached only when the file was written. The shown graphs are rebuilt on every such save,
    // without checking which setting changed.
    redrawShownGraphs();
    close();
}

// Undoes just the font, which Apply may already have put into the document. The debug switch and a
// new database location were carried out when they were chosen and stay. Other edits exist only in
// the controls and vanish with the window.
void Preferences::CancelButton_Action()
{
    CXML& doc = prefs(mApp.state);
    // Without an applied change the names agree and no graph is rebuilt. Letter case is ignored,
    // as in the search when the window opens.
    if (doc.GetStringValue(QStringLiteral("font"), kDefaultFont).compare(SavedFontName, Qt::CaseInsensitive) != 0) {
        doc.SetStringValue(QStringLiteral("font"), SavedFontName);
        redrawShownGraphs();
    }
    close();
}

void Preferences::redrawShownGraphs()
{
    if (!m_graphs)
        return;
    // Graph positions count from 1 up to and including the count, which is read once before the
    // loop. A position that yields no graph is skipped, and so is a graph that is not on display.
    const qint64 count = m_graphs->GetGraphCount();
    for (qint64 position = 1; position <= count; ++position) {
        if (const GraphRef graph = m_graphs->GetGraphByIndex(position); graph && graph->isBeingDisplayed())
            graph->BuildGraph();
        YieldToNextThread();
    }
}

// ---- disk cache, font, debug switch ----

QString Preferences::CacheSizeText(int nodes)
{
    // Widened to 64 bits before multiplying, since an int would overflow above 268,435 nodes. For
    // 5000 nodes: 40,000,000 bytes / 1024 / 1024 = 38.147, shown with one decimal as \"38.1 meg
    // (5000 nodes)\". The C locale keeps the decimal point the same in every language setting.
    const double megabytes = double(qint64(nodes) * 8000) / 1024 / 1024;
    return Format(megabytes, QStringLiteral("#.0"), QLocale::c()) + QStringLiteral(" meg (") + QString::number(nodes) +
           QStringLiteral(" nodes)");
}

void Preferences::CacheSizeSlider_ValueChanged()
{
    // Changes only the text; the cache's limit stays as it is until Save.
    CacheSizeLabel()->setText(CacheSizeText(CacheSizeSlider()->value()));
}

void Preferences::refreshCacheDisplay_Action()
{
    QProgressBar* bar = CacheInUseProgressbar();
    // The bar is measured against the limit in force, not against the slider's unsaved value. The
    // maximum goes first because QProgressBar ignores a value above its current maximum.
    ProgressBars::SetMaximum(bar, mStore.cache.kChunkLimit);
    ProgressBars::SetValue(bar, qint64(mStore.cache.ActiveDiskChunks.size()) - 1);
}

void Preferences::showDebugMenuCheckbox_Action()
{
    // Event_Open ticks the box from the stored setting, which also fires toggled; without this
    // test each opening would save the preferences again.
    if (SettingUP)
        return;
    const bool on = showDebugMenuCheckbox()->isChecked();
    mBar.DebugMenuItem().setVisible(on);
    prefs(mApp.state).SetBooleanValue(QStringLiteral("showDebugMenu"), on);
    // Applied at once, so saved at once: a save that fails is told and tried
    // again, as every change of the preferences is.
    QString why;
    if (!Globals::SaveChangedPreferences(mApp.state, QStringLiteral("the Debug menu's switch"),
                                         QStringLiteral("the menu shows as set"), &why))
        mServices.prompts.showMessage(this, kSaveFailed + why);
}

void Preferences::DefaultFontPopup_Change()
{
    // Changes the sample only. The graphs get the font through Apply or Save.
    FontDemoLabel()->setFont(ui::ControlFont(0, false, DefaultFontPopup()->currentText()));
}

void Preferences::ApplyFontButton_Action()
{
    // With no row chosen the popup's text is empty, and storing it would replace the stored font's
    // name with nothing.
    if (DefaultFontPopup()->currentIndex() < 0)
        return;
    // Goes into the document in memory so the redraw can use it; this handler does not write the
    // file. Cancel takes it back from SavedFontName.
    prefs(mApp.state).SetStringValue(QStringLiteral("font"), DefaultFontPopup()->currentText());
    redrawShownGraphs();
}

// ---- database folder choices ----

void Preferences::DefaultLocationButton_Action()
{
    // Choosing the custom button switches this one off and fires toggled too; only a change to
    // checked, made by the user, may start a move.
    if (SettingUP || !DefaultLocationButton()->isChecked())
        return;
    const FolderItem folder =
        FolderItem::SpecialFolder(SpecialFolderKind::ApplicationSupport).Child(App::kDefaultFolderName);
    // mkpath also creates missing parent folders, so this works where the application support
    // folder itself does not exist yet.
    if (!folder.Exists())
        QDir().mkpath(folder.NativePath());
    // This happens, for example, after Open existing has recorded another folder while the program
    // still runs on the default one: choosing the default again withdraws that choice without
    // moving anything.
    if (folder == mStore.catalogue.state().gDatabaseFolder) {
        // Already there: only the record of a custom place goes.
        DatabaseRelocation::DeleteLocationFile();
        locationPath().clear();
        CustomPathLabel()->setText(kNoPath);
        return;
    }
    // The location file stays until the database is in the default folder:
    // a failed move must leave the next start finding the database.
    if (moveOrCopyDatabase(folder)) {
        DatabaseRelocation::DeleteLocationFile();
        locationPath().clear();
        CustomPathLabel()->setText(kNoPath);
    } else {
        // The user's click has already moved the mark to the default button, so a failed move has
        // to hand it back. The guard keeps the handlers from taking this as another choice.
        ui::SettingUpGuard guard(SettingUP);
        CustomLocationButton()->setChecked(!locationPath().isEmpty() ||
                                           mStore.catalogue.state().gDatabaseFolder != folder);
    }
}

void Preferences::SegmentedControl1_Action(int index)
{
    Prompts& prompts = mServices.prompts;
    switch (index) {
    case OpenExisting: {
        const std::optional<QString> chosen = prompts.askFolder(
            this, QStringLiteral("Select database folder"), QStringLiteral("Select an existing Vemo database folder."),
            QStringLiteral("Select"), FolderItem::SpecialFolder(SpecialFolderKind::Home).NativePath());
        if (!chosen)
            return;
        const FolderItem folder(*chosen);
        // Written before anything else changes: if it fails, the application's record, the label
        // and the buttons still show the old place.
        if (!DatabaseRelocation::WriteLocationFile(folder.NativePath(), mServices.files)) {
            prompts.showMessage(this, kLocationNotWritable);
            return;
        }
        newDatabaseLocation = folder;
        // The label shows the path as the location file holds it.
        locationPath() = DatabaseLocationFormat::Encode(folder.NativePath());
        CustomPathLabel()->setText(locationPath());
        {
            ui::SettingUpGuard guard(SettingUP);
            CustomLocationButton()->setChecked(true);
        }
        // The program keeps the database it has open (its units and files
        // stay where they are) until the restart opens the chosen one:
        // pointing only some references at the new folder would mix the two.
        prompts.showMessage(this, kNewDatabaseSelected);
        return;
    }
    case OpenParentFolder:
        // Shows the folder of the database in use now, which after Open existing is not yet the
        // one chosen for the next start.
        mBar.desktop.RevealInFileManager(mStore.catalogue.state().gDatabaseFolder.NativePath());
        return;
    case SelectNewLocation: {
        const std::optional<QString> chosen = prompts.askFolder(
            this, QStringLiteral("Select New Database Location"),
            QStringLiteral("The database will be moved to the new location."), QStringLiteral("Select"),
            FolderItem::SpecialFolder(SpecialFolderKind::Documents).NativePath());
        if (!chosen) {
            CustomPathLabel()->setText(locationPath().isEmpty() ? kNoPath : locationPath());
            return;
        }
        // The chosen folder is the parent: the database goes into a subfolder of it with the
        // default folder name. Open existing differs, as there the chosen folder is the database
        // folder itself.
        newDatabaseLocation = FolderItem(*chosen);
        const FolderItem target = newDatabaseLocation.Child(App::kDefaultFolderName);
        if (target.Exists() && !target.IsFolder()) {
            prompts.showMessage(this, QStringLiteral("a file by the name of \"") + App::kDefaultFolderName +
                                          QStringLiteral("\" already exists at this location and was not overwritten"));
            return;
        }
        // Remembered so that the clean-up after a failed move removes only a folder that was made
        // here, not an empty one the user already had.
        const bool made = !target.Exists();
        if (made)
            target.CreateAsFolder();
        if (moveOrCopyDatabase(target)) {
            locationPath() = DatabaseLocationFormat::Encode(mStore.catalogue.state().gDatabaseFolder.NativePath());
            CustomPathLabel()->setText(locationPath());
            ui::SettingUpGuard guard(SettingUP);
            CustomLocationButton()->setChecked(true);
        } else if (made && target.Exists() && target.Children().isEmpty()) {
            // Deleted only if it was made above and is still empty; a folder that received files
            // from a move that broke off is left alone.
            target.Delete();
        }
        return;
    }
    default:
        return;
    }
}

// Shared by both ways of moving, back to the default folder and to a new place. The callers change
// the location record and the buttons only when it returns true.
bool Preferences::moveOrCopyDatabase(const FolderItem& newFolder)
{
    // The class name is needed in the call, as the plain name would find this method again.
    // Passing *this lets the relocation show messages, open the copy sheet and set the location
    // path through the overrides below.
    if (!DatabaseRelocation::moveOrCopyDatabase(mStore.catalogue, newFolder, *this, mStore.metaUnits))
        return false;
    // The program records into the new folder now: a later start on it must
    // hand over to this one.
    if (mApp.parts.instance)
        mApp.parts.instance->databaseMoved(mStore.catalogue.state().gDatabaseFolder);
    return true;
}

void Preferences::showMessage(const QString& text)
{
    mServices.prompts.showMessage(this, text);
}

std::unique_ptr<DatabaseRelocation::CopySheet> Preferences::openCopySheet()
{
    // The relocation owns the adapter, and destroying it closes the sheet, so the sheet lasts no
    // longer than the relocation holds on to it.
    return std::make_unique<CopySheetAdapter>(this);
}

void Preferences::setLocationPath(const QString& locationText)
{
    // Stores the text just as the relocation gives it, without the Encode step used in
    // SegmentedControl1_Action, and keeps the record and the label in step.
    locationPath() = locationText;
    CustomPathLabel()->setText(locationText);
}
