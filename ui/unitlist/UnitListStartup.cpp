#include "ui/unitlist/UnitListStartup.h"

#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(MenuBar1& bar, IndexSupport& catalogue, StoreLinks::UnitWindowFactory* unitWindows,
             const QuenstarLink& link, Prompts& prompts)
{
    bar.links.makeUnitList = [&bar, &catalogue, unitWindows] {
        return UnitListWindow::Make(catalogue, &bar, unitWindows, bar.desktop);
    };
    bar.links.showOrphanedUnits = [&bar, &catalogue, &link, &prompts] {
        OrphanedUnitsWindow::Show(catalogue, link, prompts, &bar);
    };
    bar.links.anyOrphaned = [&catalogue, &link] { return OrphanedUnitsWindow::anyOrphaned(catalogue, link); };
}

}  // namespace UnitListStartup
