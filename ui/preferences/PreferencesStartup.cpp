#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services, const StoreModules& store, GraphingModule& graphs)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [&services, store, &graphs] {
        Preferences::ShowPreferences(services, store, graphs);
    };
}

}  // namespace PreferencesStartup
