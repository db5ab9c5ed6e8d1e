#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services, const StoreModules& store, GraphingModule& graphs)
{
    AppMenuCommands::links().showPreferences = [&app, &services, store, &graphs] {
        Preferences::ShowPreferences(app, services, store, graphs);
    };
}

}  // namespace PreferencesStartup
