// The unit list's Database menu items: enabling and disabling the storing
// of the selected units' values, ignoring or recording their off values,
// and revealing the one selected unit's data file.

#include "store/IndexSupport.h"
#include "ui/common/FileReveal.h"
#include "ui/common/ListBox.h"
#include "ui/unitlist/UnitListWindow.h"

bool UnitListWindow::_DisableSelectedMenuitem_Action()
{
    DisableSelection();
    return true;
}

bool UnitListWindow::_EnableSelectedMenu_Action()
{
    EnableSelection();
    return true;
}

bool UnitListWindow::_IgnoreOffsMenuitem_Action()
{
    IgnoreOffsForSelection();
    return true;
}

bool UnitListWindow::_StopIgnoringMenutem_Action()
{
    RecordOffsForSelection();
    return true;
}

bool UnitListWindow::_ShowUnitDataFileMenuitem_Action()
{
    const std::vector<int> rows = mList->selectedRows();
    if (rows.size() != 1)
        return true;
    const IndexSupport::UnitRef unit = IndexSupport::GetDatabaseByID(mList->cellTag(rows.front(), 0).toDouble());
    if (unit && unit->MyDataFolderitem)
        FileReveal::Reveal(unit->MyDataFolderitem->NativePath());
    return true;
}
