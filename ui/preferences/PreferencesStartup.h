#pragma once
// Plugs the preferences window into the program: the Preferences menu
// command opens it, and it reaches the application's record of a custom
// database path.

class App;
class GraphingModule;
class MenuBar1;
struct Services;
struct StoreModules;

namespace PreferencesStartup {

// The command of `bar` opens the window. It reads the keys of `services`
// and changes `store`, which outlive it. A font change redraws the shown
// graphs of `graphs`.
void Install(MenuBar1& bar, App& app, Services& services, const StoreModules& store, GraphingModule& graphs);

}  // namespace PreferencesStartup
