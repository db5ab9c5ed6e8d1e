#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services, GraphingModule& graphs)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [&services, &graphs] { Preferences::ShowPreferences(services, graphs); };
}

}  // namespace PreferencesStartup
