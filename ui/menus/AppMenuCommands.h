#pragma once
// The application's menu commands and its enabling pass over the menu bar:
// the commands that belong to no window (About, New Graph, the Database
// menu's runs, Preferences, the Debug menu) and the Quit command.
//
// Commands whose window or worker belongs to a subsystem that plugs in on
// its own are reached through Links, which the bar holds (MenuBar1::links).
// While a link is empty its command is not available: the item stays
// disabled and nothing runs.

#include <QString>

#include <functional>

class IndexSupport;
class MenuBar1;
class Prompts;
class QuenstarLink;
class QWidget;
namespace StoreLinks {
class VerifyRun;
}

namespace AppMenuCommands {

struct Links {
    // A new graph editor set up for a new graph (it asks the name first).
    std::function<void()> newGraph;
    // A new gauge editor set up for a new gauge.
    std::function<void()> newGauge;
    // How the unit list window is made; while empty, the unit list cannot
    // be shown.
    std::function<QWidget*()> makeUnitList;
    // The orphaned units window (its shared instance), brought forward.
    std::function<void()> showOrphanedUnits;
    // Whether any unit counts as orphaned (the window's own rule); while
    // empty, any unit the host has not reported counts.
    std::function<bool()> anyOrphaned;
    // The preferences window (its shared instance), brought forward.
    std::function<void()> showPreferences;
    // Whether a reap thread runs (gReapThread), and starting one (made,
    // stored in gReapThread, run; LastReapDay left as it is).
    std::function<bool()> reapRunning;
    std::function<void()> startReap;
    // Whether a verify-and-rebuild thread exists (gVerifyAndRebuildThread),
    // and starting one with verification off.
    std::function<bool()> verifyRunning;
    std::function<void()> startRebuildAllData;
    // Rebuild All Indexes, run at once on the main thread with the rebuild
    // progress window.
    std::function<void()> rebuildAllIndexes;
    // GraphingModule.ResetRedrawThreads.
    std::function<void()> resetRedrawThreads;
    // The orderly quit: ends the event loop, after which App::Event_Close
    // runs. The same path as the quit signals.
    std::function<void()> quit;
};

// The web page of Visit Homepage.
inline const QString kHomepage = QStringLiteral("https://www.pellwick.com/doku.php/vemo");
inline const QString kReapRunningMessage = QStringLiteral("A background reap process is already running");
inline const QString kRebuildRunningMessage = QStringLiteral("it seems a verify or rebuild thread is already running.");

// Registers the application's handlers and its enabling handler on `bar`;
// the linked commands run the bar's links, which the subsystems fill at
// start-up (tests too). The enabling pass reads the units of `catalogue`;
// the folder's reveal and the semaphore switch its state.
// Repair Database starts `verifyRun` (null: the program has no validation,
// which the command logs); the memory window reports on `link` (none: on no
// host connection); the Debug menu's semaphore switch is saved in the
// preferences of the catalogue's program state (none: the switch raises).
// A run refused while one runs is told through `prompts`. All outlive the
// bar's handlers.
void Install(MenuBar1& bar, IndexSupport& catalogue, Prompts& prompts, StoreLinks::VerifyRun* verifyRun = nullptr,
             const QuenstarLink* link = nullptr);

// The application's enabling pass (run by the bar before a menu opens or a
// shortcut is matched).
void Event_EnableMenuItems(MenuBar1& bar, IndexSupport& catalogue);

}  // namespace AppMenuCommands
