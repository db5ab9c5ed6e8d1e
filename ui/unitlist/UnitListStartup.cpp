#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(IndexSupport& catalogue)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    Globals::SetUnitListWindowMaker([&catalogue] { return UnitListWindow::Make(catalogue, &MenuBar1::Instance()); });
    OrphanedUnitsWindow::SetMenus(&MenuBar1::Instance());
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.showOrphanedUnits = [&catalogue] { OrphanedUnitsWindow::Show(catalogue); };
    links.anyOrphaned = [&catalogue] { return OrphanedUnitsWindow::anyOrphaned(catalogue); };
}

}  // namespace UnitListStartup
