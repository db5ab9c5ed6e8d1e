// The menu bar as built, the application's commands and its enabling pass.

#include "tests/ui/MenuTestSupport.h"

#include "core/Log.h"
#include "core/MemoryDebugLog.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/StatusMenu.h"
#include "ui/menus/memoryWindow.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// One expected item: its menu's name, its own name, its title as set (with the "&" that marks a
// mnemonic), its shortcut as portable text, empty for none, and its auto-enable flag. The table
// below is compared by position, so a new menu item needs its row at the same place in the order.
struct Row {
    const char* menu;
    const char* name;
    const char* title;
    const char* shortcut;
    bool autoEnable;
};

// Every item of the bar in its order.
const std::vector<Row> kBar = {
    {"FileMenu", "AboutMenuitem", "About Vemo...", "", true},
    {"FileMenu", "VisitHomepageMenuitem", "Visit Homepage", "", true},
    {"FileMenu", "NewGraphMenuitem", "New Graph", "Ctrl+N", true},
    {"FileMenu", "FileNewGauge", "New Gauge", "Ctrl+Shift+N", false},
    {"FileMenu", "RenameMenuitem", "Rename...", "", true},
    {"FileMenu", "FileSave", "Save", "Ctrl+S", true},
    {"FileMenu", "UntitledSeparator4", "-", "", true},
    {"FileMenu", "CloseMenuitem", "Close", "Ctrl+W", true},
    {"FileMenu", "UntitledSeparator0", "-", "", true},
    {"FileMenu", "FileQuit", "&Quit", "Ctrl+Q", true},
    {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z", true},
    {"EditMenu", "UntitledMenu1", "-", "", true},
    {"EditMenu", "EditSelectAll", "Select &All", "Ctrl+A", true},
    {"EditMenu", "EditCut", "Cu&t", "Ctrl+X", true},
    {"EditMenu", "EditCopy", "&Copy", "Ctrl+C", true},
    {"EditMenu", "EditPaste", "&Paste", "Ctrl+V", true},
    {"EditMenu", "DuplicateMenuitem", "Duplicate", "Ctrl+D", true},
    {"EditMenu", "UntitledMenu0", "-", "", true},
    {"EditMenu", "EditClear", "&Delete", "", true},
    {"ViewMenuParent", "ViewTab1MenuItem", "Switch to tab 1", "Ctrl+1", true},
    {"ViewMenuParent", "ViewTab2Menuitem", "Switch to tab 2", "Ctrl+2", true},
    {"ViewMenuParent", "ViewTab3Menuitem", "Switch to tab 3", "Ctrl+3", false},
    {"GraphMenu", "EditGraphMenuitem", "Edit Graph", "Ctrl+E", true},
    {"GraphMenu", "UntitledSeparator3", "-", "", true},
    {"DatabaseMenu", "ListWindowMenuitem", "Show Database Window", "Ctrl+0", true},
    {"DatabaseMenu", "UntitledSeparator", "-", "", true},
    {"DatabaseMenu", "ReveaDatabaseInFinderMenuitem", "Show Database Folder In File Manager", "", true},
    {"DatabaseMenu", "ShowUnitDataFileMenuitem", "Show Unit Datafile In File Manager", "", false},
    {"DatabaseMenu", "DatabaseManageUnitsNoLongerinQuenstar", "Manage Units No Longer in Quenstar", "", false},
    {"DatabaseMenu", "UntitledItem1", "-", "", true},
    {"DatabaseMenu", "DisableSelectedMenuitem", "Disable Selected Units", "", false},
    {"DatabaseMenu", "EnableSelectedMenu", "Enable Selected Units", "", false},
    {"DatabaseMenu", "IgnoreOffsMenuitem", "Ignore Offs for Selected Units", "", true},
    {"DatabaseMenu", "StopIgnoringMenutem", "Stop Ignoring Offs for Selected Units", "", true},
    {"DatabaseMenu", "UntitledSeparator1", "-", "", true},
    {"DatabaseMenu", "FileRepair", "Scan and Repair the Database", "", true},
    {"DatabaseMenu", "ReapNowMenu", "Reap Old Records Now", "", false},
    {"DatabaseMenu", "RebuildItem", "Rebuild All Indexes", "", true},
    {"DatabaseMenu", "RebuildData", "Rebuild All Data", "", true},
    {"WindowMenu", "MinimizeMenuitem", "Minimize", "Ctrl+M", true},
    {"WindowMenu", "ZoomMenuitem", "Zoom", "Ctrl+/", true},
    {"WindowMenu", "PreferencesMenuitem", "Preferences...", "", true},
    {"DebugMenu", "LogCommandMenuitem", "Log Target Commands", "", true},
    {"DebugMenu", "LogThreadTimesMenuitem", "Log Drawing Thread Execution Times", "", true},
    {"DebugMenu", "MainThreadSemaphoreMenuitem", "Don't block the main thread for data access semaphores", "", true},
    {"DebugMenu", "debugDutyCycleMenu", "Log Duty Cycle Calculations", "", true},
    {"DebugMenu", "EditInvalidateLocalCache", "Invalidate Local Cache", "", true},
    {"DebugMenu", "DebugAddDatapointsMenu", "Debug Adding Datapoints", "", true},
    {"DebugMenu", "DebugMemoryWindow", "Show Memory Window", "", true},
    {"DebugMenu", "DebugRebuildThreads", "Rebuild Rendering Threads", "", true},
};

// Gathers the titles a user could choose now, menu by menu in bar order. A hidden menu is skipped
// whole, so its enabled items don't count. It takes displayTitle(), not title(), so "&Quit" comes
// out as "Quit" and the reap item under whatever text the last enabling pass gave it.
QStringList enabledTitles(const MenuBar1& bar)
{
    QStringList titles;
    for (int m = 0; m < bar.menuCount(); ++m) {
        const ui::MenuItem* menu = bar.menuAt(m);
        if (!menu->visible())
            continue;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->child(i)->enabled() && menu->child(i)->visible())
                titles << menu->child(i)->displayTitle();
    }
    return titles;
}

}  // namespace

// Puts the application's commands on the bar that the base fixture supplies and lets a test choose
// the front window and the state of the services. Without linkEverything() the links to later
// subsystems stay as the base leaves them, which is itself a case under test.
class MenuBarTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        AppMenuCommands::Install(bar, catalogue, prompts);
        // Reads the member at each call, so a test changes the front window by assigning front,
        // with nothing to install again.
        bar.frontWindow = [this] { return front; };
    }
    void TearDown() override
    {
        // The unit list window has no parent to delete it, so it goes here, before the base
        // fixture is torn down. In a test that never opened it the pointer is null and the delete
        // does nothing.
        delete bar.gDatabaseListWindow.data();
        MenuTest::TearDown();
    }
    // Every later subsystem present, none busy.
    void linkEverything()
    {
        // Each action link only adds a word to calls, so a test can check both that a command
        // arrived and in what order. The two "running" links return the fixture's flags as they
        // are when asked, so a test can start or end a job between two dispatches.
        auto& l = bar.links;
        l.newGraph = [this] { calls << "new graph"; };
        l.newGauge = [this] { calls << "new gauge"; };
        l.showOrphanedUnits = [this] { calls << "orphans"; };
        l.showPreferences = [this] { calls << "preferences"; };
        l.reapRunning = [this] { return reapRunning; };
        l.startReap = [this] { calls << "reap"; };
        l.verifyRunning = [this] { return verifyRunning; };
        l.startRebuildAllData = [this] { calls << "rebuild data"; };
        l.rebuildAllIndexes = [this] { calls << "rebuild indexes"; };
        l.resetRedrawThreads = [this] { calls << "reset threads"; };
        l.quit = [this] { calls << "quit"; };
        bar.links.makeUnitList = [] { return new QWidget; };
    }

    // Null means that no window is in front. A test that points it at a local widget must reset it
    // before that widget goes out of scope.
    QWidget* front = nullptr;
    // The words left by the links, in the order the commands ran.
    QStringList calls;
    bool reapRunning = false;
    bool verifyRunning = false;
};

TEST_F(MenuBarTest, EveryItemIsBuiltWithItsNameTitleShortcutAndFlags)
{
    const QStringList menus = {"FileMenu",     "EditMenu",   "ViewMenuParent", "GraphMenu",
                               "DatabaseMenu", "WindowMenu", "DebugMenu"};
    const QStringList menuTitles = {"&File", "&Edit", "View", "Graphs", "Database", "Windows", "Debug"};
    // Fatal on a mismatch, because the loop below indexes menus and menuTitles by the bar's own
    // menu numbers.
    ASSERT_EQ(bar.menuCount(), menus.size());
    // Runs on across the menus and is not reset for each one, since kBar is a single flat list:
    // the first Edit item is row 10, after the ten File rows.
    size_t row = 0;
    for (int m = 0; m < bar.menuCount(); ++m) {
        const ui::MenuItem* menu = bar.menuAt(m);
        EXPECT_EQ(menu->name(), menus[m]);
        EXPECT_EQ(menu->title(), menuTitles[m]);
        EXPECT_EQ(menu->visible(), menus[m] != "DebugMenu") << "only the Debug menu is built hidden";
        for (int i = 0; i < menu->count(); ++i, ++row) {
            // An item too many stops the test here, before kBar is read past its end.
            ASSERT_LT(row, kBar.size());
            const Row& expected = kBar[row];
            const ui::MenuItem* item = menu->child(i);
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(menus[m], expected.menu);
            EXPECT_EQ(item->name(), expected.name);
            EXPECT_EQ(item->title(), expected.title);
            EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), expected.shortcut);
            EXPECT_EQ(item->autoEnable(), expected.autoEnable);
            EXPECT_TRUE(item->visible());
            // No enabling pass has run yet, so the state follows from the flags alone. New Gauge
            // has auto-enable off and starts disabled; a separator starts disabled although its
            // flag is on.
            EXPECT_EQ(item->enabled(), expected.autoEnable && !item->isSeparator()) << "state as built";
        }
    }
    // The check inside the loop catches only surplus items; this one catches rows that the bar no
    // longer has.
    EXPECT_EQ(row, kBar.size());
    EXPECT_EQ(&bar.DebugMenuItem(), bar.menuAt(bar.menuCount() - 1));
    // Qt uses the role to place an item in the application menu on macOS. Set explicitly, it
    // doesn't depend on Qt guessing from the title.
    EXPECT_EQ(bar.item("FileQuit").action()->menuRole(), QAction::QuitRole);
    EXPECT_EQ(bar.item("PreferencesMenuitem").action()->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(bar.item("AboutMenuitem").action()->menuRole(), QAction::AboutRole);
}

// What reveals a folder or a file here is the desktop's file manager: no
// item names a program this system does not have.
TEST_F(MenuBarTest, NoItemNamesAProgramOfAnotherSystem)
{
    // Starts with the menus themselves, then works as a queue: the children of each entry are
    // appended while the loop runs, so items at any depth are reached.
    std::vector<const ui::MenuItem*> items;
    for (int m = 0; m < bar.menuCount(); ++m)
        items.push_back(bar.menuAt(m));
    // The size is read anew at each turn because the list grows, and an index is used because
    // push_back may move the storage and invalidate iterators.
    for (size_t i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->count(); ++c)
            items.push_back(items[i]->child(c));
    for (const ui::MenuItem* item : items)
        EXPECT_FALSE(item->title().contains(QStringLiteral("Finder"))) << item->name().toStdString();
    // The item's name still contains the word that its title must not; only the title is shown to
    // the user.
    EXPECT_EQ(bar.item("ReveaDatabaseInFinderMenuitem").title(), "Show Database Folder In File Manager");
}

TEST_F(MenuBarTest, WithNoWindowOnlyTheApplicationsCommandsAreEnabled)
{
    linkEverything();
    bar.enablingPass();
    // New Gauge and the reap item are built with auto-enable off, yet they appear here: with their
    // links present the pass turns them on. Close, Save and the Edit commands are missing because
    // no front window handles them.
    EXPECT_EQ(enabledTitles(bar), (QStringList{"About Vemo...", "Visit Homepage", "New Graph", "New Gauge", "Quit",
                                               "Show Database Window", "Show Database Folder In File Manager",
                                               "Scan and Repair the Database", "Reap old database records now",
                                               "Rebuild All Indexes", "Rebuild All Data", "Preferences..."}));

    bar.DebugMenuItem().setVisible(true);
    bar.enablingPass();
    // The Debug menu is the last one, so its titles follow the twelve checked above and mid(12)
    // leaves just them. Invalidate Local Cache and Debug Adding Datapoints are absent: with no
    // window in front nothing handles them.
    EXPECT_EQ(enabledTitles(bar).mid(12), (QStringList{"Log Target Commands", "Log Drawing Thread Execution Times",
                                                       "Don't block the main thread for data access semaphores",
                                                       "Show Memory Window", "Rebuild Rendering Threads"}));
    // The title is a negation, so the check mark is the opposite of the setting: blocking off
    // means the item is checked.
    EXPECT_TRUE(bar.item("MainThreadSemaphoreMenuitem").checked()) << "\"blockmain\" is off by default";
    EXPECT_FALSE(bar.item("debugDutyCycleMenu").enabled());
}

// Runs without linkEverything(), so commands that need a link, such as New Graph, Preferences or
// Rebuild All Indexes, must stay disabled, while those the application carries out by itself
// remain enabled.
TEST_F(MenuBarTest, CommandsWhoseWindowsAreNotInTheProgramStayDisabled)
{
    bar.DebugMenuItem().setVisible(true);
    bar.enablingPass();
    EXPECT_EQ(enabledTitles(bar),
              (QStringList{"About Vemo...", "Visit Homepage", "Quit", "Show Database Folder In File Manager",
                           "Scan and Repair the Database", "Log Target Commands", "Log Drawing Thread Execution Times",
                           "Don't block the main thread for data access semaphores", "Show Memory Window"}));
    // The pass sets the reap item's text even when the item can't be enabled.
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap old database records now");
    // A false result means that nothing took the command. This differs from a command that is
    // taken and then refused with a message, which returns true.
    EXPECT_FALSE(bar.dispatch("NewGraphMenuitem"));
    EXPECT_FALSE(bar.dispatch("ReapNowMenu"));
}

TEST_F(MenuBarTest, TheReapItemSaysWhetherAReapRuns)
{
    linkEverything();
    reapRunning = true;
    bar.enablingPass();
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "(database reap already running)");
    EXPECT_FALSE(bar.item("ReapNowMenu").enabled());
    // Chosen anyway (a shortcut-less item reached by name): refused with a message.
    EXPECT_TRUE(bar.dispatch("ReapNowMenu"));
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "A background reap process is already running");
    EXPECT_FALSE(calls.contains("reap"));

    // The flag alone changes; the next pass asks the link again and restores both the title and
    // the enabled state.
    reapRunning = false;
    bar.enablingPass();
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap old database records now");
    EXPECT_TRUE(bar.item("ReapNowMenu").enabled());
    EXPECT_TRUE(bar.dispatch("ReapNowMenu"));
    EXPECT_TRUE(calls.contains("reap"));

    // No pass runs after this change, so the refusal must come from the command itself, which asks
    // about a running verify at the moment it is chosen.
    verifyRunning = true;
    EXPECT_TRUE(bar.dispatch("RebuildData"));
    // Takes the latest message, since the refused reap asked its own earlier in this test.
    EXPECT_EQ(prompts.asked.back().text, "it seems a verify or rebuild thread is already running.");
    EXPECT_FALSE(calls.contains("rebuild data"));
}

TEST_F(MenuBarTest, OneUnitTheHostNoLongerReportsEnablesManageUnits)
{
    linkEverything();
    QTemporaryDir folder;
    // An empty database in a temporary folder makes the units created below the only ones the pass
    // can count. The folder is removed when the test ends.
    testsupport::useEmptyDatabaseIn(catalogue, folder.path());
    bar.enablingPass();
    EXPECT_FALSE(bar.item("DatabaseManageUnitsNoLongerinQuenstar").enabled()) << "no units";

    auto porch = catalogue.MakeNewDatabaseWithName("Porch", 11);
    auto deck = catalogue.MakeNewDatabaseWithName("Deck", 12);
    // Both flags are set explicitly, so the "all reported" case doesn't rest on what a new unit
    // starts with.
    porch->isInQuenstar = true;
    deck->isInQuenstar = true;
    bar.enablingPass();
    EXPECT_FALSE(bar.item("DatabaseManageUnitsNoLongerinQuenstar").enabled()) << "all reported";
    // One unreported unit out of two is enough to enable the item.
    deck->isInQuenstar = false;
    bar.enablingPass();
    EXPECT_TRUE(bar.item("DatabaseManageUnitsNoLongerinQuenstar").enabled());
    EXPECT_TRUE(bar.dispatch("DatabaseManageUnitsNoLongerinQuenstar"));
    EXPECT_EQ(calls, QStringList{"orphans"});
}

// Each kind of window registers its own names; the pass enables exactly those
// (plus the application's) and the window's enabler has the last word.
TEST_F(MenuBarTest, EnablingFollowsTheFrontWindowsKind)
{
    linkEverything();
    // One window kind: the item names it registers handlers for, the names its enabler turns on,
    // and the items that must end up enabled or disabled. Some registered names differ in case
    // from the bar's, such as "duplicateMenuitem" for DuplicateMenuitem, so the table also shows
    // that names match whatever their case.
    struct Kind {
        const char* window;
        QStringList names;
        // Needed for items with auto-enable off, for which a handler isn't enough.
        // ViewTab3Menuitem is listed here and ends enabled; ShowUnitDataFileMenuitem has a handler
        // in the unit list but isn't listed, and stays disabled.
        QStringList enabledByEnabler;
        QStringList expectEnabled;
        QStringList expectDisabled;
    };
    const std::vector<Kind> kinds = {
        {"GraphWindow",
         {"CloseMenuitem", "DebugAddDatapointsMenu", "duplicateMenuitem", "EditClear", "editCopy", "EditGraphMenuitem",
          "EditInvalidateLocalCache", "FileSave", "MinimizeMenuitem", "RenameMenuitem", "ZoomMenuitem"},
         {},
         {"CloseMenuitem", "DuplicateMenuitem", "EditCopy", "EditGraphMenuitem", "ZoomMenuitem", "RenameMenuitem"},
         {"ViewTab1MenuItem", "IgnoreOffsMenuitem"}},
        {"UnitListWindow",
         {"DisableSelectedMenuitem", "EnableSelectedMenu", "IgnoreOffsMenuitem", "ShowUnitDataFileMenuitem",
          "StopIgnoringMenutem"},
         {"EnableSelectedMenu", "DisableSelectedMenuitem"},
         {"IgnoreOffsMenuitem", "StopIgnoringMenutem", "EnableSelectedMenu", "DisableSelectedMenuitem"},
         {"CloseMenuitem", "MinimizeMenuitem", "ZoomMenuitem", "ShowUnitDataFileMenuitem"}},
        {"GraphSetupWindow",
         {"CloseMenuitem", "duplicateMenuitem", "FileSave", "RenameMenuitem", "ViewTab1MenuItem", "ViewTab2Menuitem",
          "ViewTab3Menuitem"},
         {"ViewTab3Menuitem"},
         {"ViewTab1MenuItem", "ViewTab2Menuitem", "ViewTab3Menuitem", "FileSave"},
         {"EditGraphMenuitem", "MinimizeMenuitem"}},
        {"PreferencesWindow", {}, {}, {"AboutMenuitem", "PreferencesMenuitem"}, {"CloseMenuitem", "FileSave"}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.window);
        // A new window for each kind, so no handler or enabler of the previous kind belongs to the
        // one in front.
        QWidget window;
        window.setObjectName(kind.window);
        for (const QString& name : kind.names)
            bar.setWindowHandler(&window, name, [] { return true; });
        // The pass calls this after its own decisions, so what it enables stays enabled. It
        // captures kind by reference, which holds because the window and the pass live within this
        // turn of the loop.
        bar.setEnabler(&window, [&] {
            for (const QString& name : kind.enabledByEnabler)
                bar.item(name).setEnabled(true);
        });
        // Must be set before the pass, which looks up handlers and the enabler through the front
        // window.
        front = &window;
        bar.enablingPass();
        for (const QString& name : kind.expectEnabled)
            EXPECT_TRUE(bar.item(name).enabled()) << name.toStdString();
        for (const QString& name : kind.expectDisabled)
            EXPECT_FALSE(bar.item(name).enabled()) << name.toStdString();
        // The window is destroyed at the end of this turn, so the fixture must not keep pointing
        // at it.
        front = nullptr;
    }
}

TEST_F(MenuBarTest, DebugSwitchesToggleLogAndSaveBlockmain)
{
    // The log is the process's: its switches go back as they were.
    const testsupport::LogSwitch commands(Globals::gLog.LogTargetCommands, false);
    const testsupport::LogSwitch threadTimes(Globals::gLog.DEBUGlogThreadTimes, false);
    EXPECT_TRUE(bar.dispatch("LogCommandMenuitem"));
    EXPECT_TRUE(Globals::gLog.LogTargetCommands);
    // The same command in lower case: dispatch finds it all the same.
    EXPECT_TRUE(bar.dispatch("logcommandmenuitem"));
    EXPECT_FALSE(Globals::gLog.LogTargetCommands);
    EXPECT_TRUE(log.contains("Detailed logging of Quenstar Target Commands is ACTIVE."));
    EXPECT_TRUE(log.contains("disable logging of detailed target commands."));

    EXPECT_TRUE(bar.dispatch("LogThreadTimesMenuitem"));
    // The check mark is brought up to date by the pass, so it is read only after one.
    bar.enablingPass();
    EXPECT_TRUE(bar.item("LogThreadTimesMenuitem").checked());

    QTemporaryDir folder;
    // Despite its name, PrefFolder is the preferences file itself: it is loaded as XML further
    // down.
    catalogue.state().PrefFolder = FolderItem(folder.path()).Child("Preferences");
    // A fresh, empty root, so "blockmain" can only come from the dispatch below.
    catalogue.state().PrefRoot = std::make_shared<CXML>();
    EXPECT_TRUE(bar.dispatch("MainThreadSemaphoreMenuitem"));
    EXPECT_TRUE(catalogue.state().gDebugBlockMainThread);
    bar.enablingPass();
    // Blocking is now on, so the "Don't block" item loses its check mark.
    EXPECT_FALSE(bar.item("MainThreadSemaphoreMenuitem").checked());
    // A separate document read back from disk shows that the value was written, not just changed
    // in memory. The default passed below is false, so a missing key fails the test too.
    CXML reread;
    ASSERT_EQ(reread.loadFromFile(catalogue.state().PrefFolder), CXMLLoadResult::Read) << "saved at once";
    EXPECT_TRUE(reread.getBooleanValue("blockmain", false));
}

TEST_F(MenuBarTest, ApplicationCommandsReachTheirWindowsAndServices)
{
    linkEverything();
    QTemporaryDir folder;
    catalogue.state().gDatabaseFolder = FolderItem(folder.path());
    for (const char* name : {"NewGraphMenuitem", "FileNewGauge", "PreferencesMenuitem", "DebugRebuildThreads",
                             "RebuildItem", "FileQuit", "ReveaDatabaseInFinderMenuitem", "VisitHomepageMenuitem"})
        EXPECT_TRUE(bar.dispatch(name)) << name;
    // Six of the eight commands come through links, in the order dispatched. Revealing the folder
    // and opening the homepage go through other services and are checked by the two lists that
    // follow.
    EXPECT_EQ(calls,
              (QStringList{"new graph", "new gauge", "preferences", "reset threads", "rebuild indexes", "quit"}));
    EXPECT_EQ(revealed, QStringList{folder.path()});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/doku.php/vemo"));

    // Show Database Window makes the unit list once and shows it again after.
    int made = 0;
    // Replaced after the commands were installed, and still used: the link is looked up when the
    // command runs.
    bar.links.makeUnitList = [&] {
        ++made;
        return new QWidget;
    };
    EXPECT_TRUE(bar.dispatch("ListWindowMenuitem"));
    EXPECT_TRUE(bar.dispatch("ListWindowMenuitem"));
    // The second dispatch finds the window still there through gDatabaseListWindow and doesn't ask
    // for another.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(bar.gDatabaseListWindow->isVisible());
}

// The memory windows not yet closed.
std::vector<memoryWindow*> openMemoryWindows()
{
    // A closed window stays among the top-level widgets until its deferred deletion, so closed()
    // has to filter it out; otherwise a closed window would count as open.
    std::vector<memoryWindow*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<memoryWindow*>(widget); window && !window->closed())
            open.push_back(window);
    return open;
}

TEST_F(MenuBarTest, ShowMemoryWindowKeepsOneWindowUntilItCloses)
{
    EXPECT_TRUE(bar.dispatch("DebugMemoryWindow"));
    ASSERT_EQ(openMemoryWindows().size(), 1u);
    // A QPointer turns null when its window is deleted, which lets the test tell a closed window
    // from a deleted one.
    QPointer<memoryWindow> first = openMemoryWindows().front();
    EXPECT_TRUE(bar.dispatch("DebugMemoryWindow"));
    // Compares the pointers, not just the number: the second dispatch must bring back the same
    // window.
    EXPECT_EQ(openMemoryWindows(), std::vector<memoryWindow*>{first.data()});
    first->close();
    EXPECT_TRUE(openMemoryWindows().empty());
    // A new window while the closed one still waits to be deleted.
    ASSERT_TRUE(first);
    EXPECT_TRUE(bar.dispatch("DebugMemoryWindow"));
    ASSERT_EQ(openMemoryWindows().size(), 1u);
    QPointer<memoryWindow> second = openMemoryWindows().front();
    EXPECT_NE(second.data(), first.data());
    // The first window goes only now: the second window's queue stays open.
    QApplication::processEvents();
    // Deferred deletions are posted for the event loop to carry out, and a test body isn't run by
    // one. Naming the event type delivers them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // The log is shared by both windows, so deleting the old one must not close it while the new
    // one is using it.
    EXPECT_TRUE(MemoryDebugLog::IsOpen());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the last window gone, the log closes as well.
    EXPECT_FALSE(MemoryDebugLog::IsOpen());
}

TEST_F(MenuBarTest, EveryWindowShowsTheSameItemsInItsOwnBar)
{
    QMainWindow one, two;
    bar.installOn(&one);
    bar.installOn(&two);
    // Changed once on the bar's model rather than per window; the menus are shared, so there is no
    // second copy to update.
    bar.item("ReapNowMenu").setTitle("(database reap already running)");
    for (QMainWindow* w : {&one, &two}) {
        // A hidden menu's action still counts, so there are seven with Debug among them; being
        // hidden shows only in isVisible().
        ASSERT_EQ(w->menuBar()->actions().size(), 7);
        EXPECT_FALSE(w->menuBar()->actions().last()->isVisible()) << "Debug hidden";
    }
    bar.DebugMenuItem().setVisible(true);
    EXPECT_TRUE(two.menuBar()->actions().last()->isVisible());
    // Index 4 is the Database menu. Both bars must hold the very same QMenu, so that titles,
    // states and check marks can't drift apart.
    EXPECT_EQ(one.menuBar()->actions()[4]->menu(), two.menuBar()->actions()[4]->menu());
}

// With no window open the menus are on a status-area icon: its menu holds
// the bar's own menus (not copies), follows their visibility, runs the
// enabling pass before it opens and carries a chosen item to its handler.
TEST_F(MenuBarTest, TheStatusAreaMenuHoldsTheBarsOwnMenus)
{
    linkEverything();
    StatusMenu status(bar);
    QMenu* menu = status.Menu();
    ASSERT_EQ(menu->actions().size(), bar.menuCount());
    for (int m = 0; m < bar.menuCount(); ++m)
        EXPECT_EQ(menu->actions()[m]->menu(), bar.menuAt(m)->menu()) << bar.menuAt(m)->name().toStdString();
    EXPECT_FALSE(menu->actions().last()->isVisible()) << "Debug hidden";
    bar.DebugMenuItem().setVisible(true);
    EXPECT_TRUE(menu->actions().last()->isVisible());
    bar.DebugMenuItem().setVisible(false);

    // Still the title as built, which shows that creating the status menu doesn't run the pass.
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap Old Records Now");
    // Emitted by hand in place of opening the menu. The pass hangs on this signal, so the items
    // are current each time the menu is shown.
    emit menu->aboutToShow();
    EXPECT_EQ(bar.item("ReapNowMenu").displayTitle(), "Reap old database records now");
    EXPECT_TRUE(bar.item("ReapNowMenu").enabled());
    EXPECT_FALSE(bar.item("CloseMenuitem").enabled()) << "no window in front";
    // Shortcuts read on the icon's menu as on a window's bar.
    EXPECT_EQ(bar.item("NewGraphMenuitem").action()->shortcut().toString(QKeySequence::PortableText), "Ctrl+N");

    // Goes the way of a real choice, from the action to the command's handler and on to its link,
    // rather than through dispatch().
    bar.item("ReapNowMenu").action()->trigger();
    EXPECT_EQ(calls, QStringList{"reap"});

    // The picture is made only when a samples folder is set; the checks above don't depend on it.
    if (!testsupport::samplesFolder().isEmpty()) {
        // The icon's menu with its Database menu open beside it.
        menu->adjustSize();
        QMenu* database = bar.item("DatabaseMenu").menu();
        database->adjustSize();
        const QPixmap left = menu->grab();
        const QPixmap right = database->grab();
        // Side by side, with the Database menu 80 pixels lower. With heights of 200 and 300 the
        // picture is max(200, 300 + 80) = 380 high, so the lowered menu isn't cut off.
        QImage shot(left.width() + right.width(), std::max(left.height(), right.height() + 80), QImage::Format_ARGB32);
        // A new QImage has undefined contents, and the two menus leave part of it uncovered.
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, left);
        painter.drawPixmap(left.width(), 80, right);
        // The painter has to finish with the image before the image is saved.
        painter.end();
        QDir().mkpath(testsupport::samplesFolder());
        shot.save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("status-menu.png")));
    }
}

// The icon's menu during a long job holds the menu bar's own Quit item
// alone (no submenu can open then: the job runs no timers), stays open
// while the job looks at its events, and goes once the loop is back.
TEST_F(MenuBarTest, TheStatusAreaMenuDuringALongJobIsQuitAloneAndGoesWithTheJob)
{
    linkEverything();
    StatusMenu status(bar);
    QMenu* menu = status.JobMenu();
    // Compares the whole list, so one more entry would fail, and by pointer, so a separate Quit
    // action would fail too.
    ASSERT_EQ(menu->actions(), QList<QAction*>{bar.item("FileQuit").action()});
    EXPECT_EQ(menu->actions().first()->shortcut().toString(QKeySequence::PortableText), "Ctrl+Q");
    // popup() returns at once, whereas exec() would hold the test here until the menu closed.
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(menu->isVisible());
    {
        // The job lasts as long as this object; the inner block ends it before the final check.
        const cApplication::LongJob job;
        QElapsedTimer running;
        running.start();
        // Runs for four serving intervals, so the job looks at its events several times with the
        // menu open. No Quit was chosen, so each answer must be false.
        while (!running.hasExpired(4 * cApplication::kJobServeMs)) {
            EXPECT_FALSE(job.QuitAskedBetweenUnits());
            QThread::msleep(5);
        }
        // Checked inside the block, while the job still exists.
        EXPECT_TRUE(menu->isVisible()) << "closed in the middle of the job";
    }
    // The menu goes only once events are handled again, so its closing is waited for, not expected
    // at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !menu->isVisible(); }, 5000)) << "left open after the job";
}

// A separator is a plain line: the "-" that names it in the menu model is
// no text to draw (the styles draw a separator's text as a heading at its
// left end). Seen on the status-area menu, whose menus every window's bar
// shows too.
TEST_F(MenuBarTest, SeparatorsDrawTheirLineAndNoText)
{
    bar.DebugMenuItem().setVisible(true);
    StatusMenu status(bar);
    int separators = 0;
    for (QAction* entry : status.Menu()->actions()) {
        QMenu* menu = entry->menu();
        ASSERT_NE(menu, nullptr);
        // Gives the menu its size first, so that the action geometry and the grabbed picture
        // agree.
        menu->adjustSize();
        const QImage shown = menu->grab().toImage();
        for (QAction* action : menu->actions()) {
            // A separator with nothing after it (an empty Graphs menu's)
            // is collapsed: not drawn at all.
            if (!action->isSeparator() || menu->actionGeometry(action).isEmpty())
                continue;
            ++separators;
            // Looked at inside the menu's own frame, which runs down both
            // sides.
            const QRect area = menu->actionGeometry(action).intersected(shown.rect()).adjusted(3, 0, -3, 0);
            // The background is the grey that most of the area shows.
            std::map<int, int> greys;
            // Counts how often each grey occurs. In an area 200 wide and 9 high with a line one
            // pixel high, the background has 1600 pixels and the line at most 200, so the
            // commonest grey is the background whatever the style's colours. QRect's bottom() and
            // right() are inside the area, hence <=.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++greys[qGray(shown.pixel(x, y))];
            const int background = std::max_element(greys.begin(), greys.end(), [](const auto& a, const auto& b) {
                                       return a.second < b.second;
                                   })->first;
            // Whatever is drawn is the line: each drawn pixel row is one
            // unbroken run across most of the width. A text beside the
            // line shows as a short run of its own or a gap before it.
            int drawnRows = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                // The columns of this row that differ from the background by more than 8 grey
                // levels; smaller differences count as background. They are gathered from left to
                // right, so front() and back() are the outermost.
                std::vector<int> drawn;
                for (int x = area.left(); x <= area.right(); ++x)
                    if (std::abs(qGray(shown.pixel(x, y)) - background) > 8)
                        drawn.push_back(x);
                if (drawn.empty())
                    continue;
                ++drawnRows;
                // An unbroken run spans as many columns as it has pixels: columns 10 to 189 with
                // 180 drawn give 189 - 10 + 1 = 180. Text in 10 to 29 and a line from 40 to 189
                // span 180 as well but have only 170 drawn, so the row is broken.
                const bool unbroken = drawn.back() - drawn.front() + 1 == int(drawn.size());
                EXPECT_TRUE(unbroken && int(drawn.size()) >= area.width() / 2)
                    << menu->title().toStdString() << ", row " << y - area.top() << ": " << drawn.size()
                    << " pixels from " << drawn.front() - area.left() << ", text drawn beside the line";
            }
            // Without this a separator that draws nothing would pass, as there would be no row to
            // check.
            EXPECT_GE(drawnRows, 1) << "the line itself";
        }
    }
    // Makes sure that the loops really examined a separator and didn't skip them all.
    EXPECT_GT(separators, 0);
}

// The icon goes wherever a status area is or may come (Qt docks a shown
// icon in a tray that appears later); the unit list opens when there is
// none at start-up, so that the menus are on screen meanwhile.
TEST_F(MenuBarTest, WithoutAStatusAreaTheUnitListOpensAndTheIconWaitsForOne)
{
    // available and mayCome are the two answers given to Offer(); icon and list are what must
    // follow. The middle case is the only one with both: the icon waits for a status area while
    // the unit list shows the menus.
    const struct {
        const char* name;
        bool available;
        bool mayCome;
        bool icon;
        bool list;
    } cases[] = {
        {"a status area at start-up", true, true, true, false},
        {"none yet, one may come later", false, true, true, true},
        {"none, and none can come", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        // Set again for each case, because it counts into that case's own variable.
        bar.links.makeUnitList = [&made] {
            ++made;
            return new QWidget;
        };
        StatusMenu status(bar);
        // The result says whether there is an icon, not whether a status area is showing it: it is
        // true in the middle case too.
        EXPECT_EQ(status.Offer(c.available, c.mayCome), c.icon);
        if (c.icon) {
            ASSERT_NE(status.Icon(), nullptr);
            // Visible here means that the icon has been shown to Qt, which holds even while there
            // is no tray to draw it in.
            EXPECT_TRUE(status.Icon()->isVisible());
            EXPECT_EQ(status.Icon()->contextMenu(), status.Menu());
        } else {
            EXPECT_EQ(status.Icon(), nullptr);
        }
        EXPECT_EQ(made, c.list ? 1 : 0);
        if (c.list) {
            ASSERT_TRUE(bar.gDatabaseListWindow);
            EXPECT_TRUE(bar.gDatabaseListWindow->isVisible());
        }
        // Each case must start without a unit list. If the one from the second case were left, the
        // third would show it again, and made would stay 0 instead of 1.
        delete bar.gDatabaseListWindow.data();
    }
}
