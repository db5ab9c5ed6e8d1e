/*
 * Fills the menu bar with the commands that belong to no window and keeps their items' state
 * current. Install ties each item name to a closure that does the work and returns true, in some
 * cases with a second closure that says whether the command is available. The closures hold
 * references and look up the bar's links when they run, so a link filled or emptied after Install
 * takes effect without registering again. Event_EnableMenuItems, hooked in last, turns the links,
 * the log flags and the program state into titles, enabled items and check marks. Debug commands
 * flip those flags and leave the marks to the next pass.
 */
#include "ui/menus/AppMenuCommands.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "ui/common/DesktopServices.h"
#include "ui/common/Prompts.h"
#include "ui/common/WindowFront.h"
#include "ui/menus/AboutBox.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/memoryWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

using namespace Globals;

namespace AppMenuCommands {

namespace {

// An already visible window passes through show() unchanged, so the about box, which shows itself
// when built, can take the same route as a new memory window.
void bringForward(QWidget* window)
{
    window->show();
    ui::BringToFront(window);
}

// A command that runs a link: available only while the link is there.
template <class Link>
void linked(MenuBar1& bar, const char* name, Link Links::*link, std::function<bool()> run)
{
    // The member pointer names the slot rather than copying the function, so the test reads
    // whatever the slot holds at that moment. The `run` closures call their link unchecked and
    // rely on this test.
    bar.setAppHandler(QString::fromLatin1(name), std::move(run), [&bar, link] { return bool(bar.links.*link); });
}

// A command that starts a background run, refused with `busy` while one
// runs; available once both links are there.
void oneRunAtATime(MenuBar1& bar, Prompts& prompts, const char* name, std::function<bool()> Links::*running,
                   std::function<void()> Links::*start, const QString& busy)
{
    // The availability test asks only that both links are filled, not whether a run is going; a
    // press during a run therefore gets as far as the `busy` message.
    bar.setAppHandler(
        QString::fromLatin1(name),
        [&bar, &prompts, running, start, busy] {
            if ((bar.links.*running)())
                prompts.showMessage(nullptr, busy);
            else
                (bar.links.*start)();
            // A refused run counts as handled too, just like a started one.
            return true;
        },
        [&bar, running, start] { return bar.links.*running && bar.links.*start; });
}

bool anyUnitUnreported(IndexSupport& catalogue)
{
    // Without an index by ID there is nothing to walk, and the answer is that no unit is
    // unreported.
    if (!catalogue.gUnitIndexByID)
        return false;
    // The catalogue's key order; the walk stops at the first unit the host
    // does not report.
    for (const auto& [id, unit] : catalogue.gUnitIndexByID->entries()) {
        // A null entry counts as reported. The flag is read before the yield, so the answer rests
        // on the unit as it stood when the walk reached it.
        const bool unreported = unit && !unit->isInQuenstar;
        YieldToNextThread();
        if (unreported)
            return true;
    }
    return false;
}

}  // namespace

// `verifyRun` and `link` are captured as plain pointers and may be null; `bar`, `catalogue` and
// `prompts` are captured by reference.
void Install(MenuBar1& bar, IndexSupport& catalogue, Prompts& prompts, StoreLinks::VerifyRun* verifyRun,
             const QuenstarLink* link)
{
    bar.setAppHandler(QStringLiteral("AboutMenuitem"), [&bar] {
        // Shared hands back the box the bar already keeps, so a second press raises the same
        // window instead of building another.
        bringForward(AboutBox::Shared(bar));
        return true;
    });
    bar.setAppHandler(QStringLiteral("VisitHomepageMenuitem"), [&bar] {
        bar.desktop.OpenWebAddress(kHomepage);
        return true;
    });
    linked(bar, "NewGraphMenuitem", &Links::newGraph, [&bar] {
        bar.links.newGraph();
        return true;
    });
    linked(bar, "FileNewGauge", &Links::newGauge, [&bar] {
        bar.links.newGauge();
        return true;
    });
    bar.setAppHandler(
        QStringLiteral("ListWindowMenuitem"),
        [&bar] {
            bar.ShowDatabaseListWindow();
            return true;
        },
        [&bar] { return bool(bar.links.makeUnitList); });
    bar.setAppHandler(QStringLiteral("ReveaDatabaseInFinderMenuitem"), [&bar, &catalogue] {
        // The folder is read at each press, not at Install, so a database folder changed in
        // between is the one revealed.
        bar.desktop.RevealInFileManager(catalogue.state().gDatabaseFolder.NativePath());
        return true;
    });
    linked(bar, "DatabaseManageUnitsNoLongerinQuenstar", &Links::showOrphanedUnits, [&bar] {
        bar.links.showOrphanedUnits();
        return true;
    });
    bar.setAppHandler(QStringLiteral("FileRepair"), [verifyRun] {
        IndexSupport::ValidateAndRebuild(verifyRun);
        return true;
    });
    oneRunAtATime(bar, prompts, "ReapNowMenu", &Links::reapRunning, &Links::startReap, kReapRunningMessage);
    linked(bar, "RebuildItem", &Links::rebuildAllIndexes, [&bar] {
        bar.links.rebuildAllIndexes();
        return true;
    });
    oneRunAtATime(bar, prompts, "RebuildData", &Links::verifyRunning, &Links::startRebuildAllData,
                  kRebuildRunningMessage);
    linked(bar, "PreferencesMenuitem", &Links::showPreferences, [&bar] {
        bar.links.showPreferences();
        return true;
    });
    bar.setAppHandler(QStringLiteral("LogCommandMenuitem"), [] {
        // The flip comes first, so the logged line tells the new state: from off, the flag becomes
        // true and the ACTIVE text is written.
        gLog.LogTargetCommands = !gLog.LogTargetCommands;
        WriteLog(gLog.LogTargetCommands ? QStringLiteral("Detailed logging of Quenstar Target Commands is ACTIVE.")
                                        : QStringLiteral("disable logging of detailed target commands."),
                 kOrdinary);
        return true;
    });
    bar.setAppHandler(QStringLiteral("LogThreadTimesMenuitem"), [] {
        gLog.DEBUGlogThreadTimes = !gLog.DEBUGlogThreadTimes;
        return true;
    });
    bar.setAppHandler(QStringLiteral("MainThreadSemaphoreMenuitem"), [&catalogue] {
        ProgramState& state = catalogue.state();
        // Tested before the flip, so that when the exception is raised the switch still has its
        // old value.
        if (!state.PrefRoot)
            throw NilObjectException("the Debug menu's semaphore switch needs the preferences document");
        state.gDebugBlockMainThread = !state.gDebugBlockMainThread;
        // The value has to be in the document before the save below; it is the state after the
        // flip, so false becomes a stored true.
        state.PrefRoot->SetBooleanValue(QStringLiteral("blockmain"), state.gDebugBlockMainThread);
        SaveChangedPreferences(state, QStringLiteral("the main thread's semaphore switch"),
                               QStringLiteral("it applies now"));
        return true;
    });
    // The debug memory window while it is open; the command keeps one.
    bar.setAppHandler(QStringLiteral("DebugMemoryWindow"),
                      [&bar, &catalogue, link, MemDebugWindow = std::make_shared<QPointer<memoryWindow>>()] {
                          // The QPointer turns null once the window is destroyed, and closed()
                          // covers one that is closed but not yet deleted; either way a new window
                          // takes its place. The shared_ptr lets this closure, whose captures are
                          // const, replace the pointer and keep it between presses.
                          if (!*MemDebugWindow || (*MemDebugWindow)->closed())
                              *MemDebugWindow = new memoryWindow(catalogue, link, &bar);
                          bringForward(*MemDebugWindow);
                          return true;
                      });
    linked(bar, "DebugRebuildThreads", &Links::resetRedrawThreads, [&bar] {
        bar.links.resetRedrawThreads();
        return true;
    });
    bar.setAppHandler(QStringLiteral("FileQuit"), [&bar] {
        // Quit has no availability test: with the link empty it falls back to the application's
        // own quit, so the command works in both cases.
        if (bar.links.quit)
            bar.links.quit();
        else
            cApplication::Quit();
        return true;
    });
    bar.setAppEnabler([&bar, &catalogue] { Event_EnableMenuItems(bar, catalogue); });
}

void Event_EnableMenuItems(MenuBar1& bar, IndexSupport& catalogue)
{
    const Links& l = bar.links;
    // 1. Preferences.
    bar.item(QStringLiteral("PreferencesMenuitem")).setEnabled(bool(l.showPreferences));
    // 2. The reap item says whether a reap runs.
    ui::MenuItem& reap = bar.item(QStringLiteral("ReapNowMenu"));
    // The first operand keeps an empty link from being called, which would throw
    // std::bad_function_call; an empty link reads as no reap running.
    const bool reapRunning = l.reapRunning && l.reapRunning();
    reap.setTitle(reapRunning ? QStringLiteral("(database reap already running)")
                              : QStringLiteral("Reap old database records now"));
    // An empty `reapRunning` link gives false above, so it is tested again here: the command's
    // handler calls that link without a check.
    reap.setEnabled(!reapRunning && l.startReap && l.reapRunning);
    // 3. Units the host no longer reports.
    bar.item(QStringLiteral("DatabaseManageUnitsNoLongerinQuenstar"))
        .setEnabled(l.showOrphanedUnits && (l.anyOrphaned ? l.anyOrphaned() : anyUnitUnreported(catalogue)));
    // 4. New Gauge.
    bar.item(QStringLiteral("FileNewGauge")).setEnabled(bool(l.newGauge));
    // 5. Check marks.
    bar.item(QStringLiteral("LogThreadTimesMenuitem")).setChecked(gLog.DEBUGlogThreadTimes);
    // The mark is the reverse of the flag: it is shown while gDebugBlockMainThread is false, and
    // goes away once the command sets it.
    bar.item(QStringLiteral("MainThreadSemaphoreMenuitem")).setChecked(!catalogue.state().gDebugBlockMainThread);
    bar.item(QStringLiteral("debugDutyCycleMenu")).setChecked(gLog.DEBUGDutyCycle);
}

}  // namespace AppMenuCommands
