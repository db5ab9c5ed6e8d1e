#pragma once
// The menus with no window open. The program records with no window on
// screen, and on Linux a menu bar exists only inside a window, so the menu
// bar's menus are also offered on an icon in the desktop's status area: its
// menu holds the menu bar's own menus (one model: the same items, titles,
// shortcuts, enabled states and check marks, and the same enabling pass
// before it opens). Where the desktop has no status area, the unit list
// opens at start-up instead, so that a menu bar is on screen.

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

    // Puts the icon in the status area when the desktop has one; otherwise
    // shows the unit list. True when the icon is shown.
    bool Offer(bool statusAreaAvailable);
    // Offer() with what the desktop says.
    bool Offer();

    // The icon's menu.
    QMenu* Menu() const { return mMenu.get(); }
    // The icon, once offered in a status area.
    QSystemTrayIcon* Icon() const { return mIcon; }

private:
    std::unique_ptr<QMenu> mMenu;
    MenuBar1& mBar;
    QSystemTrayIcon* mIcon = nullptr;
};
