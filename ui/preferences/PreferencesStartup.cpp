#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/MenuBar1.h"
#include "ui/preferences/Preferences.h"

namespace PreferencesStartup {

void Install(MenuBar1& bar, App& app, Services& services, const StoreModules& store, GraphingModule& graphs)
{
    bar.links.showPreferences = [&app, &services, store, &graphs, &bar] {
        Preferences::ShowPreferences(app, services, store, graphs, bar);
    };
}

}  // namespace PreferencesStartup
