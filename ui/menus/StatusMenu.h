#pragma once
// The menus with no window open. The program records with no window on
// screen, and on Linux a menu bar exists only inside a window, so the menu
// bar's menus are also offered on an icon in the desktop's status area: its
// menu holds the menu bar's own menus (one model: the same items, titles,
// shortcuts, enabled states and check marks, and the same enabling pass
// before it opens). Where the desktop has no status area at start-up, the
// unit list opens then, so that a menu bar is on screen; the icon is
// offered all the same where a status area may come later (at login the
// panel often starts after the programs started with the session), and
// goes into it when it comes.
//
// While a long job runs (one that keeps the main thread, such as "Rebuild
// All Indexes") the icon's window is blocked under the job's window, and
// the job runs no timers, by which a menu opens its submenus: a click on
// the icon then opens a menu of the Quit command alone, the one command
// the job lets in.

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

class MenuBar1;

class StatusMenu : public QObject {
public:
    // The icon's menu shows the menus of `bar`, which outlives it.
    explicit StatusMenu(MenuBar1& bar);
    ~StatusMenu() override;

    // Shows the icon when the desktop has a status area now or one may come
    // later, and the unit list when it has none now. True when the icon is
    // shown (in the status area, or waiting for one).
    bool Offer(bool statusAreaAvailable, bool statusAreaMayCome);
    // Offer() with what the desktop says: a status area may come on an X
    // display, whose tray Qt watches for (the _NET_SYSTEM_TRAY selection)
    // and docks a shown icon in when it appears.
    bool Offer();

    // The icon's menu.
    QMenu* Menu() const { return mMenu.get(); }
    // The icon's menu during a long job: the Quit item.
    QMenu* JobMenu() const { return mJobMenu.get(); }
    // The icon, once offered in a status area.
    QSystemTrayIcon* Icon() const { return mIcon; }

private:
    std::unique_ptr<QMenu> mMenu;
    std::unique_ptr<QMenu> mJobMenu;
    MenuBar1& mBar;
    QSystemTrayIcon* mIcon = nullptr;
};
