#pragma once
// The driver's side of a passive progress window (the start-up load's, the
// index rebuild's): the driver keeps its one open window, and every call
// reaches it through window(), so a window closed meanwhile is made again,
// and redraws the window at once, since its driver does not return to the
// event loop until it has finished.
//
// A redraw reaches the screen only once the window system has exposed the
// window, which it tells through the event loop; a window shown and then
// written to by a job that never returns there stayed black for the whole
// job. So a new window is let be exposed and painted (ShowExposed) before
// the job goes on.

#include "store/StoreLinks.h"
#include "ui/maintenance/ProgressBars.h"

#include <QLabel>
#include <QPointer>

class QWidget;

namespace PassiveProgress {

// Shows `window` and processes pending events, never user input, socket or
// timer events (window-system events, and calls already posted to the main
// thread), until it is exposed (or kExposeWaitMs have passed, for a window
// system that never exposes it), then paints it. False when the window was
// closed meanwhile.
bool ShowExposed(QWidget* window);

// Bound of the wait for the window system, long enough for a window manager
// on a loaded machine to map the window.
inline constexpr int kExposeWaitMs = 1000;

}  // namespace PassiveProgress

// `Window` has ProgressBar1() and deletes itself when closed; `label` is its
// label. A driver whose window is made with arguments makes it in make().
template <class Window, QLabel* (Window::*label)() const>
class PassiveProgressDriver : public StoreLinks::LoadingProgress {
public:
    // The open window, or a new one, which opens at once.
    Window* window()
    {
        // A window closed by the user or the driver is deleted later; it is
        // not open any more.
        if (!isOpen()) {
            mOpen = make();
            // Closed while it was being shown (by a call posted to the main
            // thread): the job still writes to a window, shown at once.
            if (!PassiveProgress::ShowExposed(mOpen)) {
                mOpen = make();
                mOpen->show();
            }
        }
        return mOpen;
    }
    // Whether this driver's window is open.
    bool isOpen() const { return mOpen && mOpen->isVisible(); }

    void show() override { window()->show(); }
    // Closing a window that is not open makes none (the first start's load
    // closes the window it never needed).
    void close() override
    {
        if (isOpen())
            mOpen->close();
    }
    void setMaximum(qint64 maximum) override { ProgressBars::SetMaximum(window()->ProgressBar1(), maximum); }
    void setValue(qint64 value) override
    {
        Window* w = window();
        ProgressBars::SetValue(w->ProgressBar1(), value);
        w->repaint();
    }
    void setLabel(const QString& text) override
    {
        Window* w = window();
        (w->*label)()->setText(text);
        w->repaint();
    }

protected:
    // A new window, not yet shown.
    virtual Window* make() { return new Window(); }

private:
    QPointer<Window> mOpen;
};
