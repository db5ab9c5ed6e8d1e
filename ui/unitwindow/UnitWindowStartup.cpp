#include "ui/unitwindow/UnitWindowStartup.h"

#include "store/StoreLinks.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitwindow/QueryListWindow.h"
#include "ui/unitwindow/UnitWindow.h"

namespace UnitWindowStartup {

void Install()
{
    static UnitWindowFactory factory;
    StoreLinks::setUnitWindowFactory(&factory);
    UnitWindow::SetMenus(&MenuBar1::Instance());
    QueryListWindow::SetMenus(&MenuBar1::Instance());
}

}  // namespace UnitWindowStartup
