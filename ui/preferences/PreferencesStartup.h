#pragma once
// Plugs the preferences window into the program: the Preferences menu
// command opens it, and it reaches the application's record of a custom
// database path.

class App;
struct Services;

namespace PreferencesStartup {

// The window reads the keys of `services`, which outlives it.
void Install(App& app, Services& services);

}  // namespace PreferencesStartup
