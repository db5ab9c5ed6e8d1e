#pragma once
// Plugs the preferences window into the program: the Preferences menu
// command opens it, and it reaches the application's record of a custom
// database path.

class App;
class GraphingModule;
class IndexSupport;
struct Services;

namespace PreferencesStartup {

// The window reads the keys of `services`, which outlives it.
// It moves the database of `catalogue`. A font change redraws the shown
// graphs of `graphs`.
void Install(App& app, Services& services, IndexSupport& catalogue, GraphingModule& graphs);

}  // namespace PreferencesStartup
