#pragma once
// The one place where the program is put together: every subsystem hands
// App its part and plugs its providers into the layers below it. The order
// of start-up and shut-down is App's (core/App.cpp); the order here does
// not matter, since nothing runs until App::Event_Open.

#include "graphs/GraphingModule.h"
#include "graphs/GraphsStartup.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "ui/graphwindow/GraphWindowStartup.h"

#include <memory>

class App;
class AppleEventServer;
class QuitSignals;

namespace CompositionRoot {

// The modules with state, made here and kept for the run; destroyed after
// App::Event_Close has stopped their threads.
struct Subsystems {
    LineGraphRendering::Renderer lineGraphRenderer;
    GaugeRendering::Renderer gaugeRenderer;
    GraphingModule graphs{{&lineGraphRenderer, &gaugeRenderer, &GraphWindowStartup::views()}};
    GraphsStartup graphsStartup{graphs};
};

// Makes the subsystems and installs every one into `app`.
std::unique_ptr<Subsystems> InstallSubsystems(App& app);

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
