#include "ui/common/WindowPlace.h"

#include "platform/Baton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ui {

namespace {

// Where KeepOnScreen last put a window's own area.
constexpr char kKeptAt[] = "vemoKeptOnScreenAt";
// Set on a window brought back onto the screen until it shows.
constexpr char kBroughtBack[] = "vemoBroughtBackOnScreen";
// Set on the window system's window of a window the program shows, until
// its first exposure, where the rule judges it once.
constexpr char kJudgeAtExposure[] = "vemoKeptOnScreenAtExposure";

// Until a window manager has framed one of the program's windows its frame
// is not known: room for a title bar and borders of the usual sizes.
constexpr QMargins kAssumedFrame(8, 32, 8, 8);

QMargins frameOf(const QWidget* window)
{
    const QRect own = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(own.left() - outer.left(), own.top() - outer.top(), outer.right() - own.right(),
                    outer.bottom() - own.bottom());
}

bool framed(const QWidget* window)
{
    return window->frameGeometry() != window->geometry();
}

// The frame the manager gives a window not yet framed: the frame of one
// of the program's windows it has framed already, as it frames them alike.
QMargins expectedFrame(const QWidget* window)
{
    if (framed(window))
        return frameOf(window);
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && PlacedOnScreen(other) && framed(other) &&
            !other->windowFlags().testFlag(Qt::FramelessWindowHint))
            return frameOf(other);
    return kAssumedFrame;
}

// The windows the rule is for: the program's own top-level windows, which
// the window manager frames. Not menus, tooltips or splash screens, which
// Qt places itself; not a window that bypasses the manager or lives inside
// another window, such as the status-area icon's, which the status area
// takes into a slot of its own: its place is then inside the slot, and a
// move onto the screen's area would carry it out of the slot.
bool keptOnScreen(const QWidget* widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return false;
    if (const QWindow* handle = widget->windowHandle(); handle && handle->parent())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

QScreen* screenFor(const QWidget* window, const QRect& frame)
{
    QScreen* best = nullptr;
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(frame);
        const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (size > most) {
            most = size;
            best = screen;
        }
    }
    if (best)
        return best;
    if (QScreen* own = window->screen())
        return own;
    return QGuiApplication::primaryScreen();
}

// Asks every few milliseconds, for a while, whether the place of a window
// exposed before it arrived has come, and judges the window then.
void judgeOncePlaced(QWidget* window, int triesLeft = 100)
{
    QTimer::singleShot(20, window, [window, triesLeft] {
        if (window->geometry().topLeft() == QPoint(0, 0) && triesLeft > 0) {
            judgeOncePlaced(window, triesLeft - 1);
            return;
        }
        if (window->isVisible() && !window->isMinimized())
            KeepOnScreen(window, frameOf(window));
    });
}

}  // namespace

QRect OntoArea(const QRect& frame, const QRect& area)
{
    const QSize size(std::min(frame.width(), area.width()), std::min(frame.height(), area.height()));
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(left, top), size);
}

void KeepOnScreen(QWidget* window, const QMargins& frame)
{
    const QRect own = window->geometry();
    const QRect outer = own.marginsAdded(frame);
    const QScreen* screen = screenFor(window, outer);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (area.contains(outer))
        return;
    const QRect fitted = OntoArea(outer, area);
    // Smaller only by what does not fit, and within the window's limits;
    // a window that cannot be made smaller keeps its top-left on the area.
    const QSize size = own.size()
                           .shrunkBy(QMargins(0, 0, outer.width() - fitted.width(), outer.height() - fitted.height()))
                           .expandedTo(window->minimumSize());
    const QRect onto = OntoArea(QRect(outer.topLeft(), size.grownBy(frame)), area);
    const QRect place(onto.topLeft() + QPoint(frame.left(), frame.top()), size);
    window->setProperty(kKeptAt, place.topLeft());
    window->setGeometry(place);
}

bool KeptOnScreen(const QWidget* window)
{
    const QVariant at = window->property(kKeptAt);
    return at.isValid() && at.toPoint() == WindowTopLeft(window);
}

void MarkBroughtBack(QWidget* window)
{
    window->setProperty(kBroughtBack, true);
}

ScreenKeeper::ScreenKeeper()
{
    qApp->installEventFilter(this);
}

ScreenKeeper::~ScreenKeeper()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // The program showing a window (a restore from minimised, which the
    // window system asks for, is the user's).
    if (event->type() == QEvent::Show && watched->isWidgetType() && !event->spontaneous()) {
        auto* window = static_cast<QWidget*>(watched);
        if (!keptOnScreen(window))
            return false;
        // A place of the program's own (a saved place, a default one):
        // onto the screen before the manager sees it. A window without one
        // is placed by the manager as it maps it.
        if (window->testAttribute(Qt::WA_Moved)) {
            if (window->property(kBroughtBack).toBool())
                cascade(window, expectedFrame(window));
            // Only the window's own area until the manager has framed it:
            // a frame guessed larger than the one it gets (another window's,
            // with a resize handle, or the assumed one) would move a window
            // whose frame lies against the screen's edge, as the manager
            // placed it, by the difference at every start. The frame it
            // gets is judged at its first exposure.
            KeepOnScreen(window, framed(window) ? frameOf(window) : QMargins());
        }
        if (QWindow* handle = window->windowHandle())
            handle->setProperty(kJudgeAtExposure, true);
        return false;
    }
    // Once, at the first exposure after the program showed it, where the
    // manager has put it, with the frame it gave it; moves and exposures
    // after that are the user's.
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
        auto* handle = static_cast<QWindow*>(watched);
        if (!handle->isExposed() || !handle->property(kJudgeAtExposure).toBool())
            return false;
        handle->setProperty(kJudgeAtExposure, QVariant());
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowHandle() != handle || !window->isVisible() || window->isMinimized() ||
                !keptOnScreen(window))
                continue;
            // A window the manager places can be exposed before Qt has
            // heard where it was put (a busy machine): its place is still
            // the origin Qt made it at, and its frame would seem to stick
            // out above and left of the screen. Judged when the place
            // arrives instead.
            if (!window->testAttribute(Qt::WA_Moved) && window->geometry().topLeft() == QPoint(0, 0) &&
                framed(window))
                judgeOncePlaced(window);
            else
                KeepOnScreen(window, frameOf(window));
        }
    }
    return false;
}

void ScreenKeeper::cascade(QWidget* window, const QMargins& frame)
{
    window->setProperty(kBroughtBack, QVariant());
    const QPointer<QWidget> last = mLastBroughtBack;
    mLastBroughtBack = window;
    if (!last || last == window || !last->isVisible() || last->isMinimized())
        return;
    const QScreen* screen = screenFor(last, last->frameGeometry());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int step = frame.top() > 0 ? frame.top() : kAssumedFrame.top();
    QPoint at = WindowTopLeft(last) + QPoint(step, step);
    const QRect outer = QRect(at, window->size()).marginsAdded(frame);
    if (outer.bottom() > area.bottom())
        at.setY(area.top() + frame.top());
    if (outer.right() > area.right())
        at.setX(area.left() + frame.left());
    window->setGeometry(QRect(at, window->size()));
}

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
