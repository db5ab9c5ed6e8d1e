// The unit list's Database menu items: enabling and disabling the storing
// of the selected units' values, ignoring or recording their off values,
// and revealing the one selected unit's data file.

#include "store/IndexSupport.h"
#include "ui/common/DesktopServices.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QPointer>

#include <utility>

void UnitListWindow::AddMenuHandlers(ui::MenuModel& menus)
{
    const std::pair<const QString*, bool (UnitListWindow::*)()> handlers[] = {
        {&kDisableSelectedMenuitem, &UnitListWindow::_DisableSelectedMenuitem_Action},
        {&kEnableSelectedMenu, &UnitListWindow::_EnableSelectedMenu_Action},
        {&kIgnoreOffsMenuitem, &UnitListWindow::_IgnoreOffsMenuitem_Action},
        {&kShowUnitDataFileMenuitem, &UnitListWindow::_ShowUnitDataFileMenuitem_Action},
        {&kStopIgnoringMenutem, &UnitListWindow::_StopIgnoringMenutem_Action},
    };
    for (const auto& [name, handler] : handlers)
        menus.setWindowHandler(this, *name, [this, handler = handler] { return (this->*handler)(); });
    QPointer<ui::MenuModel> model(&menus);
    menus.setEnabler(this, [this, model] {
        if (model)
            EnableMenuItems(*model);
    });
    menus.installOn(this);
}

void UnitListWindow::EnableMenuItems(ui::MenuModel& menus)
{
    const int selected = mList->selectedCount();
    auto setEnabled = [&](const QString& name, bool on) {
        if (ui::MenuItem* item = menus.find(name))
            item->setEnabled(on);
    };
    // With nothing selected the four stay as the menu bar set them: the
    // two ignore items are enabled by the bar itself.
    if (selected > 0) {
        for (const QString* name :
             {&kEnableSelectedMenu, &kDisableSelectedMenuitem, &kIgnoreOffsMenuitem, &kStopIgnoringMenutem})
            setEnabled(*name, true);
    }
    setEnabled(kShowUnitDataFileMenuitem, selected == 1);
}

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
    const IndexSupport::UnitRef unit = mCatalogue.GetDatabaseByID(mList->cellTag(rows.front(), 0).toDouble());
    if (unit && unit->MyDataFolderitem)
        mDesktop.RevealInFileManager(unit->MyDataFolderitem->NativePath());
    return true;
}
