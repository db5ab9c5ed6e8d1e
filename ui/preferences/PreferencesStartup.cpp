#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [] { Preferences::ShowPreferences(); };
}

}  // namespace PreferencesStartup
