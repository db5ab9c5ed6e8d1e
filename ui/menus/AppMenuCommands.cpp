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
#include "ui/menus/AboutBox.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/memoryWindow.h"

#include <QCoreApplication>

using namespace Globals;

namespace AppMenuCommands {

Links& links()
{
    static Links theLinks;
    return theLinks;
}

namespace {

void bringForward(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// A command that runs a link: available only while the link is there.
template <class Link>
void linked(MenuBar1& bar, const char* name, Link Links::*link, std::function<bool()> run)
{
    bar.setAppHandler(QString::fromLatin1(name), std::move(run), [link] { return bool(links().*link); });
}

// A command that starts a background run, refused with `busy` while one
// runs; available once both links are there.
void oneRunAtATime(MenuBar1& bar, const char* name, std::function<bool()> Links::*running,
                   std::function<void()> Links::*start, const QString& busy)
{
    bar.setAppHandler(
        QString::fromLatin1(name),
        [running, start, busy] {
            if ((links().*running)())
                ui::Prompts::Current().showMessage(nullptr, busy);
            else
                (links().*start)();
            return true;
        },
        [running, start] { return links().*running && links().*start; });
}

bool anyUnitUnreported(IndexSupport& catalogue)
{
    if (!catalogue.gUnitIndexByID)
        return false;
    // The catalogue's key order; the walk stops at the first unit the host
    // does not report.
    for (const auto& [id, unit] : catalogue.gUnitIndexByID->entries()) {
        const bool unreported = unit && !unit->isInQuenstar;
        YieldToNextThread();
        if (unreported)
            return true;
    }
    return false;
}

}  // namespace

void Install(MenuBar1& bar, IndexSupport& catalogue)
{
    bar.setAppHandler(QStringLiteral("AboutMenuitem"), [] {
        bringForward(AboutBox::Shared());
        return true;
    });
    bar.setAppHandler(QStringLiteral("VisitHomepageMenuitem"), [] {
        ui::OpenWebAddress(kHomepage);
        return true;
    });
    linked(bar, "NewGraphMenuitem", &Links::newGraph, [] {
        links().newGraph();
        return true;
    });
    linked(bar, "FileNewGauge", &Links::newGauge, [] {
        links().newGauge();
        return true;
    });
    bar.setAppHandler(
        QStringLiteral("ListWindowMenuitem"),
        [] {
            ShowDatabaseListWindow();
            return true;
        },
        [] { return HasUnitListWindowMaker(); });
    bar.setAppHandler(QStringLiteral("ReveaDatabaseInFinderMenuitem"), [] {
        ui::RevealInFileManager(gDatabaseFolder.NativePath());
        return true;
    });
    linked(bar, "DatabaseManageUnitsNoLongerinQuenstar", &Links::showOrphanedUnits, [] {
        links().showOrphanedUnits();
        return true;
    });
    bar.setAppHandler(QStringLiteral("FileRepair"), [] {
        IndexSupport::ValidateAndRebuild();
        return true;
    });
    oneRunAtATime(bar, "ReapNowMenu", &Links::reapRunning, &Links::startReap, kReapRunningMessage);
    linked(bar, "RebuildItem", &Links::rebuildAllIndexes, [] {
        links().rebuildAllIndexes();
        return true;
    });
    oneRunAtATime(bar, "RebuildData", &Links::verifyRunning, &Links::startRebuildAllData, kRebuildRunningMessage);
    linked(bar, "PreferencesMenuitem", &Links::showPreferences, [] {
        links().showPreferences();
        return true;
    });
    bar.setAppHandler(QStringLiteral("LogCommandMenuitem"), [] {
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
    bar.setAppHandler(QStringLiteral("MainThreadSemaphoreMenuitem"), [] {
        if (!PrefRoot)
            throw NilObjectException("the Debug menu's semaphore switch needs the preferences document");
        gDebugBlockMainThread = !gDebugBlockMainThread;
        PrefRoot->SetBooleanValue(QStringLiteral("blockmain"), gDebugBlockMainThread);
        SavePreferences();
        return true;
    });
    bar.setAppHandler(QStringLiteral("DebugMemoryWindow"), [&catalogue] {
        if (!MemDebugWindow)
            MemDebugWindow = new memoryWindow(catalogue);
        bringForward(MemDebugWindow);
        return true;
    });
    linked(bar, "DebugRebuildThreads", &Links::resetRedrawThreads, [] {
        links().resetRedrawThreads();
        return true;
    });
    bar.setAppHandler(QStringLiteral("FileQuit"), [] {
        if (links().quit)
            links().quit();
        else
            cApplication::Quit();
        return true;
    });
    bar.setAppEnabler([&bar, &catalogue] { Event_EnableMenuItems(bar, catalogue); });
}

void Event_EnableMenuItems(MenuBar1& bar, IndexSupport& catalogue)
{
    const Links& l = links();
    // 1. Preferences.
    bar.item(QStringLiteral("PreferencesMenuitem")).setEnabled(bool(l.showPreferences));
    // 2. The reap item says whether a reap runs.
    ui::MenuItem& reap = bar.item(QStringLiteral("ReapNowMenu"));
    const bool reapRunning = l.reapRunning && l.reapRunning();
    reap.setTitle(reapRunning ? QStringLiteral("(database reap already running)")
                              : QStringLiteral("Reap old database records now"));
    reap.setEnabled(!reapRunning && l.startReap && l.reapRunning);
    // 3. Units the host no longer reports.
    bar.item(QStringLiteral("DatabaseManageUnitsNoLongerinQuenstar"))
        .setEnabled(l.showOrphanedUnits && (l.anyOrphaned ? l.anyOrphaned() : anyUnitUnreported(catalogue)));
    // 4. New Gauge.
    bar.item(QStringLiteral("FileNewGauge")).setEnabled(bool(l.newGauge));
    // 5. Check marks.
    bar.item(QStringLiteral("LogThreadTimesMenuitem")).setChecked(gLog.DEBUGlogThreadTimes);
    bar.item(QStringLiteral("MainThreadSemaphoreMenuitem")).setChecked(!gDebugBlockMainThread);
    bar.item(QStringLiteral("debugDutyCycleMenu")).setChecked(gLog.DEBUGDutyCycle);
}

}  // namespace AppMenuCommands
