#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(StoreLinks::UnitWindowFactory* unitWindows, const QuenstarLink& link)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    Globals::SetUnitListWindowMaker([unitWindows] { return UnitListWindow::Make(&MenuBar1::Instance(), unitWindows); });
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.showOrphanedUnits = [&link] { OrphanedUnitsWindow::Show(link, &MenuBar1::Instance()); };
    links.anyOrphaned = [&link] { return OrphanedUnitsWindow::anyOrphaned(link); };
}

}  // namespace UnitListStartup
