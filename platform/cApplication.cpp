#include "platform/cApplication.h"

#include "platform/Baton.h"
#include "platform/DisplayConnection.h"
#include "platform/MainThread.h"
#include "platform/QuitSignals.h"
#include "platform/cThread.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <optional>
#include <utility>

#include <xcb/xcb.h>

namespace {

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// The user's input, as Qt delivers it to windows, widgets and actions: what
// a long job keeps out unless its gate takes it.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The program's window whose native window is `id`, or null.
QWindow* windowOf(xcb_window_t id)
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return window;
    return nullptr;
}

// The window that a press of a mouse button went to, as the X server
// reports it: Qt takes the mouse through the X Input extension (version 2)
// where the server has it, and through the core protocol's events
// elsewhere. A wheel's turn (buttons 4 to 7) is no press.
std::optional<xcb_window_t> pressedWindow(const xcb_generic_event_t* event)
{
    const auto aButton = [](uint32_t button) { return button >= 1 && button <= 3; };
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (!aButton(press->detail))
            return std::nullopt;
        return press->event;
    }
    if (type != XCB_GE_GENERIC)
        return std::nullopt;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    constexpr uint16_t kDeviceButtonPress = 4;
    // The protocol's layout of the device event, 32 bytes and `length` words
    // more (libxcb puts its full sequence number after the first 32): the
    // button at byte 16, the event window at 24.
    if (generic->event_type != kDeviceButtonPress || generic->length < 4 ||
        int(generic->extension) != DisplayConnection::InputExtensionOpcode())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(event);
    uint32_t button = 0, window = 0;
    std::memcpy(&button, bytes + 16, sizeof button);
    std::memcpy(&window, bytes + 24, sizeof window);
    if (!aButton(button))
        return std::nullopt;
    return window;
}

// A handler that a long job asks, installed by one owner at a time; an
// empty one removes only the one its owner installed.
template <class Handler>
struct OwnedHandler {
    const void* owner = nullptr;
    Handler handler;

    void set(const void* by, Handler given)
    {
        if (given) {
            owner = by;
            handler = std::move(given);
        } else if (owner == by) {
            *this = OwnedHandler();
        }
    }
};

OwnedHandler<cApplication::JobPress>& jobPress()
{
    static OwnedHandler<cApplication::JobPress> press;
    return press;
}

// While a long job serves the window system, what the user does in a
// window that the job's modal window blocks would never reach the job's
// input gate: Qt drops the keys of a blocked window (and gives the focus
// back to the modal one), so a key pressed there goes to the modal window
// instead, where Ctrl+Q in the unit list behind "Rebuild All Indexes" is
// taken. Qt drops a blocked window's mouse presses too: one is offered to
// the press handler (SetLongJobPress), which may take it (the status-area
// icon opens its menu). Only the X11 platform's events are touched; the
// structs' layouts are the protocol's, so nothing of libxcb is called but
// the one look-up of the input extension's opcode.
class JobInputFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const QWindow* modal = QGuiApplication::modalWindow();
            if (!modal)
                return false;
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // A popup (a menu) is never blocked: its keys stay its own.
            if (const QWindow* window = windowOf(key->event))
                if (window != modal && window->type() != Qt::Popup && !modal->isAncestorOf(window))
                    key->event = xcb_window_t(modal->winId());
            return false;
        }
        if (type != XCB_BUTTON_PRESS && type != XCB_GE_GENERIC)
            return false;
        const std::optional<xcb_window_t> pressed = pressedWindow(event);
        QWindow* window = pressed ? windowOf(*pressed) : nullptr;
        if (!window || window->type() == Qt::Popup)
            return false;
        // A copy: the handler may replace itself.
        const cApplication::JobPress handler = jobPress().handler;
        return handler && handler(window);
    }
};

// While a long job serves the window system's events: the user's input
// goes through the job's gate (notify()), a modal window's keys to it.
// `serving` is the application's flag of it.
class JobServing {
public:
    explicit JobServing(bool& serving) : mServing(serving)
    {
        QCoreApplication::instance()->installNativeEventFilter(&mKeys);
        mServing = true;
    }
    ~JobServing()
    {
        mServing = false;
        QCoreApplication::instance()->removeNativeEventFilter(&mKeys);
    }
    JobServing(const JobServing&) = delete;
    JobServing& operator=(const JobServing&) = delete;

private:
    bool& mServing;
    JobInputFilter mKeys;
};

OwnedHandler<cApplication::JobInput>& jobInputGate()
{
    static OwnedHandler<cApplication::JobInput> gate;
    return gate;
}

}  // namespace

bool cApplication::sQuitting = false;
bool cApplication::sDisplayGone = false;
bool cApplication::sServingJob = false;
bool cApplication::sQuitAfterJob = false;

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
    sQuitAfterJob = false;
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
    if (sServingJob) {
        // A quit signal's pipe or Qt's own quit, served while a long job
        // waits for its disk work: closing the windows now would delete
        // them under the job. A timer, which the job's serving leaves
        // waiting, runs the quit once the loop is back.
        QuitAfterTheJob();
        QTimer::singleShot(1, QCoreApplication::instance(), [] { Quit(); });
        return;
    }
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
    return sQuitting || sQuitAfterJob || QuitSignals::Arrived() || DisplayConnection::Broken();
}

void cApplication::QuitAfterTheJob()
{
    sQuitAfterJob = true;
}

bool cApplication::LongJob::QuitAskedBetweenUnits() const
{
    return quitAskedBetweenUnits();
}

bool cApplication::quitAskedBetweenUnits()
{
    static QElapsedTimer lastServed;
    if (!QuitAsked() && !sServingJob && !sDisplayGone && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread() &&
        (!lastServed.isValid() || lastServed.hasExpired(kJobServeMs))) {
        lastServed.start();
        // The baton stays with the job: what is delivered here is a nested
        // send of the code that holds it (notify() neither lets it go nor
        // offers it).
        const JobServing serving(sServingJob);
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    }
    return QuitAsked();
}

void cApplication::ServeUntil(const std::function<bool()>& finished)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool onMainThread = app && QThread::currentThread() == app->thread();
    if (!onMainThread || sServingJob) {
        // Nothing to serve here (or a serving already runs further out):
        // the other thread works on.
        while (!finished()) {
            BatonRelease released;
            QThread::msleep(1);
        }
        return;
    }
    // Each turn ends holding the baton; so does the serving, once it is over.
    const auto held = qScopeGuard([] { Baton::Acquire(); });
    const JobServing serving(sServingJob);
    while (!finished()) {
        if (sDisplayGone || DisplayConnection::Broken()) {
            // Qt's platform ends the process at its next look at a broken
            // connection: only what was posted is delivered, and the work
            // is waited for in short sleeps.
            QCoreApplication::sendPostedEvents();
            BatonRelease released;
            QThread::msleep(5);
            continue;
        }
        // Waits for the next event with the baton let go (aboutToBlock);
        // what is delivered takes it back.
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::WaitForMoreEvents);
        Baton::Acquire();
    }
}

cApplication::LongJob::~LongJob()
{
    QCoreApplication* app = QCoreApplication::instance();
    // A job nested in another's serving leaves the input to the outer one;
    // after a quit it is moot.
    if (!app || QThread::currentThread() != app->thread() || sServingJob || sDisplayGone || QuitAsked())
        return;
    const JobServing serving(sServingJob);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

void cApplication::WakeServing()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

void cApplication::SetLongJobInput(const void* owner, JobInput input)
{
    jobInputGate().set(owner, std::move(input));
}

void cApplication::SetLongJobPress(const void* owner, JobPress press)
{
    jobPress().set(owner, std::move(press));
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

    if (sServingJob && isUserInput(event->type())) {
        // A copy: the gate may run the quit, which may replace the gate.
        const JobInput input = jobInputGate().handler;
        if (!input || !input(receiver, event))
            return true;
    }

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
