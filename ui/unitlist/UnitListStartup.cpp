#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(const QuenstarLink& link)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    Globals::SetUnitListWindowMaker([] { return UnitListWindow::Make(&MenuBar1::Instance()); });
    OrphanedUnitsWindow::SetMenus(&MenuBar1::Instance());
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.showOrphanedUnits = [&link] { OrphanedUnitsWindow::Show(link); };
    links.anyOrphaned = [&link] { return OrphanedUnitsWindow::anyOrphaned(link); };
}

}  // namespace UnitListStartup
