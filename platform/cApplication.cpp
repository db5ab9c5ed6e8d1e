#include "platform/cApplication.h"

#include "platform/Baton.h"
#include "platform/DisplayConnection.h"
#include "platform/MainThread.h"
#include "platform/QuitSignals.h"
#include "platform/cThread.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

}  // namespace

bool cApplication::sQuitting = false;
bool cApplication::sDisplayGone = false;

cApplication::cApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // A recorder: it goes on with no window open. Only Quit ends it.
    setQuitOnLastWindowClosed(false);
    // The desktop session's save requests (commitDataRequest) are left
    // alone: Qt sends one for every save, a checkpoint as well as a logout,
    // and does not say which it is. The logout itself ends with the session
    // manager's "die", which Qt delivers as its quit event (event() below).
    Baton::Acquire();
    mFrames.push_back(LoopLevel());
    InstallMainThreadCalls(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnAboutToBlock(); },
            Qt::DirectConnection);
    }
}

// The main thread keeps the baton from here to the end of the process: a
// worker still running must not wake up among objects being torn down.
cApplication::~cApplication()
{
    Baton::Acquire();
    RemoveMainThreadCalls();
}

int cApplication::exec()
{
    sQuitting = false;
    if (mOpenHandler) {
        auto handler = std::move(mOpenHandler);
        mOpenHandler = nullptr;
        try {
            handler();
        } catch (...) {
            cThread::ReportCurrentException();
        }
        Baton::Acquire();
        // A quit asked while start-up ran: there is no loop to end yet.
        if (sQuitting)
            return 0;
    }
    const std::vector<int> outside = std::move(mFrames);
    mFrames.clear();
    Baton::Release();
    const int result = QApplication::exec();
    Baton::Acquire();
    mFrames = outside;
    return result;
}

void cApplication::SetOpenHandler(std::function<void()> handler)
{
    mOpenHandler = std::move(handler);
}

void cApplication::Quit()
{
    if (sQuitting)
        return;
    sQuitting = true;
    // Qt's own quit closes the windows too, but a window that refuses its
    // close (a progress window, a sheet) cancels it; a quit asked before the
    // loop runs would be dropped.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(windows.begin(), windows.end()))
        if (window && window->isVisible())
            window->close();
    QCoreApplication::exit(0);
}

bool cApplication::Quitting()
{
    return sQuitting;
}

bool cApplication::QuitAsked()
{
    return sQuitting || QuitSignals::Arrived() || DisplayConnection::Broken();
}

void cApplication::ProcessEvents()
{
    if (sDisplayGone)
        QCoreApplication::sendPostedEvents();
    else
        QCoreApplication::processEvents();
}

cApplication::DisplayGone::DisplayGone() : mHeldBefore(Baton::IsHeld())
{
    sDisplayGone = true;
    Baton::Acquire();
    if (auto* app = dynamic_cast<cApplication*>(QCoreApplication::instance())) {
        app->mFrames.push_back(LoopLevel());
        mFramed = true;
    }
}

// Reached only where the end returns (the program's ends the process
// before): the state before it comes back.
cApplication::DisplayGone::~DisplayGone()
{
    if (mFramed)
        if (auto* app = dynamic_cast<cApplication*>(QCoreApplication::instance()))
            app->mFrames.pop_back();
    if (!mHeldBefore)
        Baton::Release();
    sDisplayGone = false;
}

bool cApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Quit) {
        Quit();
        event->accept();
        return true;
    }
    return QApplication::event(event);
}

// Lends the baton while the main thread waits for events. Whoever needs it
// back takes it in notify() when the next event arrives.
void cApplication::OnAboutToBlock()
{
    if (QThread::currentThread() == thread())
        Baton::Release();
}

bool cApplication::notify(QObject* receiver, QEvent* event)
{
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);

    Baton::Acquire();
    const int level = LoopLevel();
    // A delivery is the loop's own when no enclosing frame runs at its loop
    // level; otherwise it is a synchronous send from code that already holds
    // the baton, and it must neither give the baton away nor offer it.
    const bool loopsOwn = mFrames.empty() || mFrames.back() < level;
    mFrames.push_back(level);

    bool result = false;
    try {
        result = QApplication::notify(receiver, event);
    } catch (...) {
        // Qt cannot unwind through its event loop; the exception ends here.
        cThread::ReportCurrentException();
    }

    Baton::Acquire();
    mFrames.pop_back();
    if (loopsOwn) {
        if (mFrames.empty())
            Baton::Release();
        else
            YieldToNextThread();
    }
    return result;
}
