#include "ui/common/WindowPlace.h"

#include "platform/Baton.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

void ResizeContent(QMainWindow* window, const QSize& content)
{
    const QWidget* bar = window->menuWidget();
    window->resize(content.width(), content.height() + (bar ? bar->sizeHint().height() : 0));
}

void PlaceContent(QWidget* window, const QWidget* content, const QPoint& globalTopLeft)
{
    // The content's place inside the window is known once the layout has
    // run, and a window not yet shown has not run it. Showing would also
    // give an unsized window its size, which setGeometry below would
    // otherwise fix at whatever it is now.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    if (QLayout* layout = window->layout())
        layout->activate();
    const QPoint inside = content == window ? QPoint() : content->mapTo(window, QPoint());
    // setGeometry places the window's own area; move() would place the
    // frame, and before the window manager has framed the window Qt cannot
    // tell the two apart.
    window->setGeometry(QRect(globalTopLeft - inside, window->size()));
}

QPoint WindowTopLeft(const QWidget* window)
{
    return window->geometry().topLeft();
}

bool PlacedOnScreen(const QWidget* window)
{
    // Exposed once mapped: a manager frames and places a window before it
    // maps it, and the window hears of its place before its exposure.
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

bool WaitUntilPlaced(QWidget* window, int timeoutMs)
{
    const QPointer<QWidget> watched(window);
    const auto settled = [&] {
        return !watched || !watched->isVisible() || watched->isMinimized() || PlacedOnScreen(watched);
    };
    if (settled())
        return watched && PlacedOnScreen(watched);
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // The loop let the baton go while it waited.
    Baton::Acquire();
    return watched && PlacedOnScreen(watched);
}

}  // namespace ui
