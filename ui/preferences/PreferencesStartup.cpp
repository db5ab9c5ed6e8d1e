#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [&services] { Preferences::ShowPreferences(services); };
}

}  // namespace PreferencesStartup
