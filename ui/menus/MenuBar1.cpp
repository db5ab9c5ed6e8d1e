/*
 * Seven functions describe the menus as tables of rows, and a shared helper turns each table into
 * one menu of the model with its items in row order. The constructor runs them once, so the bar is
 * complete before a handler is bound by name. Later calls depend on that layout: one accessor goes
 * by position, another by name. The rest looks after the single unit list window, which is made on
 * demand, watched through an event filter and forgotten once it closes for good.
 */
#include "ui/menus/MenuBar1.h"

#include "ui/common/WindowFront.h"

#include <QEvent>
#include <QWidget>

using ui::MenuItemKind;
using ui::MenuItemSpec;
using ui::TextEditCommand;

namespace {

// Builds one menu from its rows: the menu first, then its items in order.
void build(MenuBar1& bar, const MenuItemSpec& menu, std::initializer_list<MenuItemSpec> items)
{
    // The menu has to be in the bar before its items, because each row is appended to the item
    // that addMenu returns. An empty list would give a menu with no items.
    ui::MenuItem* built = bar.addMenu(menu);
    for (const MenuItemSpec& item : items)
        built->append(item);
}

}  // namespace

// The order of these calls is the order of the menus in the bar.
MenuBar1::MenuBar1()
{
    FileMenu();
    EditMenu();
    ViewMenuParent();
    GraphMenu();
    DatabaseMenu();
    WindowMenu();
    // This call stays last: DebugMenuItem() takes whichever menu is at the end, so a menu added
    // after it would be the one shown or hidden in its place.
    DebugMenu();
}

// Reuses the window while the pointer is set, and otherwise makes one and starts watching it. The
// pointer is a QPointer, so a window destroyed in some other way also reads as null here and is
// made anew.
void MenuBar1::ShowDatabaseListWindow(const std::function<QWidget*()>& make)
{
    if (!gDatabaseListWindow) {
        // Calling an empty std::function throws, so an unfilled link ends the request here. A
        // later call succeeds once the link has been filled.
        if (!make)
            return;
        gDatabaseListWindow = make();
        // The maker may return null. Nothing is kept then, and the next request tries again.
        if (!gDatabaseListWindow)
            return;
        // A window that deletes itself when closed is deleted later: from
        // its close on, the next showing makes a new one.
        gDatabaseListWindow->installEventFilter(this);
    }
    // Runs for new and kept windows alike, so asking for a window that is hidden or behind others
    // brings it back instead of making a second one.
    gDatabaseListWindow->show();
    ui::BringToFront(gDatabaseListWindow);
}

// Lets go of the unit list window as soon as it is closing for deletion. Qt deletes such a window
// only afterwards, and until then the QPointer would still be set, so a request in between would
// show a window about to vanish. A window without WA_DeleteOnClose is merely hidden by its close,
// so its pointer is kept and the same window is shown again.
bool MenuBar1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == gDatabaseListWindow.data() &&
        gDatabaseListWindow->testAttribute(Qt::WA_DeleteOnClose))
        gDatabaseListWindow = nullptr;
    // The close is only observed: the base class decides whether the event goes on to the window.
    return MenuModel::eventFilter(watched, event);
}

// Found by position: with the seven menus of the constructor, menuCount() - 1 is 6, the Debug
// menu. The bar must not be empty, since the result is dereferenced unchecked.
ui::MenuItem& MenuBar1::DebugMenuItem() const
{
    return *menuAt(menuCount() - 1);
}

// Found by name, so the text must match the name of the row in GraphMenu() exactly. The menu's
// place in the bar does not matter here.
ui::MenuItem& MenuBar1::GraphsMenuItem() const
{
    return item(QStringLiteral("GraphMenu"));
}

void MenuBar1::FileMenu()
{
    // A row gives only the fields that differ from the defaults of MenuItemSpec. Designated
    // initializers must follow the order in which the struct declares its fields, so a new field
    // cannot be put just anywhere in a row.
    build(*this, {.name = "FileMenu", .title = "&File"},
          {
              {.name = "AboutMenuitem", .title = "About Vemo...", .kind = MenuItemKind::About},
              {.name = "VisitHomepageMenuitem", .title = "Visit Homepage", .kind = MenuItemKind::About},
              {.name = "NewGraphMenuitem", .title = "New Graph", .shortcut = "Cmd+N"},
              {.name = "FileNewGauge", .title = "New Gauge", .shortcut = "Cmd+Shift+N", .autoEnable = false},
              {.name = "RenameMenuitem", .title = "Rename..."},
              {.name = "FileSave", .title = "Save", .shortcut = "Cmd+S"},
              {.name = "UntitledSeparator4", .title = "-"},
              {.name = "CloseMenuitem", .title = "Close", .shortcut = "Cmd+W"},
              {.name = "UntitledSeparator0", .title = "-"},
              {.name = "FileQuit", .title = "&Quit", .shortcut = "Cmd+Q", .kind = MenuItemKind::Quit},
          });
}

void MenuBar1::EditMenu()
{
    // The rows with a textEdit value name a standard text editing command; Duplicate has none, so
    // it depends on a handler bound to its name.
    build(*this, {.name = "EditMenu", .title = "&Edit"},
          {
              {.name = "EditUndo", .title = "&Undo", .shortcut = "Cmd+Z", .textEdit = TextEditCommand::Undo},
              {.name = "UntitledMenu1", .title = "-"},
              {.name = "EditSelectAll",
               .title = "Select &All",
               .shortcut = "Cmd+A",
               .textEdit = TextEditCommand::SelectAll},
              {.name = "EditCut", .title = "Cu&t", .shortcut = "Cmd+X", .textEdit = TextEditCommand::Cut},
              {.name = "EditCopy", .title = "&Copy", .shortcut = "Cmd+C", .textEdit = TextEditCommand::Copy},
              {.name = "EditPaste", .title = "&Paste", .shortcut = "Cmd+V", .textEdit = TextEditCommand::Paste},
              {.name = "DuplicateMenuitem", .title = "Duplicate", .shortcut = "Cmd+D"},
              {.name = "UntitledMenu0", .title = "-"},
              {.name = "EditClear", .title = "&Delete", .textEdit = TextEditCommand::Clear},
          });
}

void MenuBar1::ViewMenuParent()
{
    // The menu's name differs from its title: code that looks it up needs "ViewMenuParent", while
    // the user sees "View".
    build(*this, {.name = "ViewMenuParent", .title = "View"},
          {
              {.name = "ViewTab1MenuItem", .title = "Switch to tab 1", .shortcut = "Cmd+1"},
              {.name = "ViewTab2Menuitem", .title = "Switch to tab 2", .shortcut = "Cmd+2"},
              {.name = "ViewTab3Menuitem", .title = "Switch to tab 3", .shortcut = "Cmd+3", .autoEnable = false},
          });
}

void MenuBar1::GraphMenu()
{
    // The separator closes the fixed part of the menu, so it stays the last row: entries appended
    // later then come below it.
    build(*this, {.name = "GraphMenu", .title = "Graphs"},
          {
              {.name = "EditGraphMenuitem", .title = "Edit Graph", .shortcut = "Cmd+E"},
              {.name = "UntitledSeparator3", .title = "-"},
          });
}

void MenuBar1::DatabaseMenu()
{
    // The two items that reveal a folder or a file open the desktop's file
    // manager (DesktopServices); their names are the commands' and stay.
    build(*this, {.name = "DatabaseMenu", .title = "Database"},
          {
              {.name = "ListWindowMenuitem", .title = "Show Database Window", .shortcut = "Cmd+0"},
              {.name = "UntitledSeparator", .title = "-"},
              {.name = "ReveaDatabaseInFinderMenuitem", .title = "Show Database Folder In File Manager"},
              {.name = "ShowUnitDataFileMenuitem", .title = "Show Unit Datafile In File Manager", .autoEnable = false},
              {.name = "DatabaseManageUnitsNoLongerinQuenstar",
               .title = "Manage Units No Longer in Quenstar",
               .autoEnable = false},
              {.name = "UntitledItem1", .title = "-"},
              {.name = "DisableSelectedMenuitem", .title = "Disable Selected Units", .autoEnable = false},
              {.name = "EnableSelectedMenu", .title = "Enable Selected Units", .autoEnable = false},
              {.name = "IgnoreOffsMenuitem", .title = "Ignore Offs for Selected Units"},
              {.name = "StopIgnoringMenutem", .title = "Stop Ignoring Offs for Selected Units"},
              {.name = "UntitledSeparator1", .title = "-"},
              {.name = "FileRepair", .title = "Scan and Repair the Database"},
              {.name = "ReapNowMenu", .title = "Reap Old Records Now", .autoEnable = false},
              {.name = "RebuildItem", .title = "Rebuild All Indexes"},
              {.name = "RebuildData", .title = "Rebuild All Data"},
          });
}

void MenuBar1::WindowMenu()
{
    // Preferences is marked by its kind, as About and Quit are in the File menu, so the model can
    // tell it from ordinary commands without reading its name.
    build(*this, {.name = "WindowMenu", .title = "Windows"},
          {
              {.name = "MinimizeMenuitem", .title = "Minimize", .shortcut = "Cmd+M"},
              {.name = "ZoomMenuitem", .title = "Zoom", .shortcut = "Cmd+/"},
              {.name = "PreferencesMenuitem", .title = "Preferences...", .kind = MenuItemKind::Preferences},
          });
}

void MenuBar1::DebugMenu()
{
    // Built hidden, yet still counted among the menus, which DebugMenuItem() relies on.
    // AppWindowsPart::showDebugMenu() makes it visible.
    build(
        *this, {.name = "DebugMenu", .title = "Debug", .visible = false},
        {
            {.name = "LogCommandMenuitem", .title = "Log Target Commands"},
            {.name = "LogThreadTimesMenuitem", .title = "Log Drawing Thread Execution Times"},
            {.name = "MainThreadSemaphoreMenuitem", .title = "Don't block the main thread for data access semaphores"},
            {.name = "debugDutyCycleMenu", .title = "Log Duty Cycle Calculations"},
            {.name = "EditInvalidateLocalCache", .title = "Invalidate Local Cache"},
            {.name = "DebugAddDatapointsMenu", .title = "Debug Adding Datapoints"},
            {.name = "DebugMemoryWindow", .title = "Show Memory Window"},
            {.name = "DebugRebuildThreads", .title = "Rebuild Rendering Threads"},
        });
}
