/*
 * Puts the graph editor window together and joins its widgets, menu commands and Qt window events
 * to the member functions that answer them. The constructor sets the order: window frame and
 * content widget, then the controls from one table, then the signals and hooks, then the menu
 * handlers, and showing last. After that, control runs from a widget's signal or hook to a
 * handler, and the redrawn picture comes back through SetPicture to the canvas. The handlers share
 * m_graph, which is null until the window is bound, and m_settingUp, which is raised while code
 * fills the controls.
 */
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/cGraph.h"
#include "platform/Services.h"
#include "ui/common/ControlTable.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/Graphics.h"
#include "ui/common/ListBox.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/WindowFront.h"
#include "ui/common/ZoneListOps.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/MenuBar1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {
const QString kGraphContentName = QStringLiteral("GraphSetupContent");
}

// Only references to the services, state and bar are kept, and no graph is bound here: m_graph
// stays null until one of the setup calls sets it.
GraphSetupWindow::GraphSetupWindow(Services& services, const ProgramState& state, MenuBar1& bar)
    : mServices(services), mState(state), mBar(bar)
{
    setObjectName(QStringLiteral("GraphSetupWindow"));
    // Qt deletes the window once a close is accepted, so it has to be created with new, and a
    // plain pointer to it dangles after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Has to come first, because CreateControls builds into the central widget that Layout sets.
    Layout();
    CreateControls();
    AddMenuHandlers();
    // An activation that arrives between here and the binding runs Event_Activate with m_graph
    // still null.
    show();
}

// The child widgets are deleted by the QWidget base destructor, after this body has run and after
// members such as m_graph and m_zoneList are gone. The hooks capture this window, so they have to
// be emptied here. The link is cleared only if it still names this window, which leaves a link to
// another editor alone.
GraphSetupWindow::~GraphSetupWindow()
{
    // The lists outlive this part of the window by a moment: an edit they
    // close while the window goes away must not reach its handlers.
    for (ListBox* list : findChildren<ListBox*>())
        list->hooks = {};
    // Closing has normally cleared the graph's link; a window destroyed
    // without closing (at quit) must not leave the graph pointing at it.
    if (m_graph && m_graph->MyEditWindow == this)
        m_graph->MyEditWindow = nullptr;
}

void GraphSetupWindow::Layout()
{
    mBar.installOn(this);
    setWindowTitle(kWindowTitle);
    // A document window with close and minimise buttons only; its size is
    // fixed: the window itself keeps the size of its content and menu bar,
    // so neither the user nor a call can make it larger or smaller.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* content = new QWidget(this);
    content->setObjectName(kGraphContentName);
    // Only the content is given a size, 891 by 642. The menu bar's height comes on top of it: a
    // bar of 22 pixels inside the window would make the whole 891 by 664.
    content->setFixedSize(kWindowWidth, kWindowHeight);
    setCentralWidget(content);
    // This is the layout QMainWindow brings with it. The constraint holds the window at the
    // layout's size hint, so a later resize call has no lasting effect.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void GraphSetupWindow::CreateControls()
{
    // The controls have to exist before anything below: wireControls uses every handle it names at
    // once.
    _CreateControls0();
    _CreateControls1();
    bindZoneList();
    wireControls();
    // The controls' open events: the list headings and the menus' rows.
    // Nothing is bound yet, so they run as a filling does.
    ui::SettingUpGuard settingUp(m_settingUp);
    UnitListbox_Open();
    AddUnitbutton_Open();
    ZoneListbox_Open();
    AddSpecialButton_Open();
    // Adding the first item to an empty QComboBox moves its index from -1 to 0 and emits
    // currentIndexChanged. The popup is already wired, so FontPopup_Change can run during this
    // call; the guard stays raised until the function returns.
    FontPopup_Open();
}

void GraphSetupWindow::_CreateControls0()
{
    // The table holds both steps; the builder makes them in order. The
    // timers are no widgets: they belong to the window.
    ui::BuildControls(centralWidget(), Controls());
    // The names given to both timers are the ones the SaveReorderTimer and TitleUpdateTimer
    // handles look up, so a rename has to be made in both places. The callbacks capture this
    // window.
    new ui::EditorSaveTimer(this, QStringLiteral("SaveReorderTimer"), kSaveReorderMs,
                            [this] { SaveReorderTimer_Action(); });
    new ui::EditorSaveTimer(this, QStringLiteral("TitleUpdateTimer"), kTitleUpdateMs,
                            [this] { TitleUpdateTimer_Action(); });
}

void GraphSetupWindow::_CreateControls1()
{
    // Made with step 1 from the one table.
}

Prompts& GraphSetupWindow::prompts() const
{
    // A const method can hand out a mutable Prompts because mServices is a reference, and
    // constness does not pass through it.
    return mServices.prompts;
}

// Meant to run once per window: a second run would replace the hooks but connect every Qt signal
// again, so each of those handlers would run twice per change.
void GraphSetupWindow::wireControls()
{
    cGraphDisplayCanvas* canvas = Canvas1();
    canvas->paint = [this](ui::Graphics& g) { Canvas1_paint(g); };
    canvas->onMouseMove = [this] { Canvas1_MouseMove(); };

    // A check box's value set from code acts as a click, as the filling
    // relies on; the filling runs the handlers itself where the value
    // does not change.
    const std::pair<QCheckBox* (GraphSetupWindow::*)() const, void (GraphSetupWindow::*)()> boxes[] = {
        {&GraphSetupWindow::AutoscaleSecondaryCheckbox, &GraphSetupWindow::AutoscaleSecondaryCheckbox_Action},
        {&GraphSetupWindow::AutoscaleCheckbox, &GraphSetupWindow::AutoscaleCheckbox_Action},
        {&GraphSetupWindow::AutosizeBinaryLabelsCheckbox, &GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action},
        {&GraphSetupWindow::DrawLegendCheckbox, &GraphSetupWindow::DrawLegendCheckbox_Action},
        {&GraphSetupWindow::SaveFileCheckbox, &GraphSetupWindow::SaveFileCheckbox_Action},
        {&GraphSetupWindow::AppendDateCheckbox, &GraphSetupWindow::AppendDateCheckbox_Action},
        {&GraphSetupWindow::DrawVertLinesCheckbox, &GraphSetupWindow::DrawVertLinesCheckbox_Action},
        {&GraphSetupWindow::DrawHorizLinesCheckbox, &GraphSetupWindow::DrawHorizLinesCheckbox_Action},
    };
    // Each row pairs a handle with a handler: the first calls AutoscaleSecondaryCheckbox() to find
    // the box and makes its toggled signal run AutoscaleSecondaryCheckbox_Action. The init-capture
    // copies the member pointer into the lambda, so the local array may go away afterwards.
    for (const auto& [box, handler] : boxes)
        connect((this->*box)(), &QCheckBox::toggled, this, [this, handler = handler] { (this->*handler)(); });

    const std::pair<QLineEdit* (GraphSetupWindow::*)() const, void (GraphSetupWindow::*)()> fields[] = {
        {&GraphSetupWindow::BinaryLabelsWidthField, &GraphSetupWindow::BinaryLabelsWidthField_TextChange},
        {&GraphSetupWindow::YAxisEndField1, &GraphSetupWindow::YAxisEndField1_TextChange},
        {&GraphSetupWindow::YAxisStartField1, &GraphSetupWindow::YAxisStartField1_TextChange},
        {&GraphSetupWindow::YAxisEndField, &GraphSetupWindow::YAxisEndField_TextChange},
        {&GraphSetupWindow::YAxisStartField, &GraphSetupWindow::YAxisStartField_TextChange},
        {&GraphSetupWindow::YAxisUnitsField1, &GraphSetupWindow::YAxisUnitsField1_TextChange},
        {&GraphSetupWindow::YAxisUnitsField, &GraphSetupWindow::YAxisUnitsField_TextChange},
        {&GraphSetupWindow::NameField, &GraphSetupWindow::NameField_TextChange},
    };
    // textChanged, unlike textEdited, also fires when code calls setText with a different text.
    // Handlers therefore run during filling too and have to consult SettingUP before they write
    // anything.
    for (const auto& [field, handler] : fields)
        connect((this->*field)(), &QLineEdit::textChanged, this, [this, handler = handler] { (this->*handler)(); });

    const std::pair<QComboBox* (GraphSetupWindow::*)() const, void (GraphSetupWindow::*)()> popups[] = {
        {&GraphSetupWindow::SaveAsPopup, &GraphSetupWindow::SaveAsPopup_Change},
        {&GraphSetupWindow::HeightPopup, &GraphSetupWindow::HeightPopup_Change},
        {&GraphSetupWindow::WidthPopup, &GraphSetupWindow::WidthPopup_Change},
        {&GraphSetupWindow::TimeFramePopup, &GraphSetupWindow::TimeFramePopup_Change},
        {&GraphSetupWindow::FontPopup, &GraphSetupWindow::FontPopup_Change},
    };
    // The new index is dropped, so a handler reads the popup itself. Clearing a filled popup also
    // emits the signal, with the current index at -1.
    for (const auto& [popup, handler] : popups)
        connect((this->*popup)(), &QComboBox::currentIndexChanged, this,
                [this, handler = handler] { (this->*handler)(); });

    // Setting a different date from code emits this signal as well, whereas a button's clicked
    // needs a real or simulated click.
    connect(TimeFrameDate(), &QDateTimeEdit::dateTimeChanged, this, [this] { TimeFrameDate_DateChanged(); });
    connect(SelectFileButton(), &QToolButton::clicked, this, [this] { SelectFileButton_Action(); });

    // The series list and its buttons.
    ListBox* units = UnitListbox();
    // Hooks are plain function members, not signals: each holds one function, and assigning
    // another replaces it. Where a handler returns a bool, the lambda passes it back to the list.
    units->hooks.keyDown = [this](QKeyEvent& key) { return UnitListbox_KeyDown(key); };
    units->hooks.cellTextPaint = [this](QPainter& g, int row, int column, const QSize& cell, int x, int y) {
        return UnitListbox_CellTextPaint(g, row, column, cell, x, y);
    };
    units->hooks.selectionChange = [this] { UnitListbox_Change(); };
    units->hooks.cellBackgroundPaint = [this](QPainter& g, int row, int column, const QSize& cell) {
        return UnitListbox_CellBackgroundPaint(g, row, column, cell);
    };
    units->hooks.cellClick = [this](int row, int column, int x, int y) {
        return UnitListbox_CellClick(row, column, x, y);
    };
    units->hooks.cellTextChange = [this](int row, int column) { UnitListbox_CellTextChange(row, column); };
    units->hooks.rowsReordered = [this](int) { UnitListbox_DragReorderRows(); };
    // The names cross here: the cellAction hook runs UnitListbox_CellLostFocus, while
    // UnitListbox_CellAction answers the cellCheckChange hook below.
    units->hooks.cellAction = [this](int row, int column) { UnitListbox_CellLostFocus(row, column); };
    // The "Mouseover" box.
    units->hooks.cellCheckChange = [this](int row, int column) { UnitListbox_CellAction(row, column); };
    connect(RemoveUnitButton(), &QToolButton::clicked, this, [this] { RemoveUnitButton_Action(); });
    AddUnitbutton()->onAction = [this] { AddUnitbutton_Action(); };
    // Holds the address of the shared prompts, which have to outlive the button.
    AddUnitbutton()->prompts = &mServices.prompts;
    connect(RemoveZoneButton(), &QToolButton::clicked, this, [this] { RemoveZoneButton_Action(); });

    // The zone list and its buttons.
    ListBox* zones = ZoneListbox();
    zones->hooks.cellBackgroundPaint = [this](QPainter& g, int row, int column, const QSize& cell) {
        return ZoneListbox_CellBackgroundPaint(g, row, column, cell);
    };
    zones->hooks.cellClick = [this](int row, int column, int x, int y) {
        return ZoneListbox_CellClick(row, column, x, y);
    };
    zones->hooks.cellTextChange = [this](int row, int column) { ZoneListbox_CellTextChange(row, column); };
    zones->hooks.cellTextPaint = [this](QPainter& g, int row, int column, const QSize& cell, int x, int y) {
        return ZoneListbox_CellTextPaint(g, row, column, cell, x, y);
    };
    zones->hooks.selectionChange = [this] { ZoneListbox_Change(); };
    // Unlike in the series list, one hook runs two handlers here, CellAction first and
    // CellLostFocus second, both with the same cell.
    zones->hooks.cellAction = [this](int row, int column) {
        ZoneListbox_CellAction(row, column);
        ZoneListbox_CellLostFocus(row, column);
    };
    zones->hooks.keyDown = [this](QKeyEvent& key) { return ZoneListbox_KeyDown(key); };
    connect(AddZoneButton1(), &QToolButton::clicked, this, [this] { AddZoneButton1_Action(); });
    AddSpecialButton()->onAction = [this] { AddSpecialButton_Action(); };
    AddSpecialButton()->prompts = &mServices.prompts;
}

void GraphSetupWindow::AddMenuHandlers()
{
    MenuBar1& bar = mBar;
    const std::pair<const char*, bool (GraphSetupWindow::*)()> handlers[] = {
        {"CloseMenuitem", &GraphSetupWindow::_CloseMenuitem_Action},
        {"duplicateMenuitem", &GraphSetupWindow::_duplicateMenuitem_Action},
        {"FileSave", &GraphSetupWindow::_FileSave_Action},
        {"RenameMenuitem", &GraphSetupWindow::_RenameMenuitem_Action},
        {"ViewTab1MenuItem", &GraphSetupWindow::_ViewTab1MenuItem_Action},
        {"ViewTab2Menuitem", &GraphSetupWindow::_ViewTab2Menuitem_Action},
        {"ViewTab3Menuitem", &GraphSetupWindow::_ViewTab3Menuitem_Action},
    };
    // The handlers are registered under this window's pointer, and each handler's bool goes back
    // to the bar.
    for (const auto& [name, handler] : handlers)
        bar.setWindowHandler(this, QString::fromLatin1(name), [this, handler = handler] { return (this->*handler)(); });
    bar.setEnabler(this, [this] { Event_EnableMenuItems(); });
}

// ---------------------------------------------------------------- handles

#define GRAPH_SETUP_HANDLE(Type, Name)                                                                                 \
    Type* GraphSetupWindow::Name() const                                                                               \
    {                                                                                                                  \
        return ui::Control<Type>(this, QStringLiteral(#Name));                                                         \
    }

// Each line defines one getter: the line for Label1 becomes QLabel* GraphSetupWindow::Label1()
// const, which looks up the name "Label1". The pointer is not cached, so each call searches again.
// A type that disagrees with the class declaration fails to compile, but a name that disagrees
// with the control table shows only at run time.
GRAPH_SETUP_HANDLE(cGraphDisplayCanvas, Canvas1)
GRAPH_SETUP_HANDLE(ui::EditorSaveTimer, SaveReorderTimer)
GRAPH_SETUP_HANDLE(ui::EditorSaveTimer, TitleUpdateTimer)
GRAPH_SETUP_HANDLE(QTabWidget, TabPanel1)
GRAPH_SETUP_HANDLE(QGroupBox, GroupBox3)
GRAPH_SETUP_HANDLE(QCheckBox, AutoscaleSecondaryCheckbox)
GRAPH_SETUP_HANDLE(QLabel, YAxisEndLabel)
GRAPH_SETUP_HANDLE(QLabel, YAxisStartLabel)
GRAPH_SETUP_HANDLE(QCheckBox, AutoscaleCheckbox)
GRAPH_SETUP_HANDLE(QLabel, YAxisEndLabel1)
GRAPH_SETUP_HANDLE(QLabel, YAxisStartLabel1)
GRAPH_SETUP_HANDLE(QCheckBox, AutosizeBinaryLabelsCheckbox)
GRAPH_SETUP_HANDLE(QLabel, YAxisStartLabel2)
GRAPH_SETUP_HANDLE(QCheckBox, DrawLegendCheckbox)
GRAPH_SETUP_HANDLE(QLineEdit, BinaryLabelsWidthField)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisEndField1)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisStartField1)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisEndField)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisStartField)
GRAPH_SETUP_HANDLE(QGroupBox, GroupBox4)
GRAPH_SETUP_HANDLE(QLabel, ImagePathText)
GRAPH_SETUP_HANDLE(QLabel, SaveAsText)
GRAPH_SETUP_HANDLE(QComboBox, SaveAsPopup)
GRAPH_SETUP_HANDLE(QToolButton, SelectFileButton)
GRAPH_SETUP_HANDLE(QCheckBox, SaveFileCheckbox)
GRAPH_SETUP_HANDLE(QCheckBox, AppendDateCheckbox)
GRAPH_SETUP_HANDLE(ListBox, UnitListbox)
GRAPH_SETUP_HANDLE(QToolButton, RemoveUnitButton)
GRAPH_SETUP_HANDLE(ui::PopupMenuButton, AddUnitbutton)
GRAPH_SETUP_HANDLE(QToolButton, RemoveZoneButton)
GRAPH_SETUP_HANDLE(ListBox, ZoneListbox)
GRAPH_SETUP_HANDLE(QToolButton, AddZoneButton1)
GRAPH_SETUP_HANDLE(ui::PopupMenuButton, AddSpecialButton)
GRAPH_SETUP_HANDLE(QCheckBox, DrawVertLinesCheckbox)
GRAPH_SETUP_HANDLE(QCheckBox, DrawHorizLinesCheckbox)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisUnitsField1)
GRAPH_SETUP_HANDLE(QLabel, StaticText3)
GRAPH_SETUP_HANDLE(QLineEdit, YAxisUnitsField)
GRAPH_SETUP_HANDLE(QLabel, StaticText2)
GRAPH_SETUP_HANDLE(QLabel, StaticText4)
GRAPH_SETUP_HANDLE(QComboBox, HeightPopup)
GRAPH_SETUP_HANDLE(QLabel, StaticText5)
GRAPH_SETUP_HANDLE(QComboBox, WidthPopup)
GRAPH_SETUP_HANDLE(QDateTimeEdit, TimeFrameDate)
GRAPH_SETUP_HANDLE(QComboBox, TimeFramePopup)
GRAPH_SETUP_HANDLE(QLabel, StaticText7)
GRAPH_SETUP_HANDLE(QLineEdit, NameField)
GRAPH_SETUP_HANDLE(QLabel, StaticText1)
GRAPH_SETUP_HANDLE(QLabel, Label1)
GRAPH_SETUP_HANDLE(QComboBox, FontPopup)
GRAPH_SETUP_HANDLE(QGroupBox, GroupBox1)

#undef GRAPH_SETUP_HANDLE

ui::MenuItem& GraphSetupWindow::ViewTab3Menuitem() const
{
    // Returns the bar's own item, not a copy, so a change made through the reference changes the
    // bar.
    return mBar.item(QStringLiteral("ViewTab3Menuitem"));
}

ui::MenuItem& GraphSetupWindow::ViewTab2Menuitem() const
{
    return mBar.item(QStringLiteral("ViewTab2Menuitem"));
}

ui::MenuItem& GraphSetupWindow::ViewTab1MenuItem() const
{
    return mBar.item(QStringLiteral("ViewTab1MenuItem"));
}

ui::MenuItem& GraphSetupWindow::RenameMenuitem() const
{
    return mBar.item(QStringLiteral("RenameMenuitem"));
}

// ---------------------------------------------------------------- link

void GraphSetupWindow::SetPicture(const QImage& picture)
{
    Canvas1()->SetPicture(picture);
}

void GraphSetupWindow::Show()
{
    // show() alone leaves a minimised window minimised, so that state is undone first.
    if (isMinimized())
        showNormal();
    show();
    ui::BringToFront(this);
}

void GraphSetupWindow::SetTitle(const QString& title)
{
    // Replaces the whole title: a caller that wants a prefix such as "Edit Graph: " has to include
    // it in the text.
    setWindowTitle(title);
}

void GraphSetupWindow::Close()
{
    // Goes through closeEvent like a click on the close button, so it can be refused. The result
    // of close() is dropped, and the caller does not learn of a refusal.
    close();
}

cGraph& GraphSetupWindow::EditedGraph() const
{
    if (!m_graph)
        throw std::logic_error("the graph editor is bound to no graph");
    // The reference borrows from m_graph, whose shared ownership keeps the graph alive while the
    // window holds it.
    return *m_graph;
}

void GraphSetupWindow::UpdateDisplay()
{
    // Throws through EditedGraph if no graph is bound, so it may be called only after binding.
    EditedGraph().BuildGraph();
}

// ---------------------------------------------------------------- Qt events

void GraphSetupWindow::closeEvent(QCloseEvent* event)
{
    // The decision comes before any cleanup. A refused close returns early, so Event_Close does
    // not run for a window that stays open, and the ignored event also keeps WA_DeleteOnClose from
    // deleting it.
    if (Event_CancelClose(ui::ApplicationQuitting())) {
        event->ignore();
        return;
    }
    // Runs while the window, its controls and m_graph are all still intact; deletion follows only
    // after the event is accepted.
    Event_Close();
    event->accept();
}

void GraphSetupWindow::changeEvent(QEvent* event)
{
    // Qt sends ActivationChange both on gaining and on losing activation, and isActiveWindow picks
    // out the gain. Switching to another window and back gives two events but one call of
    // Event_Activate.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}
