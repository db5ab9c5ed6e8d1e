#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, GraphingModule& graphs)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [&graphs] { Preferences::ShowPreferences(graphs); };
}

}  // namespace PreferencesStartup
