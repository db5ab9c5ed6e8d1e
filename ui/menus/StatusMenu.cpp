#include "ui/menus/StatusMenu.h"

#include "platform/cApplication.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/VemoIcon.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

// Whether `window` is the icon's own in an X status area: Qt's icon there
// is a small top-level widget of its own class, which the status area
// embeds (it tells nothing of its place on the screen: the icon's
// geometry reads 0,0 inside the slot).
bool isIconWindow(const QWindow* window)
{
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget->inherits("QSystemTrayIconSys");
    return false;
}

}  // namespace

StatusMenu::StatusMenu(MenuBar1& bar) : mMenu(bar.makeMenu()), mJobMenu(std::make_unique<QMenu>()), mBar(bar)
{
    mMenu->setTitle(QStringLiteral("Vemo"));
    mJobMenu->setTitle(QStringLiteral("Vemo"));
    // The menu bar's own Quit item: chosen here it goes where it goes from
    // any menu, to the job's gate.
    if (ui::MenuItem* quit = bar.quitItem())
        mJobMenu->addAction(quit->action());
    cApplication::SetLongJobPress(this, [this](QWindow* window) {
        if (!mIcon || !mIcon->isVisible() || mJobMenu->actions().isEmpty() || !isIconWindow(window))
            return false;
        // Opened once the window system's event has been dealt with, not
        // from inside Qt's reading of it: at the job's next look at its
        // events, or in the loop when the job ended meanwhile.
        QMetaObject::invokeMethod(
            this, [this] { (cApplication::ServingLongJob() ? mJobMenu : mMenu)->popup(QCursor::pos()); },
            Qt::QueuedConnection);
        return true;
    });
    // Its one item is no menu for after the job: it closes once the loop is
    // back, by a timer, which the job's look at its events leaves waiting.
    connect(mJobMenu.get(), &QMenu::aboutToShow, this,
            [this] { QTimer::singleShot(1, mJobMenu.get(), &QMenu::close); });
}

StatusMenu::~StatusMenu()
{
    cApplication::SetLongJobPress(this, nullptr);
}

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
