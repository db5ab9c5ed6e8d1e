#pragma once
// The one place where the program is put together: every subsystem hands
// App its part and plugs its providers into the layers below it. The order
// of start-up and shut-down is App's (core/App.cpp); the order here does
// not matter, since nothing runs until App::Event_Open.

#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "graphs/GraphsStartup.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/cTargetCommand.h"
#include "store/IndexSupport.h"
#include "store/StoreModules.h"
#include "store/diskCache.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/metadata.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/StatusMenu.h"
#include "ui/unitwindow/UnitWindow.h"

#include <memory>

class App;
class AppGraphs;
class AppHostLink;
class AppInstance;
class AppMaintenance;
class AppScripts;
class AppStore;
class AppWindows;
class AppleEventServer;
class QuitSignals;
struct Services;

namespace CompositionRoot {

// The program as put together: the modules with state and each subsystem's
// part, owned here, and the one App made with them. Destroyed after
// App::Event_Close has stopped their threads; the windows that delete
// themselves when closed go first (open, hidden, or closed and not yet
// deleted), since they hold the menu bar and the modules below; then the
// App.
struct Program {
    // The modules that read the clock or the keys read `services`, which
    // outlives the program.
    explicit Program(Services& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // What start-up fills and every subsystem reads; made before them all.
    ProgramState state;
    // The block cache of the units' data; the catalogue hands it to them.
    // It carries the state to the catalogue and its units.
    diskCache cache{state};
    // The unit catalogue, writing through the services' file layer;
    // everything below holds it, so it goes last.
    IndexSupport catalogue;
    MaintenanceWindows::Windows maintenanceWindows;
    // Tells the user through the services' prompts.
    MaintenanceThreads maintenanceThreads;
    metadata metaUnits;
    // The one menu bar; every window, editor, graph menu entry and the
    // status menu hold it, so it goes after them.
    MenuBar1 bar;
    LineGraphRendering::Renderer lineGraphRenderer;
    GaugeRendering::Renderer gaugeRenderer;
    GraphWindowStartup::Views graphViews;
    GraphingModule graphs;
    GraphsStartup graphsStartup;
    // Goes before the graphs' part whose host requests it serves.
    QuenstarLink link{catalogue, &graphsStartup.hostRequests()};
    // The unit detail windows, opened from the unit list.
    UnitWindowFactory unitWindows;
    // The bar's menus on a status-area icon, offered after start-up.
    StatusMenu statusMenu{bar};

    std::unique_ptr<AppStore> store;
    std::unique_ptr<AppMaintenance> maintenance;
    std::unique_ptr<AppHostLink> hostLink;
    std::unique_ptr<AppScripts> scripts;
    std::unique_ptr<AppWindows> windows;
    std::unique_ptr<AppInstance> instance;
    std::unique_ptr<App> app;

    // The store's objects, for the windows above the store.
    StoreModules storeModules() { return {metaUnits, catalogue, cache}; }
};

// Makes the program: installs every subsystem and makes the App with their
// parts, handing `services` to those that read the clock or the keys.
std::unique_ptr<Program> InstallSubsystems(Services& services);

// Opens the scripts' socket, delivering each event to `app`. Null when it
// cannot listen (logged). Requests are served once the event loop runs.
std::unique_ptr<AppleEventServer> OpenScriptAccess(App& app);

// Makes SIGTERM, SIGINT and SIGHUP end the event loop as the Quit command
// does, so that App::Event_Close runs. Call after the application object.
std::unique_ptr<QuitSignals> InstallQuitSignals();

// The one orderly quit of the Quit command and the quit signals.
void RequestQuit();

// After start-up: the menus of `program` where the user can reach them with
// no window open (a status-area icon, or else the unit list). Nothing after
// a start that handed over to the program already running.
void OfferMenus(Program& program);

}  // namespace CompositionRoot
