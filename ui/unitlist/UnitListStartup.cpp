#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(MenuBar1& bar, StoreLinks::UnitWindowFactory* unitWindows, const QuenstarLink& link)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    bar.links.makeUnitList = [&bar, unitWindows] { return UnitListWindow::Make(&bar, unitWindows); };
    bar.links.showOrphanedUnits = [&bar, &link] { OrphanedUnitsWindow::Show(link, &bar); };
    bar.links.anyOrphaned = [&link] { return OrphanedUnitsWindow::anyOrphaned(link); };
}

}  // namespace UnitListStartup
