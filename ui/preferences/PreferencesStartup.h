#pragma once
// Plugs the preferences window into the program: the Preferences menu
// command opens it, and it reaches the application's record of a custom
// database path.

class App;

namespace PreferencesStartup {

void Install(App& app);

}  // namespace PreferencesStartup
