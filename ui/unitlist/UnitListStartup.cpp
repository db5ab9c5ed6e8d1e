#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(MenuBar1& bar, IndexSupport& catalogue, StoreLinks::UnitWindowFactory* unitWindows,
             const QuenstarLink& link)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    bar.links.makeUnitList = [&bar, &catalogue, unitWindows] {
        return UnitListWindow::Make(catalogue, &bar, unitWindows);
    };
    bar.links.showOrphanedUnits = [&bar, &catalogue, &link] { OrphanedUnitsWindow::Show(catalogue, link, &bar); };
    bar.links.anyOrphaned = [&catalogue, &link] { return OrphanedUnitsWindow::anyOrphaned(catalogue, link); };
}

}  // namespace UnitListStartup
