#pragma once
// The user's drag of a list heading's right edge, as the mouse makes it:
// press on the edge, move, release.

#include "ui/common/ListBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace testsupport {

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags the right edge of `column`'s heading `dx` pixels; the column's
// width afterwards.
inline int dragHeadingEdge(ListBox& list, int column, int dx)
{
    QHeaderView* header = list.header();
    QWidget* target = header->viewport();
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const QPoint from(edge, header->height() / 2);
    sendMouse(target, QEvent::MouseMove, from, Qt::NoButton);
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(target, QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
    QApplication::processEvents();
    return header->sectionSize(column);
}

}  // namespace testsupport
