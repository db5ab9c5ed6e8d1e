#include "ui/unitwindow/UnitWindowStartup.h"

#include "store/StoreLinks.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitwindow/QueryListWindow.h"
#include "ui/unitwindow/UnitWindow.h"

#include <optional>

namespace UnitWindowStartup {

void Install(Services& services, MaintenanceThreads& threads)
{
    // Made anew for each install: a test installs with its own threads.
    static std::optional<UnitWindowFactory> factory;
    factory.emplace(services, threads);
    StoreLinks::setUnitWindowFactory(&*factory);
    UnitWindow::SetMenus(&MenuBar1::Instance());
    QueryListWindow::SetMenus(&MenuBar1::Instance());
}

}  // namespace UnitWindowStartup
