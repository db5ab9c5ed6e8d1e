#pragma once
// A mouse move over a widget as the platform sends it (no button held), for
// the tests and benchmarks that drive mouse-tracking canvases.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

inline void moveMouse(QWidget* widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

}  // namespace testsupport
