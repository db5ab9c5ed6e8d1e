#include "ui/unitwindow/UnitWindowStartup.h"

#include "store/StoreLinks.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitwindow/QueryListWindow.h"
#include "ui/unitwindow/UnitWindow.h"

#include <memory>

namespace UnitWindowStartup {

void Install(Services& services)
{
    static std::unique_ptr<UnitWindowFactory> factory;
    factory = std::make_unique<UnitWindowFactory>(services);
    StoreLinks::setUnitWindowFactory(factory.get());
    UnitWindow::SetMenus(&MenuBar1::Instance());
    QueryListWindow::SetMenus(&MenuBar1::Instance());
}

}  // namespace UnitWindowStartup
