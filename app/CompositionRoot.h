#pragma once
// The one place where the program is put together: every subsystem hands
// App its part and plugs its providers into the layers below it. The order
// of start-up and shut-down is App's (core/App.cpp); the order here does
// not matter, since nothing runs until App::Event_Open.

#include "store/maintenance/MaintenanceThreads.h"

#include <memory>

class App;
class AppleEventServer;
class QuitSignals;

namespace CompositionRoot {

// The objects the root makes for the whole run and hands to the subsystems
// that use them. main keeps them from before InstallSubsystems until after
// App::Event_Close.
struct RunObjects {
    MaintenanceThreads maintenanceThreads;
};

// Installs every subsystem into `app`, handing each the run's objects it uses.
void InstallSubsystems(App& app, RunObjects& objects);

// Opens the scripts' socket, delivering each event to `app`. Null when it
// cannot listen (logged). Requests are served once the event loop runs.
std::unique_ptr<AppleEventServer> OpenScriptAccess(App& app);

// Makes SIGTERM, SIGINT and SIGHUP end the event loop as the Quit command
// does, so that App::Event_Close runs. Call after the application object.
std::unique_ptr<QuitSignals> InstallQuitSignals();

// The one orderly quit of the Quit command and the quit signals.
void RequestQuit();

// After start-up: the menus where the user can reach them with no window
// open (a status-area icon, or else the unit list). Nothing after a start
// that handed over to the program already running.
void OfferMenus(App& app);

}  // namespace CompositionRoot
