/*
 * Fills three links of the menu bar: making the unit list, showing the orphaned units window, and
 * telling whether any unit is orphaned. Install opens nothing itself.
 */
#include "ui/unitlist/UnitListStartup.h"

#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

#include <memory>

namespace UnitListStartup {

void Install(MenuBar1& bar, IndexSupport& catalogue, StoreLinks::UnitWindowFactory* unitWindows,
             const QuenstarLink& link, Prompts& prompts)
{
    bar.links.makeUnitList = [&bar, &catalogue, unitWindows, &prompts] {
        return UnitListWindow::Make(catalogue, &bar, unitWindows, bar.desktop, &prompts);
    };
    // The command keeps its one window.
    bar.links.showOrphanedUnits = [&bar, &catalogue, &link, &prompts,
                                   window = std::make_shared<QPointer<OrphanedUnitsWindow>>()] {
        // The pointer sits behind a shared_ptr, so copies of the handler share one window and the
        // non-mutable lambda can still set it.
        OrphanedUnitsWindow::Show(*window, catalogue, link, prompts, &bar);
    };
    bar.links.anyOrphaned = [&catalogue, &link] { return OrphanedUnitsWindow::anyOrphaned(catalogue, link); };
}

}  // namespace UnitListStartup
