#include "ui/maintenance/PassiveProgressDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace PassiveProgress {

void ShowExposed(QWidget* window)
{
    window->show();
    // No key or click reaches a window while the job runs (they wait for
    // the event loop), and no socket or timer handler runs in the middle of
    // it. The baton stays with the job throughout: events delivered here are
    // nested sends of the code that holds it, and nothing here blocks.
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    const QDeadlineTimer deadline(kExposeWaitMs);
    for (;;) {
        QCoreApplication::processEvents(flags);
        const QWindow* handle = window->windowHandle();
        if (!handle || handle->isExposed() || deadline.hasExpired())
            break;
        // The window system answers from its own thread; let it run.
        QThread::yieldCurrentThread();
    }
    window->repaint();
}

}  // namespace PassiveProgress
