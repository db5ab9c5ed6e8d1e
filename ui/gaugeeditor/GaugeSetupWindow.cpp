/*
 * Builds the window that edits one gauge, gives out its controls and menu items, and turns window,
 * key and menu events into actions. The constructor lays out a content widget, builds the controls
 * from tables in two passes, wires the menu bar and then shows the window. Controls are found by
 * object name on each call, so the names in the tables and in the accessors tie the two together.
 * The window and its gauge point at each other through myGraph and myEditGaugeWindow. Closing cuts
 * the gauge's pointer, settles a pending reorder and saves before Qt deletes the window. myGraph
 * may be null while the window is up, so menu handlers test it before use.
 */
#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "core/CXMLErrors.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/cGraph.h"
#include "platform/Services.h"
#include "ui/common/ControlTable.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/Prompts.h"
#include "ui/common/WindowFront.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/GaugeSeriesList.h"
#include "ui/gaugeeditor/GaugeZoneList.h"
#include "ui/gaugeeditor/cDoubleSlider.h"
#include "ui/graphwindow/GraphCommands.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Layout names the content widget with this, content() finds it by it, and eventFilter uses it to
// tell the content's resize events from those of other objects.
const QString kContentName = QStringLiteral("GaugeSetupContent");

}  // namespace

// ---------------------------------------------------------------------------
// Gauge types

const QStringList& GaugeSetupWindow::GaugeTypeRows()
{
    // The row number links these captions to GaugeTypeValues, so the two lists must keep the same
    // length and order. Row 4, "Vertical Bars", is stored as "vertBars". Moving a row also affects
    // the row numbers tested in IsLinearOrBarRow and kVertBarsRow.
    static const QStringList rows{
        QStringLiteral("Horizontal Meter"),   QStringLiteral("Vertical Meter"), QStringLiteral("Horizontal Bar Graph"),
        QStringLiteral("Semicircular Meter"), QStringLiteral("Vertical Bars"),  QStringLiteral("Full Circle Meter"),
        QStringLiteral("Round Meter"),        QStringLiteral("Square Meter 1"), QStringLiteral("Square Meter 2"),
        QStringLiteral("Square Meter 3"),     QStringLiteral("Square Meter 4"), QStringLiteral("Wide Meter"),
    };
    return rows;
}

// The strings written to the gauge's settings document. GaugeTypePopup_Change picks one with
// at(row), so each popup row needs an entry here. Changing a spelling would leave gauges already
// stored under the old one without a row.
const QStringList& GaugeSetupWindow::GaugeTypeValues()
{
    static const QStringList values{
        QStringLiteral("horizMeter"),      QStringLiteral("vertMeter"),    QStringLiteral("horizBars"),
        QStringLiteral("SemiCircleMeter"), QStringLiteral("vertBars"),     QStringLiteral("FullCircleMeter"),
        QStringLiteral("roundMeterGauge"), QStringLiteral("SquareMeter1"), QStringLiteral("SquareMeter2"),
        QStringLiteral("SquareMeter3"),    QStringLiteral("SquareMeter4"), QStringLiteral("wideMeter"),
    };
    return values;
}

// Finds the popup row for a stored type by a linear search that ignores case: "VERTBARS" and
// "vertBars" both give 4. An empty or unknown type gives -1, which is also Qt's index for a combo
// box with nothing selected.
int GaugeSetupWindow::GaugeTypeRow(const QString& type)
{
    const QStringList& values = GaugeTypeValues();
    for (int row = 0; row < values.size(); ++row)
        if (values[row].compare(type, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// True for the two straight meters (rows 0 and 1), the horizontal bar graph (row 2) and the
// vertical bars. GaugeTypePopup_Change uses it to choose between "Draw Raised" and "Draw Minor
// Ticks" and to word the zone list's last heading. The literal rows depend on the order in
// GaugeTypeRows.
bool GaugeSetupWindow::IsLinearOrBarRow(int row)
{
    return row == 0 || row == 1 || row == 2 || row == kVertBarsRow;
}

// ---------------------------------------------------------------------------
// Construction

GaugeSetupWindow::GaugeSetupWindow(Services& services, const ProgramState& state, IndexSupport& catalogue,
                                   MenuBar1& bar)
    : mServices(services), mState(state), mCatalogue(catalogue), mBar(bar)
{
    // Qt deletes the window after an accepted close, so whoever called Close() must not keep using
    // the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The order matters: the controls are built inside the content widget that Layout makes, and
    // the window is shown only once its controls and menu handlers are in place.
    Layout();
    CreateControls();
    AddMenuHandlers();
    show();
}

GaugeSetupWindow::~GaugeSetupWindow()
{
    // The lists outlive this part of the window by a moment: an edit they
    // close while the window goes away must not reach its handlers.
    for (ListBox* list : findChildren<ListBox*>())
        list->hooks = {};
    // Closing has normally cleared the gauge's link; a window destroyed
    // without closing must not leave the gauge pointing at it.
    if (myGraph && myGraph->myEditGaugeWindow == this)
        myGraph->myEditGaugeWindow = nullptr;
    // Released only now, because the test and the reset of the back link above go through the
    // gauge.
    myGraph.reset();
    selectedUnits.clear();
}

void GaugeSetupWindow::Layout()
{
    setWindowTitle(QStringLiteral("Gauge Setup"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // The bar goes in before its height is read below; otherwise menuWidget() would not yet give
    // this window's menu bar.
    mBar.installOn(this);
    auto* content = new QWidget(this);
    content->setObjectName(kContentName);
    // The content gets the design size before any control is placed in it, since the tables'
    // geometry is written for that size.
    content->resize(kWidth, kHeight);
    // Before the controls' anchoring: filters run last-installed first, so
    // the centring sees the tab panel after anchoring has placed it.
    content->installEventFilter(this);
    setCentralWidget(content);
    content->setMinimumSize(64, 64);
    content->setMaximumSize(32000, 32000);
    // The window is made taller by the menu bar's height, so that the content below the bar keeps
    // its full design height. Without a menu widget the extra is 0.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(kWidth, kHeight + menuHeight);
}

// The passes cannot be swapped: the second one puts the font popup after TabPanel1 in the focus
// chain, and the tab panel is made by the first.
void GaugeSetupWindow::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void GaugeSetupWindow::_CreateControls0()
{
    ui::ControlTable table = HeaderControls();
    ui::ControlTable pages = PageControls();
    // The tab panel's row is the last of the header rows, so appending the page rows puts it ahead
    // of the rows that name its pages as parents. The rows are moved, not copied, and the emptied
    // ones in pages are not read again.
    table.insert(table.end(), std::make_move_iterator(pages.begin()), std::make_move_iterator(pages.end()));
    ui::BuildControls(content(), table);
}

// Describes the preview, the type and title row and the tab panel. The preview is tied to all four
// edges and takes up extra height, while the rest keeps to the bottom edge. The right-hand edges
// line up: the canvas ends at 20 + 662 = 682 and the title field at 318 + 364 = 682, which leaves
// 20 of the 702 pixels as margin.
ui::ControlTable GaugeSetupWindow::HeaderControls()
{
    using ui::ControlKind;
    const Qt::Edges leftBottom = Qt::LeftEdge | Qt::BottomEdge;
    return {
        {.name = "GaugeCanvas",
         .kind = ControlKind::Custom,
         .geometry = {20, 20, 662, 264},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
         .tabIndex = 0,
         .make = [](QWidget* parent) -> QWidget* {
             auto* canvas = new cGraphDisplayCanvas(parent);
             // The preview never takes the keyboard focus.
             canvas->setFocusPolicy(Qt::NoFocus);
             return canvas;
         }},
        {.name = "Label1",
         .kind = ControlKind::Label,
         .geometry = {20, 297, 84, 20},
         .anchors = leftBottom,
         .text = "Gauge Type:",
         .tabIndex = 1},
        {.name = "GaugeTypePopup",
         .kind = ControlKind::PopupMenu,
         .geometry = {102, 296, 152, 20},
         .anchors = leftBottom,
         .tabIndex = 2,
         .items = GaugeTypeRows(),
         .value = 0,
         .setup =
             [this](QWidget* control) {
                 // currentIndexChanged also fires when code selects a row, not just the user.
                 // GaugeTypePopup_Change then still updates captions and the bar panel, but writes
                 // nothing while settingUp is set.
                 connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, this,
                         [this] { GaugeTypePopup_Change(); });
             }},
        {.name = "Label2",
         .kind = ControlKind::Label,
         .geometry = {266, 298, 40, 20},
         .anchors = leftBottom,
         .text = "Title:",
         .tabIndex = 3},
        {.name = "nameField",
         .kind = ControlKind::TextField,
         .geometry = {318, 297, 364, 22},
         .anchors = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge,
         .tabIndex = 4,
         .setup =
             [this](QWidget* control) {
                 // textChanged, unlike Qt's textEdited, also reports text set by code, so filling
                 // the field reaches the handler as well.
                 connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, this,
                         [this] { nameField_TextChange(); });
             }},
        {.name = "TabPanel1",
         .kind = ControlKind::TabPanel,
         .geometry = {20, 347, 662, 224},
         .anchors = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge,
         .tabIndex = 5,
         .items = {QStringLiteral("Units"), QStringLiteral("Range and Zones"), QStringLiteral("Advanced")},
         .value = 0},
    };
}

void GaugeSetupWindow::_CreateControls1()
{
    // The reorder timer is no widget: it is made here, not by the table.
    // Off until rows are dropped; a close runs a pending one first.
    new ui::EditorSaveTimer(this, QStringLiteral("SaveReorderTimer"), 100, [this] { SaveReorderTimer_Action(); });

    ui::BuildControls(content(), SecondPassControls());
    // The font row follows the tab panel in the focus chain.
    setTabOrder(TabPanel1(), FontPopup());
    // The popup's Open event: its rows are there before any setup looks for
    // the gauge's font.
    FontPopup_Open();
    // Connected after the rows are filled in. When a setup later selects the gauge's font, the
    // handler does run, and its settingUp test keeps that selection from being written back.
    connect(FontPopup(), &QComboBox::currentIndexChanged, this, [this] { FontPopup_Change(); });
    // Comes last, when the controls of both tables exist and can be looked up.
    makeLists();
}

// The font row lies between the type row, which starts at y 296, and the tab panel at y 347. Its
// tab indexes 6 and 7 continue the header's 0 to 5.
ui::ControlTable GaugeSetupWindow::SecondPassControls()
{
    using ui::ControlKind;
    const Qt::Edges leftBottom = Qt::LeftEdge | Qt::BottomEdge;
    return {
        {.name = "Label9",
         .kind = ControlKind::Label,
         .geometry = {20, 329, 84, 20},
         .anchors = leftBottom,
         .text = "Font:",
         .tabIndex = 6},
        {.name = "FontPopup",
         .kind = ControlKind::PopupMenu,
         .geometry = {102, 329, 217, 20},
         .anchors = leftBottom,
         .tabIndex = 7},
    };
}

// Ties menu item names to member functions, all of the same signature, and registers them with the
// bar for this window. A new command needs a line in this table and a method that returns bool.
void GaugeSetupWindow::AddMenuHandlers()
{
    MenuBar1& bar = mBar;
    const std::pair<const char*, bool (GaugeSetupWindow::*)()> handlers[] = {
        {"closeMenuitem", &GaugeSetupWindow::_closeMenuitem_Action},
        {"duplicateMenuitem", &GaugeSetupWindow::_duplicateMenuitem_Action},
        {"RenameMenuitem", &GaugeSetupWindow::_RenameMenuitem_Action},
        {"ViewTab1MenuItem", &GaugeSetupWindow::_ViewTab1MenuItem_Action},
        {"ViewTab2Menuitem", &GaugeSetupWindow::_ViewTab2Menuitem_Action},
        {"ViewTab3Menuitem", &GaugeSetupWindow::_ViewTab3Menuitem_Action},
    };
    // The init-capture copies the member pointer into the lambda. The array is local and gone when
    // the menu item is chosen, and a structured binding cannot be captured by plain name before
    // C++20.
    for (const auto& [name, handler] : handlers)
        bar.setWindowHandler(this, QString::fromLatin1(name), [this, handler = handler] { return (this->*handler)(); });
    bar.setEnabler(this, [this] { Event_EnableMenuItems(); });
}

QWidget* GaugeSetupWindow::content() const
{
    return ui::Control<QWidget>(this, kContentName);
}

// Looks the widget up afresh on each call, so there is no cached pointer to go stale. T has to fit
// the widget that the table row creates. The template is defined in this source only, so the
// class's other sources go through the named accessors.
template <class T>
T* GaugeSetupWindow::control(const char* name) const
{
    return ui::Control<T>(this, QString::fromLatin1(name));
}

// ---------------------------------------------------------------------------
// Control accessors

cGraphDisplayCanvas* GaugeSetupWindow::GaugeCanvas() const
{
    // In this and the following accessors the string must equal the control's name in its table
    // row letter for letter, including spellings such as DrawLegendChecbox and
    // ResetPointerLInkLabel. A rename has to be made in both places.
    return control<cGraphDisplayCanvas>("GaugeCanvas");
}
QLabel* GaugeSetupWindow::Label1() const
{
    return control<QLabel>("Label1");
}
QComboBox* GaugeSetupWindow::GaugeTypePopup() const
{
    return control<QComboBox>("GaugeTypePopup");
}
QLabel* GaugeSetupWindow::Label2() const
{
    return control<QLabel>("Label2");
}
QLineEdit* GaugeSetupWindow::nameField() const
{
    return control<QLineEdit>("nameField");
}
QTabWidget* GaugeSetupWindow::TabPanel1() const
{
    return control<QTabWidget>("TabPanel1");
}
ListBox* GaugeSetupWindow::unitListbox() const
{
    return control<ListBox>("unitListbox");
}
QToolButton* GaugeSetupWindow::RemoveUnitButton() const
{
    return control<QToolButton>("RemoveUnitButton");
}
QToolButton* GaugeSetupWindow::AddUnitbutton() const
{
    return control<QToolButton>("AddUnitbutton");
}
QToolButton* GaugeSetupWindow::AddZoneButton() const
{
    return control<QToolButton>("AddZoneButton");
}
QToolButton* GaugeSetupWindow::RemoveZoneButton() const
{
    return control<QToolButton>("RemoveZoneButton");
}
ListBox* GaugeSetupWindow::ZoneListbox() const
{
    return control<ListBox>("ZoneListbox");
}
QLabel* GaugeSetupWindow::Label3() const
{
    return control<QLabel>("Label3");
}
QLineEdit* GaugeSetupWindow::ScaleStartField() const
{
    return control<QLineEdit>("ScaleStartField");
}
QLabel* GaugeSetupWindow::Label4() const
{
    return control<QLabel>("Label4");
}
QLineEdit* GaugeSetupWindow::ScaleEndField() const
{
    return control<QLineEdit>("ScaleEndField");
}
QLabel* GaugeSetupWindow::Label5() const
{
    return control<QLabel>("Label5");
}
QLineEdit* GaugeSetupWindow::TickIntervalField() const
{
    return control<QLineEdit>("TickIntervalField");
}
QCheckBox* GaugeSetupWindow::DrawLegendChecbox() const
{
    return control<QCheckBox>("DrawLegendChecbox");
}
QCheckBox* GaugeSetupWindow::DrawRaisedCheckbox() const
{
    return control<QCheckBox>("DrawRaisedCheckbox");
}
cDoubleSlider* GaugeSetupWindow::StartSlider() const
{
    return control<cDoubleSlider>("StartSlider");
}
cDoubleSlider* GaugeSetupWindow::EndSlider() const
{
    return control<cDoubleSlider>("EndSlider");
}
cDoubleSlider* GaugeSetupWindow::WidthSlider() const
{
    return control<cDoubleSlider>("WidthSlider");
}
QLabel* GaugeSetupWindow::Label6() const
{
    return control<QLabel>("Label6");
}
QLabel* GaugeSetupWindow::Label7() const
{
    return control<QLabel>("Label7");
}
QLabel* GaugeSetupWindow::Label8() const
{
    return control<QLabel>("Label8");
}
QToolButton* GaugeSetupWindow::AddSpecialButton() const
{
    return control<QToolButton>("AddSpecialButton");
}
QCheckBox* GaugeSetupWindow::DrawSmoothCheckbox() const
{
    return control<QCheckBox>("DrawSmoothCheckbox");
}
AdvancedBarGraphControls* GaugeSetupWindow::AdvancedBarGraphControls1() const
{
    return control<AdvancedBarGraphControls>("AdvancedBarGraphControls1");
}
QLabel* GaugeSetupWindow::ResetPointerLInkLabel() const
{
    return control<QLabel>("ResetPointerLInkLabel");
}
// Not a control from the tables: the name is the one given to the EditorSaveTimer in
// _CreateControls1. It comes back as a plain QTimer, so Event_CancelClose casts it to reach
// flush().
QTimer* GaugeSetupWindow::SaveReorderTimer() const
{
    return control<QTimer>("SaveReorderTimer");
}
QLabel* GaugeSetupWindow::Label9() const
{
    return control<QLabel>("Label9");
}
QComboBox* GaugeSetupWindow::FontPopup() const
{
    return control<QComboBox>("FontPopup");
}

// ---------------------------------------------------------------------------
// Menu-item accessors

ui::MenuItem* GaugeSetupWindow::menuItem(const char* name, std::optional<ui::MenuItemKind> kind) const
{
    // The bar throws std::logic_error naming an item it lacks.
    ui::MenuItem* item = &mBar.item(QString::fromLatin1(name));
    // The about, preferences and quit items are of their own kinds; any
    // other accessor takes an item of any kind.
    if (kind && item->kind() != *kind)
        throw std::logic_error(std::string("menu item \"") + name + "\" is not of the kind its accessor expects");
    // The address of an item that the bar hands out by reference, so callers need no null test; a
    // missing item has already ended in an exception.
    return item;
}

// Defines an accessor whose method name is also, through #name, the text looked up in the bar.
// Renaming such a method therefore changes which item it asks for. No kind is passed, so an item
// of any kind is accepted.
#define VEMO_GAUGE_MENU_ITEM(name)                                                                                     \
    ui::MenuItem* GaugeSetupWindow::name() const                                                                       \
    {                                                                                                                  \
        return menuItem(#name);                                                                                        \
    }
VEMO_GAUGE_MENU_ITEM(DebugMenu)
VEMO_GAUGE_MENU_ITEM(DebugRebuildThreads)
VEMO_GAUGE_MENU_ITEM(DebugMemoryWindow)
VEMO_GAUGE_MENU_ITEM(DebugAddDatapointsMenu)
VEMO_GAUGE_MENU_ITEM(EditInvalidateLocalCache)
VEMO_GAUGE_MENU_ITEM(debugDutyCycleMenu)
VEMO_GAUGE_MENU_ITEM(MainThreadSemaphoreMenuitem)
VEMO_GAUGE_MENU_ITEM(LogThreadTimesMenuitem)
VEMO_GAUGE_MENU_ITEM(LogCommandMenuitem)
VEMO_GAUGE_MENU_ITEM(WindowMenu)
ui::MenuItem* GaugeSetupWindow::PreferencesMenuitem() const
{
    // Written out instead of using the macro because it demands a kind: an item of this name with
    // another kind raises std::logic_error.
    return menuItem("PreferencesMenuitem", ui::MenuItemKind::Preferences);
}
VEMO_GAUGE_MENU_ITEM(ZoomMenuitem)
VEMO_GAUGE_MENU_ITEM(MinimizeMenuitem)
VEMO_GAUGE_MENU_ITEM(DatabaseMenu)
VEMO_GAUGE_MENU_ITEM(RebuildData)
VEMO_GAUGE_MENU_ITEM(RebuildItem)
VEMO_GAUGE_MENU_ITEM(ReapNowMenu)
VEMO_GAUGE_MENU_ITEM(FileRepair)
VEMO_GAUGE_MENU_ITEM(UntitledSeparator1)
VEMO_GAUGE_MENU_ITEM(StopIgnoringMenutem)
VEMO_GAUGE_MENU_ITEM(IgnoreOffsMenuitem)
VEMO_GAUGE_MENU_ITEM(EnableSelectedMenu)
VEMO_GAUGE_MENU_ITEM(DisableSelectedMenuitem)
VEMO_GAUGE_MENU_ITEM(UntitledItem1)
VEMO_GAUGE_MENU_ITEM(DatabaseManageUnitsNoLongerinQuenstar)
VEMO_GAUGE_MENU_ITEM(ShowUnitDataFileMenuitem)
VEMO_GAUGE_MENU_ITEM(ReveaDatabaseInFinderMenuitem)
VEMO_GAUGE_MENU_ITEM(UntitledSeparator)
VEMO_GAUGE_MENU_ITEM(ListWindowMenuitem)
VEMO_GAUGE_MENU_ITEM(GraphMenu)
VEMO_GAUGE_MENU_ITEM(UntitledSeparator3)
VEMO_GAUGE_MENU_ITEM(EditGraphMenuitem)
VEMO_GAUGE_MENU_ITEM(ViewMenuParent)
VEMO_GAUGE_MENU_ITEM(ViewTab3Menuitem)
VEMO_GAUGE_MENU_ITEM(ViewTab2Menuitem)
VEMO_GAUGE_MENU_ITEM(ViewTab1MenuItem)
VEMO_GAUGE_MENU_ITEM(EditMenu)
VEMO_GAUGE_MENU_ITEM(EditClear)
VEMO_GAUGE_MENU_ITEM(UntitledMenu0)
VEMO_GAUGE_MENU_ITEM(DuplicateMenuitem)
VEMO_GAUGE_MENU_ITEM(EditPaste)
VEMO_GAUGE_MENU_ITEM(EditCopy)
VEMO_GAUGE_MENU_ITEM(EditCut)
VEMO_GAUGE_MENU_ITEM(EditSelectAll)
VEMO_GAUGE_MENU_ITEM(UntitledMenu1)
VEMO_GAUGE_MENU_ITEM(EditUndo)
VEMO_GAUGE_MENU_ITEM(FileMenu)
ui::MenuItem* GaugeSetupWindow::FileQuit() const
{
    return menuItem("FileQuit", ui::MenuItemKind::Quit);
}
VEMO_GAUGE_MENU_ITEM(UntitledSeparator0)
VEMO_GAUGE_MENU_ITEM(CloseMenuitem)
VEMO_GAUGE_MENU_ITEM(UntitledSeparator4)
VEMO_GAUGE_MENU_ITEM(FileSave)
VEMO_GAUGE_MENU_ITEM(RenameMenuitem)
VEMO_GAUGE_MENU_ITEM(FileNewGauge)
VEMO_GAUGE_MENU_ITEM(NewGraphMenuitem)
ui::MenuItem* GaugeSetupWindow::VisitHomepageMenuitem() const
{
    // Expects the About kind, just as AboutMenuitem does; the two items differ by name, not by
    // kind.
    return menuItem("VisitHomepageMenuitem", ui::MenuItemKind::About);
}
ui::MenuItem* GaugeSetupWindow::AboutMenuitem() const
{
    return menuItem("AboutMenuitem", ui::MenuItemKind::About);
}
#undef VEMO_GAUGE_MENU_ITEM

// ---------------------------------------------------------------------------
// GraphEditorLink

void GaugeSetupWindow::SetPicture(const QImage& picture)
{
    GaugeCanvas()->SetPicture(picture);
}

void GaugeSetupWindow::Show()
{
    // Shown before it is raised, since a hidden window has no place in front to take.
    show();
    ui::BringToFront(this);
}

void GaugeSetupWindow::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

// Takes the same path as the user's close button: closeEvent runs Event_CancelClose, and an
// accepted close lets Qt delete the window.
void GaugeSetupWindow::Close()
{
    close();
}

// The guard for handlers that write settings: it throws if there is no gauge or if the gauge has
// no settings document, so the write after it can dereference both pointers.
void GaugeSetupWindow::requireGauge() const
{
    if (!myGraph || !myGraph->MyXML)
        throw NilObjectException("the gauge editor has no gauge with a settings document");
}

// ---------------------------------------------------------------------------
// Window events

void GaugeSetupWindow::Event_Activate()
{
    // Set on every activation. The texts are fixed, so repeating this changes nothing, and their
    // order follows the tab panel's pages.
    ViewTab1MenuItem()->setTitle(QStringLiteral("Show Units Tab"));
    ViewTab2Menuitem()->setTitle(QStringLiteral("Show Range and Zones Tab"));
    ViewTab3Menuitem()->setTitle(QStringLiteral("Show Advanced Tab"));
}

// Does the closing work and returns false in every case, so closeEvent goes on to accept. It has
// to happen here, while the window, its timer and its gauge still exist.
bool GaugeSetupWindow::Event_CancelClose(bool appQuitting)
{
    if (myGraph)
        myGraph->myEditGaugeWindow = nullptr;
    // Rows dropped in the last 100 ms would lose their order with the
    // window; a deleted gauge has no order left to keep.
    auto* reorder = dynamic_cast<ui::EditorSaveTimer*>(SaveReorderTimer());
    // An ordinary close with a live gauge runs a pending reorder at once: for rows dropped 40 ms
    // ago, it does not wait for the other 60 ms. With no gauge, a deleted one or a program that is
    // quitting, the timer is stopped so that it cannot fire later.
    if (reorder && myGraph && !myGraph->isDeleted() && !appQuitting)
        reorder->flush();
    else if (reorder)
        reorder->stop();
    // While the program quits, the shut-down saves the preferences.
    if (!appQuitting)
        ui::SaveEditorChange(mState);
    return false;
}

// Called after the close is accepted. It has nothing to do, because Event_CancelClose has already
// settled the link, the timer and the save.
void GaugeSetupWindow::Event_Close() {}

// Registered as the bar's enabler in AddMenuHandlers. Rename is enabled even without a gauge, so
// its handler has to test for one itself.
void GaugeSetupWindow::Event_EnableMenuItems()
{
    RenameMenuitem()->setEnabled(true);
    ViewTab1MenuItem()->setEnabled(true);
    ViewTab2Menuitem()->setEnabled(true);
    ViewTab3Menuitem()->setEnabled(true);
}

// Switches pages with Command and 1, 2 or 3, and returns true only if it did so, which tells
// keyPressEvent not to pass the key on. Only the first character counts: "2" gives tab index 1,
// while "0", "4" or a letter leaves tab at -1 and is refused.
bool GaugeSetupWindow::Event_KeyDown(const QString& key)
{
    if (key.isEmpty())
        return false;
    const QChar code = key.at(0);
    int tab = -1;
    if (code == QLatin1Char('1'))
        tab = 0;
    else if (code == QLatin1Char('2'))
        tab = 1;
    else if (code == QLatin1Char('3'))
        tab = 2;
    // The keyboard's state now, not the flags carried with the event.
    if (tab < 0 || !mServices.keys.CommandDown())
        return false;
    TabPanel1()->setCurrentIndex(tab);
    return true;
}

void GaugeSetupWindow::Event_Resized()
{
    QTabWidget* panel = TabPanel1();
    // Centres the panel horizontally and keeps the y that anchoring gave it. With the content 802
    // wide and the panel stretched to 762, x is 401 - 381 = 20, the design margin.
    panel->move(content()->width() / 2 - panel->width() / 2, panel->y());
}

// The content's resize events arrive here by way of eventFilter, so the panel is centred again at
// each step of a drag.
void GaugeSetupWindow::Event_Resizing()
{
    Event_Resized();
}

// A true result from Event_CancelClose means the close is refused, and ignoring the event keeps
// the window open and undeleted. Accepting it is what sets off the deletion asked for in the
// constructor.
void GaugeSetupWindow::closeEvent(QCloseEvent* event)
{
    if (Event_CancelClose(ui::ApplicationQuitting())) {
        event->ignore();
        return;
    }
    event->accept();
    Event_Close();
}

void GaugeSetupWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Qt sends ActivationChange both when the window becomes active and when it stops being so;
    // isActiveWindow() picks out the first case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}

void GaugeSetupWindow::keyPressEvent(QKeyEvent* event)
{
    // With Ctrl held the event's text is a control character; the digit
    // keys are told by their key code.
    QString key = event->text();
    // Qt's codes for the digit keys equal the characters' Unicode values, so Key_2 (0x32) becomes
    // "2" whatever text the modifiers produced. Other keys keep the event's text, which may be
    // empty.
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9)
        key = QString(QChar(event->key()));
    // Keys that were not used go to the base class, so that Qt's normal handling still gets them.
    if (!Event_KeyDown(key))
        QMainWindow::keyPressEvent(event);
}

bool GaugeSetupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed before the controls are built, so a resize can come while there is
    // no tab panel to move; the findChild test covers that. Centring moves the panel but leaves
    // the content's size alone, so it does not set off another round.
    if (event->type() == QEvent::Resize && watched->objectName() == kContentName &&
        findChild<QTabWidget*>(QStringLiteral("TabPanel1")))
        Event_Resizing();
    // The event is not swallowed here, so the content widget still gets its own resize handling.
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Menu handlers

bool GaugeSetupWindow::_closeMenuitem_Action()
{
    // Qt defers the deletion to the event loop, so this object still exists when the handler
    // returns.
    close();
    return true;
}

bool GaugeSetupWindow::_duplicateMenuitem_Action()
{
    // Without a gauge nothing is duplicated, yet the command still counts as handled.
    if (myGraph)
        myGraph->Duplicate();
    return true;
}

bool GaugeSetupWindow::_RenameMenuitem_Action()
{
    // While a new gauge's name sheet is up there is no gauge to rename.
    if (myGraph)
        GraphCommands::RenameGraph(mServices.prompts, this, *myGraph, mBar);
    return true;
}

bool GaugeSetupWindow::_ViewTab1MenuItem_Action()
{
    // The page numbers 0, 1 and 2 used by these three handlers are those in the page parents
    // "TabPanel1#0" to "TabPanel1#2", and Event_KeyDown uses the same ones. Reordering the tabs
    // means changing all of them.
    TabPanel1()->setCurrentIndex(0);
    return true;
}

bool GaugeSetupWindow::_ViewTab2Menuitem_Action()
{
    TabPanel1()->setCurrentIndex(1);
    return true;
}

bool GaugeSetupWindow::_ViewTab3Menuitem_Action()
{
    // The page can be opened for any gauge type, but GaugeTypePopup_Change shows the bar-graph
    // panel on it only for the vertical bars.
    TabPanel1()->setCurrentIndex(2);
    return true;
}
