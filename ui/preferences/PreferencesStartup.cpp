#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/AppMenuCommands.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(App& app, Services& services, IndexSupport& catalogue, GraphingModule& graphs)
{
    Preferences::SetApp(&app);
    AppMenuCommands::links().showPreferences = [&services, &catalogue, &graphs] {
        Preferences::ShowPreferences(services, catalogue, graphs);
    };
}

}  // namespace PreferencesStartup
