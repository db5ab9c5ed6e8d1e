#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(MenuBar1& bar, StoreLinks::UnitWindowFactory* unitWindows)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    bar.links.makeUnitList = [&bar, unitWindows] { return UnitListWindow::Make(&bar, unitWindows); };
    bar.links.showOrphanedUnits = [&bar] { OrphanedUnitsWindow::Show(&bar); };
    bar.links.anyOrphaned = [] { return OrphanedUnitsWindow::anyOrphaned(); };
}

}  // namespace UnitListStartup
