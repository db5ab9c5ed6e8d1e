/*
 * Gives the menu bar the handler that opens the preferences window; no window is made until the
 * command runs.
 */
#include "ui/preferences/PreferencesStartup.h"

#include "ui/menus/MenuBar1.h"
#include "ui/preferences/Preferences.h"

#include <QPointer>

#include <memory>

namespace PreferencesStartup {

void Install(MenuBar1& bar, App& app, Services& services, const StoreModules& store, GraphingModule& graphs)
{
    // The command keeps its one window.
    bar.links.showPreferences = [&app, &services, store, &graphs, &bar,
                                 window = std::make_shared<QPointer<Preferences>>()] {
        // `store` is held as a copy; the shared pointer lets copies of the handler reach the same
        // window.
        Preferences::ShowPreferences(*window, app, services, store, graphs, bar);
    };
}

}  // namespace PreferencesStartup
