#pragma once
// Bringing a window to the front. Main thread only.

class QWidget;

namespace ui {

// Raises `window` above the program's other windows and gives it the
// keyboard. A platform without a stack of windows on a screen (offscreen,
// minimal) cannot raise one and writes a warning to standard error at every
// try, so there the window is only activated.
void BringToFront(QWidget* window);

}  // namespace ui
