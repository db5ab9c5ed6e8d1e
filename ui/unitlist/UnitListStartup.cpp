#include "ui/unitlist/UnitListStartup.h"

#include "ui/dialogs/SheetPrompts.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/OrphanedUnitsWindow.h"
#include "ui/unitlist/UnitListWindow.h"

namespace UnitListStartup {

void Install(StoreLinks::UnitWindowFactory* unitWindows)
{
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
    Globals::SetUnitListWindowMaker([unitWindows] { return UnitListWindow::Make(&MenuBar1::Instance(), unitWindows); });
    AppMenuCommands::Links& links = AppMenuCommands::links();
    links.showOrphanedUnits = [] { OrphanedUnitsWindow::Show(&MenuBar1::Instance()); };
    links.anyOrphaned = [] { return OrphanedUnitsWindow::anyOrphaned(); };
}

}  // namespace UnitListStartup
