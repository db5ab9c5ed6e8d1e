#pragma once
// Where a window's content goes on the screen and how large it is. The
// layouts give the content area: the controls' rectangle, below the
// window's menu bar. The window manager adds a frame and a title bar of its
// own sizes around the window, so a place is always set and read for the
// window's own area (QWidget::geometry), never for its frame (QWidget::pos),
// and what is read back is what was set. Main thread only.

#include <QPoint>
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

}  // namespace ui
