#include "ui/menus/StatusMenu.h"

#include "ui/menus/MenuBar1.h"
#include "ui/menus/VemoIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

StatusMenu::StatusMenu(MenuBar1& bar) : mMenu(bar.makeMenu()), mBar(bar)
{
    mMenu->setTitle(QStringLiteral("Vemo"));
}

StatusMenu::~StatusMenu() = default;

bool StatusMenu::Offer()
{
    return Offer(QSystemTrayIcon::isSystemTrayAvailable(), QGuiApplication::platformName() == QLatin1String("xcb"));
}

bool StatusMenu::Offer(bool statusAreaAvailable, bool statusAreaMayCome)
{
    if (!statusAreaAvailable)
        mBar.ShowDatabaseListWindow();
    if (!statusAreaAvailable && !statusAreaMayCome)
        return false;
    if (!mIcon) {
        mIcon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(ui::VemoIcon())), this);
        mIcon->setToolTip(QStringLiteral("Vemo"));
        mIcon->setContextMenu(mMenu.get());
        // Some status areas send a plain click only: it opens the same menu.
        connect(mIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                mMenu->popup(QCursor::pos());
        });
    }
    mIcon->show();
    return true;
}
