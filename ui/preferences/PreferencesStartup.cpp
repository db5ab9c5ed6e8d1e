#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services, GraphingModule& graphs)
{
    AppMenuCommands::links().showPreferences = [&app, &services, &graphs] {
        Preferences::ShowPreferences(app, services, graphs);
    };
}

}  // namespace PreferencesStartup
