#include "ui/common/WindowPlace.h"

#include <QLayout>
#include <QMainWindow>
#include <QRect>
#include <QWidget>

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

}  // namespace ui
