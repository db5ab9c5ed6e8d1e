#pragma once
// Where a window's content goes on the screen and how large it is. The
// layouts give the content area: the controls' rectangle, below the
// window's menu bar. The window manager adds a frame and a title bar of its
// own sizes around the window, so a place is always set and read for the
// window's own area (QWidget::geometry), never for its frame (QWidget::pos),
// and what is read back is what was set. Main thread only.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QMainWindow;
class QWidget;

namespace ui {

// Sizes a main window so that its central widget, below the menu bar,
// gets `content`.
void ResizeContent(QMainWindow* window, const QSize& content);

// Moves `window` so that `content`, the window or one of its widgets, has
// its top-left at `globalTopLeft`, whatever the sizes of the frame and the
// bars around it.
void PlaceContent(QWidget* window, const QWidget* content, const QPoint& globalTopLeft);

// The top-left of the window's own area, inside its frame, in screen
// coordinates: the place PlaceContent(window, window, ...) sets.
QPoint WindowTopLeft(const QWidget* window);

// Whether the window manager has placed and mapped the window: until then a
// window shown a moment ago is not where it will be (a manager places a
// window that gave no place of its own when it maps it), and a move is the
// manager's, not the user's.
bool PlacedOnScreen(const QWidget* window);

// Lets events run until `window`, shown a moment ago, is placed on screen,
// for at most `timeoutMs`; at once when it is hidden, minimised or placed
// already. False when the window was not placed in time or is gone. The
// caller holds the baton again afterwards.
bool WaitUntilPlaced(QWidget* window, int timeoutMs);

// Every window opens wholly on the screen it opens on, wherever its place
// came from (its default place, a saved one, the window manager's own
// placing or cascade): a window whose frame would stick out of the
// screen's available area is moved back onto it, and made smaller only
// where it is larger than that area and may be.

// `frame` moved into `area`, after it is cut to `area`'s size where it is
// larger; a frame wider or taller than the area (it cannot be made
// smaller) keeps its top-left edge on the area, where its title bar is.
QRect OntoArea(const QRect& frame, const QRect& area);

// Moves `window` (a top-level window, shown or about to be) onto the
// available area of the screen that holds most of it (the screen it is
// on, or the main screen, when none does), with `frame` around its own
// area; it is made smaller only within its size limits.
void KeepOnScreen(QWidget* window, const QMargins& frame);

// Whether the window's own area is where KeepOnScreen last put it: a move
// there was the program's, not the user's.
bool KeptOnScreen(const QWidget* window);

// Marks `window`, which the program has just given a place of its own
// because the place it had lies on no screen (a saved place kept for a
// larger screen), as brought back: where several are brought back to the
// same place, each would hide the one shown before it.
void MarkBroughtBack(QWidget* window);

// Holds the rule for every window of the program while it lives: a window
// that the program gives a place has its own area kept on screen as it
// shows, before the window manager sees it (its frame is not known yet);
// every window is looked at again, with its frame, once the manager has
// placed and mapped it. A window brought back (MarkBroughtBack)
// shows down and right of the one brought back last, while that one is
// still shown, by a title bar's height, wrapping to the area's top or left
// edge where it would stick out: each one shown later lies above the ones
// before it, whose title bars stay in sight. Made once, after the
// application object; main thread only.
class ScreenKeeper : public QObject {
public:
    ScreenKeeper();
    ~ScreenKeeper() override;
    ScreenKeeper(const ScreenKeeper&) = delete;
    ScreenKeeper& operator=(const ScreenKeeper&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts `window`, brought back and showing now with `frame` around it,
    // in the cascade of the windows brought back.
    void cascade(QWidget* window, const QMargins& frame);

    QPointer<QWidget> mLastBroughtBack;
};

}  // namespace ui
