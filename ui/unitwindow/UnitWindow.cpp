#include "ui/unitwindow/UnitWindow.h"

#include "core/CXML.h"
#include "core/Log.h"
#include "platform/NumberFormat.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "store/cDatabase.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitRewriteLock.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"
#include "ui/common/MenuModel.h"
#include "ui/common/Prompts.h"
#include "ui/common/WindowFront.h"
#include "ui/unitwindow/FilterByRangeNumber.h"
#include "ui/unitwindow/QueryListWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

namespace {

const QString kUnitEnabled = QStringLiteral("Enabled");
const QString kUnitIgnoreOff = QStringLiteral("IgnoreOff");
const QString kSaveAll = QStringLiteral("SaveAll");
const QString kUnitReapDays = QStringLiteral("ReapDays");
const QString kUseMin = QStringLiteral("UseMinValue");
const QString kMinValue = QStringLiteral("MinValue");
const QString kUseMax = QStringLiteral("UseMaxValue");
const QString kMaxValue = QStringLiteral("MaxValue");
const QString kCountPattern = QStringLiteral("#,###,###,###,###");

// The three segments "Validate", "Rebuild" and "Filter" side by side; a
// click reports its segment and leaves none selected.
class SegmentedControl : public QWidget {
public:
    explicit SegmentedControl(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        int index = 0;
        for (const char* caption : {"Validate", "Rebuild", "Filter"}) {
            auto* segment = new QToolButton(this);
            segment->setText(QString::fromLatin1(caption));
            segment->setObjectName(QStringLiteral("segment%1").arg(index));
            segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            segment->setFont(ui::ControlFont(ui::kSmallSystemFontPixels));
            row->addWidget(segment);
            connect(segment, &QToolButton::clicked, this, [this, index] {
                if (clicked)
                    clicked(index);
            });
            ++index;
        }
    }
    std::function<void(int)> clicked;
};

// The date of a record the unit holds, or none for a unit without records:
// a reap that empties a unit keeps the date of the newest record it took
// (the store still refuses older values), and a rebuild that keeps no
// record leaves a date of 0 seconds; neither names a record to show.
std::optional<DateValue> heldRecordDate(const cDatabase& unit, const std::optional<DateValue>& date)
{
    if (unit.RecordCount == 0)
        return std::nullopt;
    return date;
}

// The space the file's data takes on disk (whole allocation blocks); 0 for
// a missing file.
double physicalLength(const std::shared_ptr<FolderItem>& file)
{
    if (!file)
        return 0;
    struct stat info {};
    if (::stat(file->NativePath().toLocal8Bit().constData(), &info) != 0)
        return 0;
    return double(info.st_blocks) * 512.0;
}

}  // namespace

const std::vector<UnitWindow::ReapRow>& UnitWindow::ReapRows()
{
    // 6 months and 1 year keep a day more than the calendar's shortest.
    static const std::vector<ReapRow> rows{{"30 days", 30}, {"60 days", 60},   {"90 days", 90}, {"6 months", 186},
                                           {"1 year", 366}, {"5 years", 1825}, {"forever", -1}};
    return rows;
}

const ui::ControlTable& UnitWindow::Controls()
{
    using ui::ControlKind;
    // The summary's 10-point labels, at one pixel a point as everywhere.
    const int tenPoint = 10;
    static const ui::ControlTable table{
        {.name = "GroupBox1",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 45, 425, 61},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge,
         .tabIndex = 1},
        {.name = "StaticText1",
         .parent = "GroupBox1",
         .geometry = {34, 45, 83, 20},
         .text = "Record Count:",
         .fontPixels = tenPoint},
        {.name = "RecordCountText",
         .parent = "GroupBox1",
         .geometry = {121, 45, 88, 20},
         .text = "none",
         .fontPixels = tenPoint},
        {.name = "StaticText2",
         .parent = "GroupBox1",
         .geometry = {34, 66, 64, 20},
         .text = "First Record:",
         .fontPixels = tenPoint},
        {.name = "FirstRecordText",
         .parent = "GroupBox1",
         .geometry = {100, 66, 143, 20},
         .text = "2/3/98",
         .fontPixels = tenPoint},
        {.name = "StaticText3",
         .parent = "GroupBox1",
         .geometry = {255, 65, 64, 20},
         .text = "Last Record:",
         .fontPixels = tenPoint},
        {.name = "LastRecordText",
         .parent = "GroupBox1",
         .geometry = {316, 65, 123, 20},
         .text = "2/3/98",
         .fontPixels = tenPoint},
        {.name = "StaticText4",
         .parent = "GroupBox1",
         .geometry = {34, 86, 64, 20},
         .text = "Data Size:",
         .fontPixels = tenPoint},
        {.name = "DataSizeText",
         .parent = "GroupBox1",
         .geometry = {100, 86, 67, 20},
         .text = "1024",
         .fontPixels = tenPoint},
        {.name = "StaticText5",
         .parent = "GroupBox1",
         .geometry = {171, 86, 64, 20},
         .text = "Index Size:",
         .fontPixels = tenPoint},
        {.name = "IndexSizeText",
         .parent = "GroupBox1",
         .geometry = {237, 86, 67, 20},
         .text = "1024",
         .fontPixels = tenPoint},
        {.name = "StaticText6",
         .parent = "GroupBox1",
         .geometry = {308, 86, 64, 20},
         .text = "Index Nodes:",
         .fontPixels = tenPoint},
        {.name = "IndexNodesText",
         .parent = "GroupBox1",
         .geometry = {374, 86, 67, 20},
         .text = "1024",
         .fontPixels = tenPoint},

        // The query group and its two pickers, which belong to the window,
        // share the window's first tab place; equal places keep the table's
        // order. So Tab runs start and end date, the storage group, then
        // the action bar, and back to the dates.
        {.name = "GroupBox2",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 319, 426, 102},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
         .text = "Run A Query:",
         .tabIndex = 0},
        {.name = "RunQueryButton",
         .kind = ControlKind::BevelButton,
         .parent = "GroupBox2",
         .geometry = {352, 355, 74, 22},
         .anchors = Qt::RightEdge | Qt::TopEdge,
         .text = "Run"},
        {.name = "Label1",
         .parent = "GroupBox2",
         .geometry = {40, 348, 35, 20},
         .text = "Start:",
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.name = "Label4", .parent = "GroupBox2", .geometry = {40, 382, 34, 20}, .text = "End:"},
        {.name = "PopupArrow1",
         .kind = ControlKind::Custom,
         .parent = "GroupBox2",
         .geometry = {29, 344, 17, 14},
         .make = [](QWidget* parent) -> QWidget* {
             auto* arrow = new QToolButton(parent);
             arrow->setArrowType(Qt::DownArrow);
             arrow->setAutoRaise(true);
             // An arrow for the mouse: Tab passes it by.
             arrow->setFocusPolicy(Qt::NoFocus);
             return arrow;
         }},
        {.name = "QueryStartDatePicker",
         .kind = ControlKind::DateTimePicker,
         .geometry = {87, 348, 240, 22},
         .tabIndex = 0},
        {.name = "QueryEndDatePicker",
         .kind = ControlKind::DateTimePicker,
         .geometry = {87, 382, 239, 20},
         .tabIndex = 0},

        {.name = "GroupBox3",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 118, 425, 189},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge,
         .tabIndex = 2},
        {.name = "EnabledCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {35, 129, 93, 20},
         .text = "Enabled",
         .checked = true},
        {.name = "IgnoreOffCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {54, 160, 281, 20},
         .text = "Ignore Offs (good for motion reports)"},
        {.name = "StaticText7", .parent = "GroupBox3", .geometry = {168, 130, 100, 20}, .text = "Save data for:"},
        {.name = "ReapPopup",
         .kind = ControlKind::PopupMenu,
         .parent = "GroupBox3",
         .geometry = {271, 128, 116, 20},
         .items = {"30 days", "60 days", "90 days", "1 year", "Forever"}},
        // Reaches the group's right edge: the box is 412 wide in the layout,
        // wider than the group, and its text would run past the window.
        {.name = "SaveAllCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {54, 194, 385, 20},
         .text = "Save ALL Datapoints (even if the same as the last one)"},
        {.name = "minCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {54, 231, 155, 20},
         .text = "ignore values below"},
        {.name = "MinField", .kind = ControlKind::TextField, .parent = "GroupBox3", .geometry = {212, 229, 80, 22}},
        {.name = "maxCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {54, 265, 155, 20},
         .text = "ignore values above"},
        {.name = "MaxField", .kind = ControlKind::TextField, .parent = "GroupBox3", .geometry = {212, 263, 80, 22}},
        {.name = "debugIndexButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox3",
         .geometry = {304, 231, 135, 20},
         .text = "debug index",
         .visible = false},
        {.name = "Invalidate",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox3",
         .geometry = {304, 265, 135, 20},
         .text = "invalidate cache",
         .visible = false},

        {.name = "UnitNameText",
         .geometry = {20, 7, 426, 26},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge,
         .tabIndex = 3,
         .fontPixels = 14,
         .bold = true},
        // Never shown, and placed outside the window.
        {.name = "errorButton",
         .kind = ControlKind::PushButton,
         .geometry = {-34, 555, 154, 20},
         .anchors = Qt::LeftEdge | Qt::BottomEdge,
         .text = "Add an error",
         .visible = false,
         .tabIndex = 5},
        {.name = "DeleteButton",
         .kind = ControlKind::BevelButton,
         .geometry = {20, 431, 106, 22},
         .text = "Delete",
         .tabIndex = 6},
        {.name = "SegmentedControl1",
         .kind = ControlKind::Custom,
         .geometry = {198, 433, 247, 24},
         .tabIndex = 7,
         .make = [](QWidget* parent) -> QWidget* { return new SegmentedControl(parent); }},
    };
    return table;
}

UnitWindow* UnitWindow::Make(cDatabase& unit, Services& services, MaintenanceThreads& threads, ui::MenuModel* menus)
{
    auto* window = new UnitWindow(services, threads, menus);
    window->show();
    window->SetupForUnit(unit);
    return window;
}

UnitWindow::UnitWindow(Services& services, MaintenanceThreads& threads, ui::MenuModel* menus)
    : mServices(services), m_threads(threads), mMenus(menus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("UnitWindow"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The controls sit at the layout's coordinates in a content area of the
    // layout's size, below the window's menu bar.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("UnitWindowContent"));
    content->setFixedSize(kWidth, kHeight);
    makeControls(content);
    ui::SetWindowContent(this, content, mMenus);
    // Event_Open: the rows exist before any unit is bound.
    BuildReapPopup();
    m_rebuildTimer.setInterval(kRebuildPollMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] { reenableRebuildButtonTimer_Action(); });
    if (mMenus) {
        mMenus->setWindowHandler(this, QStringLiteral("CloseMenuitem"), [this] {
            close();
            return true;
        });
        mMenus->setWindowHandler(this, QStringLiteral("MinimizeMenuitem"), [this] {
            showMinimized();
            return true;
        });
        mMenus->setWindowHandler(this, QStringLiteral("ZoomMenuitem"), [this] {
            showMaximized();
            return true;
        });
    }
    listen();
}

UnitWindow::~UnitWindow()
{
    // A window destroyed without closing (the program tearing down) still
    // lets its unit go.
    if (const std::shared_ptr<cDatabase>& unit = m_unit.object(); unit && unit->MyDetailWindow == this)
        unit->MyDetailWindow = nullptr;
}

void UnitWindow::makeControls(QWidget* content)
{
    ui::BuildControls(content, Controls());
    m_name = ui::Control<QLabel>(this, QStringLiteral("UnitNameText"));
    m_count = ui::Control<QLabel>(this, QStringLiteral("RecordCountText"));
    m_first = ui::Control<QLabel>(this, QStringLiteral("FirstRecordText"));
    m_last = ui::Control<QLabel>(this, QStringLiteral("LastRecordText"));
    m_dataSize = ui::Control<QLabel>(this, QStringLiteral("DataSizeText"));
    m_indexSize = ui::Control<QLabel>(this, QStringLiteral("IndexSizeText"));
    m_nodes = ui::Control<QLabel>(this, QStringLiteral("IndexNodesText"));
    m_start = ui::Control<QDateTimeEdit>(this, QStringLiteral("QueryStartDatePicker"));
    m_end = ui::Control<QDateTimeEdit>(this, QStringLiteral("QueryEndDatePicker"));
    m_enabled = ui::Control<QCheckBox>(this, QStringLiteral("EnabledCheckbox"));
    m_ignoreOff = ui::Control<QCheckBox>(this, QStringLiteral("IgnoreOffCheckbox"));
    m_saveAll = ui::Control<QCheckBox>(this, QStringLiteral("SaveAllCheckbox"));
    m_reap = ui::Control<QComboBox>(this, QStringLiteral("ReapPopup"));
    m_minBox = ui::Control<QCheckBox>(this, QStringLiteral("minCheckbox"));
    m_maxBox = ui::Control<QCheckBox>(this, QStringLiteral("maxCheckbox"));
    m_minField = ui::Control<QLineEdit>(this, QStringLiteral("MinField"));
    m_maxField = ui::Control<QLineEdit>(this, QStringLiteral("MaxField"));
    m_segments = ui::Control<QWidget>(this, QStringLiteral("SegmentedControl1"));
    m_delete = ui::Control<QToolButton>(this, QStringLiteral("DeleteButton"));
    m_debugIndex = ui::Control<QPushButton>(this, QStringLiteral("debugIndexButton"));
    m_invalidate = ui::Control<QPushButton>(this, QStringLiteral("Invalidate"));

    connect(m_enabled, &QCheckBox::toggled, this, [this] { EnabledCheckbox_Action(); });
    connect(m_ignoreOff, &QCheckBox::toggled, this, [this] { IgnoreOffCheckbox_Action(); });
    connect(m_saveAll, &QCheckBox::toggled, this, [this] { SaveAllCheckbox_Action(); });
    connect(m_reap, &QComboBox::currentIndexChanged, this, [this] { ReapPopup_Change(); });
    auto edited = [this] {
        if (!SettingUp)
            m_limitsEdited = true;
    };
    connect(m_minBox, &QCheckBox::toggled, this, edited);
    connect(m_maxBox, &QCheckBox::toggled, this, edited);
    connect(m_minField, &QLineEdit::textEdited, this, edited);
    connect(m_maxField, &QLineEdit::textEdited, this, edited);
    connect(ui::Control<QToolButton>(this, QStringLiteral("PopupArrow1")), &QToolButton::pressed, this,
            [this] { PopupArrow1_MouseDown(); });
    connect(ui::Control<QToolButton>(this, QStringLiteral("RunQueryButton")), &QToolButton::clicked, this,
            [this] { RunQueryButton_Action(); });
    connect(ui::Control<QToolButton>(this, QStringLiteral("DeleteButton")), &QToolButton::clicked, this,
            [this] { DeleteButton_Action(); });
    connect(ui::Control<QPushButton>(this, QStringLiteral("debugIndexButton")), &QPushButton::clicked, this,
            [this] { debugIndexButton_Action(); });
    connect(ui::Control<QPushButton>(this, QStringLiteral("Invalidate")), &QPushButton::clicked, this,
            [this] { Invalidate_Action(); });
    static_cast<SegmentedControl*>(m_segments)->clicked = [this](int segment) { SegmentedControl1_Action(segment); };

    // debugIndexButton_Open, Invalidate_Open: shown when the Option key is
    // held as the window is built.
    if (mServices.keys.OptionDown()) {
        m_debugIndex->setVisible(true);
        m_invalidate->setVisible(true);
    }
}

void UnitWindow::listen()
{
    UnitEvents& events = m_threads.catalogue.events();
    auto mine = [this](double id) { return m_unit.object() && m_unit.object()->UniqueID == id; };
    connect(&events, &UnitEvents::recordsChanged, this, [this, mine](double id, quint32) {
        if (mine(id))
            LoadValues();
    });
    connect(&events, &UnitEvents::settingsChanged, this, [this, mine](double id) {
        if (mine(id))
            LoadValues();
    });
    connect(&events, &UnitEvents::renamed, this, [this, mine](double id, const QString&, const QString&) {
        if (mine(id))
            LoadValues();
    });
    // The unit object is the same under its new id: nothing to rebind.
    connect(&events, &UnitEvents::rekeyed, this, [this, mine](double, double newID) {
        if (mine(newID))
            LoadValues();
    });
    // Its deletion: SetupForUnit watches the unit itself (HeldUnit).
}

void UnitWindow::Show()
{
    show();
    ui::BringToFront(this);
}

void UnitWindow::SetupForUnit(cDatabase& unit)
{
    if (m_unit.object().get() != &unit) {
        // The catalogue owns the unit; the window holds it while open. A unit
        // outside the catalogue (tests) is held without ownership.
        std::shared_ptr<cDatabase> held = m_threads.catalogue.GetDatabaseByID(unit.UniqueID);
        if (held.get() != &unit)
            held = std::shared_ptr<cDatabase>(std::shared_ptr<cDatabase>(), &unit);
        m_unit = ui::HeldUnit(std::move(held));
        // Its files are gone, or another unit's under its names: saving the
        // limits now would write that unit's settings file, or leave one
        // behind for a unit that no longer exists.
        m_unit.WatchForGone(this, [this] {
            unbind();
            close();
        });
    }
    LoadValues();
    if (mServices.keys.OptionDown())
        m_debugIndex->setVisible(true);
}

void UnitWindow::LoadValues()
{
    if (!m_unit.holds())
        return;
    cDatabase& unit = *m_unit.object();
    m_name->setText(unit.name);
    // The record texts follow the unit's range; the pickers keep the range
    // the user is working with once the first load has set them.
    const std::optional<DateValue> first = heldRecordDate(unit, unit.FirstRecordDate);
    const std::optional<DateValue> last = heldRecordDate(unit, unit.LastRecordDate);
    m_first->setText(first ? QueryListWindow::DateText(*first) : QStringLiteral("n/a"));
    m_last->setText(last ? QueryListWindow::DateText(*last) : QStringLiteral("n/a"));
    if (!m_timeBaseSetup) {
        m_timeBaseSetup = true;
        if (first)
            m_start->setDateTime(first->toQDateTime());
        if (last)
            m_end->setDateTime(last->toQDateTime());
    } else if (first && m_shownFirst && first->TotalSeconds() > *m_shownFirst &&
               m_start->dateTime() < first->toQDateTime()) {
        // The oldest records went (a reap, a filter): a start before them
        // would only name a time the unit no longer holds, so it follows
        // the first record as when the window opened. Appends leave the
        // first record alone, and so the start too.
        m_start->setDateTime(first->toQDateTime());
    }
    m_shownFirst = first ? std::optional<double>(first->TotalSeconds()) : std::nullopt;
    m_count->setText(Format(unit.RecordCount, kCountPattern));
    m_dataSize->setText(Format(physicalLength(unit.MyDataFolderitem) / 1024.0, QStringLiteral("#0.0")) +
                        QLatin1Char('k'));
    m_indexSize->setText(Format(physicalLength(unit.MyIndexFolderitem) / 1024.0, QStringLiteral("#0.00")) +
                         QLatin1Char('k'));
    m_nodes->setText(Format(double(unit.IndexDate.size()), kCountPattern));

    ui::SettingUpGuard guard(SettingUp);
    const CXML* xml = unit.MyXML.get();
    m_enabled->setChecked(xml ? xml->getBooleanValue(kUnitEnabled, true) : true);
    m_ignoreOff->setChecked(xml ? xml->getBooleanValue(kUnitIgnoreOff, false) : false);
    m_saveAll->setChecked(xml ? xml->getBooleanValue(kSaveAll, false) : false);
    if (!m_limitsEdited)
        fillLimits();
    selectReapRow(xml ? xml->GetIntegerValue(kUnitReapDays, -1) : -1);
}

void UnitWindow::fillLimits()
{
    const CXML* xml = m_unit.object()->MyXML.get();
    m_minBox->setChecked(xml && xml->getBooleanValue(kUseMin, false));
    m_minField->setText(xml && xml->ObjectExists(kMinValue) ? xml->GetStringValue(kMinValue) : QString());
    m_maxBox->setChecked(xml && xml->getBooleanValue(kUseMax, false));
    m_maxField->setText(xml && xml->ObjectExists(kMaxValue) ? xml->GetStringValue(kMaxValue) : QString());
}

void UnitWindow::BuildReapPopup()
{
    ui::SettingUpGuard guard(SettingUp);
    m_reap->clear();
    for (const ReapRow& row : ReapRows())
        m_reap->addItem(QString::fromLatin1(row.text), row.days);
    m_reap->setCurrentIndex(-1);
}

void UnitWindow::selectReapRow(qint64 days)
{
    // A retention no row offers selects none: showing another row would
    // invite saving a retention the unit does not have.
    m_reap->setCurrentIndex(m_reap->findData(int(days)));
}

void UnitWindow::setCheckSetting(QCheckBox* box, const QString& key, const QString& onText, const QString& offText)
{
    if (SettingUp)
        return;
    const std::shared_ptr<cDatabase> unit = UnitToActOn();
    if (!unit || !unit->MyXML)
        return;
    const bool on = box->isChecked();
    Globals::WriteLog((on ? onText : offText) + unit->name, Globals::kOrdinary);
    unit->MyXML->SetBooleanValue(key, on);
    // A refused save is told and tried again by the store; the setting
    // holds meanwhile.
    unit->SaveSettings(QStringLiteral("its setting \"") + key + QStringLiteral("\" (") +
                       (on ? QStringLiteral("on") : QStringLiteral("off")) + QLatin1Char(')'));
}

void UnitWindow::EnabledCheckbox_Action()
{
    setCheckSetting(m_enabled, kUnitEnabled, QStringLiteral("enable database unit: "),
                    QStringLiteral("disable database unit: "));
}

void UnitWindow::IgnoreOffCheckbox_Action()
{
    setCheckSetting(m_ignoreOff, kUnitIgnoreOff, QStringLiteral("Ignore off's for database unit: "),
                    QStringLiteral("log off's for database unit: "));
}

void UnitWindow::SaveAllCheckbox_Action()
{
    setCheckSetting(m_saveAll, kSaveAll, QStringLiteral("Save ALL Data for: "),
                    QStringLiteral("Save only changed values for: "));
}

void UnitWindow::ReapPopup_Change()
{
    if (SettingUp || m_reap->currentIndex() < 0)
        return;
    const std::shared_ptr<cDatabase> unit = UnitToActOn();
    if (!unit || !unit->MyXML)
        return;
    unit->MyXML->SetIntegervalue(kUnitReapDays, m_reap->currentData().toInt());
    unit->SaveSettings(QStringLiteral("its retention \"") + m_reap->currentText() + QLatin1Char('"'));
}

void UnitWindow::PopupArrow1_MouseDown()
{
    const std::vector<PopupRow> rows{{QStringLiteral("set to most recent 24 hours"), 24},
                                     {QStringLiteral("set to last 30 days"), 30},
                                     {QStringLiteral("set to entire history"), 0}};
    const std::optional<QVariant> chosen = mServices.prompts.popUp(this, rows, QCursor::pos());
    if (!chosen)
        return;
    switch (chosen->toInt()) {
    case 0:
        // A unit without records has no history to show: the pickers keep
        // their range rather than jumping to the calendar's origin.
        if (const cDatabase* unit = MyUnit()) {
            const std::optional<DateValue> first = heldRecordDate(*unit, unit->FirstRecordDate);
            const std::optional<DateValue> last = heldRecordDate(*unit, unit->LastRecordDate);
            if (first && last) {
                m_start->setDateTime(first->toQDateTime());
                m_end->setDateTime(last->toQDateTime());
            }
        }
        break;
    case 24:
    case 30: {
        const int days = chosen->toInt() == 24 ? 1 : 30;
        m_end->setDateTime(mServices.clock.LocalNow());
        // Calendar days: the clock time stays, months and leap days carry.
        m_start->setDateTime(mServices.clock.LocalNow().addDays(-days));
        break;
    }
    default:
        break;
    }
}

QueryListWindow* UnitWindow::RunQueryButton_Action()
{
    // The list finds the unit by its id, which may be another unit's now.
    const std::shared_ptr<cDatabase> unit = UnitToActOn();
    if (!unit)
        return nullptr;
    const DateValue start = DateValue::FromQDateTime(m_start->dateTime());
    const DateValue end = DateValue::FromQDateTime(m_end->dateTime());
    // No record lies in a range that ends before it starts: its list would
    // open empty, saying nothing of why.
    if (end.TotalSeconds() < start.TotalSeconds()) {
        mServices.prompts.showMessage(this, QStringLiteral("The query's end (") + QueryListWindow::DateText(end) +
                                                QStringLiteral(") is before its start (") +
                                                QueryListWindow::DateText(start) +
                                                QStringLiteral("). Set an end after the start."));
        return nullptr;
    }
    auto* list = new QueryListWindow(m_threads.catalogue, mServices.files, mServices.prompts, mMenus);
    list->show();
    list->RunQuery(unit->UniqueID, start, end);
    return list;
}

void UnitWindow::setMaintenanceEnabled(bool enabled)
{
    m_segments->setEnabled(enabled);
    m_delete->setEnabled(enabled);
}

void UnitWindow::SegmentedControl1_Action(int segment)
{
    const std::shared_ptr<cDatabase> held = UnitToActOn();
    if (!held)
        return;
    cDatabase& unit = *held;
    Prompts& prompts = mServices.prompts;
    // Nothing else may rewrite the unit while the window validates it or
    // filters it; the rebuild thread takes the lock itself.
    if ((segment == 0 || segment == 2) && UnitRewriteLock::BusyElsewhere(unit)) {
        prompts.showMessage(this, QStringLiteral("this database is being rebuilt in the background and cannot be "
                                                 "edited until that process is complete."));
        return;
    }
    switch (segment) {
    case 0: {
        switch (unit.Validate()) {
        case 0:
            prompts.showMessage(this, QStringLiteral("Database appears OK"));
            break;
        case 1:
            Globals::WriteLog(unit.name + QStringLiteral(" database index is bad, performing rebuild"),
                              Globals::kOrdinary);
            {
                UnitRewriteLock lock(unit);
                unit.ReOpenFiles();
                unit.RebuildIndex();
                unit.CloseFiles();
            }
            prompts.showMessage(this, QStringLiteral("Database index was invalid, the index was rebuilt"));
            Globals::WriteLog(unit.name + QStringLiteral(" database index was rebuilt"), Globals::kOrdinary);
            break;
        case 2:
            prompts.showMessage(this, QStringLiteral("Database should be rebuilt"));
            break;
        default:
            break;
        }
        break;
    }
    case 1:
        if (m_rebuildThread) {
            prompts.showMessage(this, QStringLiteral("a rebuild process seems to be already running"));
            return;
        }
        m_rebuildThread = m_threads.StartOneUnitRebuild(held);
        setMaintenanceEnabled(false);
        m_rebuildTimer.start();
        break;
    case 2: {
        auto* dialog = new FilterByRangeNumber(this, mServices.prompts);
        m_filter = dialog;
        dialog->open();
        break;
    }
    default:
        break;
    }
}

FilterByRangeNumber* UnitWindow::filterDialog() const
{
    return m_filter.data();
}

void UnitWindow::reenableRebuildButtonTimer_Action()
{
    if (!m_rebuildThread) {
        m_rebuildTimer.stop();
        setMaintenanceEnabled(true);
        return;
    }
    if (m_rebuildThread->State() == cThread::ThreadState::NotRunning) {
        setMaintenanceEnabled(true);
        m_rebuildThread.reset();
        m_rebuildTimer.stop();
    }
}

void UnitWindow::DeleteButton_Action()
{
    if (!m_unit.holds() || m_rebuildThread)
        return;
    std::shared_ptr<cDatabase> unit = UnitToActOn();
    if (!unit)
        return;
    const QString question =
        QStringLiteral("Are you sure you want to permanently delete all the stored data for database entry \"") +
        unit->name + QStringLiteral("\"?");
    if (!mServices.prompts.askYesNo(this, question))
        return;
    if (UnitRewriteLock::BusyElsewhere(*unit)) {
        mServices.prompts.showMessage(
            this, QStringLiteral("this database is being rebuilt in the background and cannot be edited until that "
                                 "process is complete."));
        return;
    }
    // The unit's deletion closes this window (its deleted event). A unit
    // the catalogue could not be saved without keeps its records, and one
    // whose id another unit holds now leaves that unit's files alone; the
    // window stays open, saying which.
    QString refusal;
    if (!unit->Delete(&refusal)) {
        mServices.prompts.showMessage(this, QStringLiteral("The database entry \"") + unit->name +
                                                QStringLiteral("\" was not deleted: ") + refusal);
        return;
    }
    close();
}

std::shared_ptr<cDatabase> UnitWindow::UnitToActOn()
{
    return m_unit.ForAction(mServices.prompts, this);
}

void UnitWindow::debugIndexButton_Action()
{
    if (const std::shared_ptr<cDatabase> unit = UnitToActOn())
        unit->debugIndex();
}

void UnitWindow::Invalidate_Action()
{
    if (const std::shared_ptr<cDatabase> unit = UnitToActOn())
        unit->invalidateAllLocalCaches();
}

void UnitWindow::saveLimits()
{
    cDatabase& unit = *m_unit.object();
    if (!unit.MyXML)
        return;
    CXML& xml = *unit.MyXML;
    // A limit is its check box and its number together. One the window
    // cannot take, text that is not a number or a box switched on with no
    // number at all, is refused whole: its box saved alone would switch on a
    // filter at 0, which drops every value below (or above) 0 from then on.
    QStringList refused;
    auto store = [&](const QCheckBox* box, const QLineEdit* field, const QString& useKey, const QString& key,
                     const QString& what) {
        const QString text = field->text();
        const bool empty = text.trimmed().isEmpty();
        // An empty field keeps the stored number. The text the field was
        // given from the document is the limit as stored, in whatever form
        // it was written ("." for 0, "12." for 12): it stays as it is.
        const bool asStored = empty || (xml.ObjectExists(key) && text == xml.GetStringValue(key));
        // Typed text is read in the point form the document keeps.
        const std::optional<double> typed = asStored ? std::nullopt : ReadNumber(text);
        const bool noNumber = empty && box->isChecked() && !xml.ObjectExists(key);
        if ((asStored || typed) && !noNumber) {
            xml.SetBooleanValue(useKey, box->isChecked());
            if (typed)
                xml.SetDoubleValue(key, *typed);
            return;
        }
        const QString kept =
            xml.getBooleanValue(useKey, false)
                ? QStringLiteral("keeps its previous ") + what + QStringLiteral(" of ") + Str(xml.GetDoubleValue(key))
                : QStringLiteral("still has no ") + what;
        refused << QStringLiteral("The ") + what +
                       (empty ? QString() : QStringLiteral(" \"") + text + QLatin1Char('"')) +
                       QStringLiteral(" of \"") + unit.name + QStringLiteral("\" ") +
                       (empty ? QStringLiteral("is empty") : QStringLiteral("is not a number")) +
                       QStringLiteral(" and was not saved; the unit ") + kept + QLatin1Char('.');
    };
    store(m_minBox, m_minField, kUseMin, kMinValue, QStringLiteral("minimum"));
    store(m_maxBox, m_maxField, kUseMax, kMaxValue, QStringLiteral("maximum"));
    unit.SaveSettings(QStringLiteral("its limits"));
    if (!refused.isEmpty())
        mServices.prompts.showMessage(this, refused.join(QLatin1Char(' ')));
    m_limitsEdited = false;
}

void UnitWindow::unbind()
{
    const std::shared_ptr<cDatabase> unit = m_unit.object();
    if (!unit)
        return;
    if (unit->MyDetailWindow == this)
        unit->MyDetailWindow = nullptr;
    m_unit.reset();
}

void UnitWindow::closeEvent(QCloseEvent* event)
{
    m_rebuildTimer.stop();
    if (const std::shared_ptr<cDatabase> unit = m_unit.object()) {
        if (unit->MyDetailWindow == this)
            unit->MyDetailWindow = nullptr;
        // A unit gone keeps what it had: its settings file's name is another
        // unit's now, or the file stays for the host's next unit of the id.
        if (m_unit.live())
            saveLimits();
        m_unit.reset();
    }
    // The rebuild goes on to its end by itself; its progress window stays.
    m_rebuildThread.reset();
    event->accept();
}

StoreLinks::UnitDetailWindowLink* UnitWindowFactory::NewUnitWindow(cDatabase& unit)
{
    return UnitWindow::Make(unit, mServices, m_threads, mMenus);
}
