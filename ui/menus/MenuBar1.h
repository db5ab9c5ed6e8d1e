#pragma once
// The program's one menu bar: File, Edit, View, Graphs, Database, Windows and
// Debug, with every item's name, title, shortcut and auto-enable flag. The
// bar only holds the items; the application and the windows bind handlers to
// them by name (ui::MenuModel). Every top-level window shows its own Qt menu
// bar made from this one model, so the items, their states and their titles
// are shared.

#include "ui/common/DesktopServices.h"
#include "ui/common/MenuModel.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/VemoIcon.h"

#include <QImage>
#include <QPointer>

#include <functional>

class AboutBox;

class MenuBar1 : public ui::MenuModel {
public:
    // The program makes one and hands it to every window that shows it; the
    // windows go before it does.
    MenuBar1();

    // The Debug menu: the bar's last menu.
    ui::MenuItem& DebugMenuItem() const;
    // The Graphs menu: "Edit Graph", a separator, then one entry per graph.
    ui::MenuItem& GraphsMenuItem() const;

    // The application's commands' links to the subsystems' windows and work
    // (see AppMenuCommands); empty until those subsystems fill them.
    AppMenuCommands::Links links;

    // The unit list window, made on its first showing and kept until it is
    // closed.
    QPointer<QWidget> gDatabaseListWindow;
    // Shows the unit list window, making it with `make` first when there is
    // none; while `make` is empty, nothing is shown.
    void ShowDatabaseListWindow(const std::function<QWidget*()>& make);
    // The same, made by the links' unit list maker.
    void ShowDatabaseListWindow() { ShowDatabaseListWindow(links.makeUnitList); }

    // What the desktop does for the bar's commands and windows: revealing
    // files, opening web addresses. The desktop's own unless a test records
    // them instead.
    ui::DesktopServices desktop = ui::DesktopServices::System();
    // The application icon the about box shows, asked for at each painting.
    std::function<QImage()> appIcon = ui::VemoIcon;
    // The about box while it exists (AboutBox::Shared).
    QPointer<AboutBox> aboutBox;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FileMenu();
    void EditMenu();
    void ViewMenuParent();
    void GraphMenu();
    void DatabaseMenu();
    void WindowMenu();
    void DebugMenu();
};
