#include "ui/maintenance/PassiveProgressDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace PassiveProgress {

bool ShowExposed(QWidget* window)
{
    window->show();
    // No key or click reaches a window while the job runs (they wait for
    // the event loop), and no socket or timer handler runs in the middle of
    // it; window-system events and calls already posted to the main thread
    // do, so the window may be closed and deleted meanwhile. The baton stays
    // with the job throughout: events delivered here are nested sends of
    // the code that holds it.
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    const QPointer<QWidget> shown(window);
    const QDeadlineTimer deadline(kExposeWaitMs);
    for (;;) {
        QCoreApplication::processEvents(flags);
        if (!shown || !shown->isVisible())
            return false;
        const QWindow* handle = shown->windowHandle();
        if (!handle || handle->isExposed() || deadline.hasExpired())
            break;
        // The window system answers from its own thread: give it the
        // processor rather than spinning against it.
        QThread::msleep(2);
    }
    shown->repaint();
    return true;
}

}  // namespace PassiveProgress
