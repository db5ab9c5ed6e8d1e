#pragma once
// The driver's side of a passive progress window (the start-up load's, the
// index rebuild's): the driver keeps its one open window, and every call
// reaches it through window(), so a window closed meanwhile is made again,
// and redraws the window at once, since its driver does not return to the
// event loop until it has finished.

#include "store/StoreLinks.h"
#include "ui/maintenance/ProgressBars.h"

#include <QLabel>
#include <QPointer>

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
            mOpen->show();
        }
        return mOpen;
    }
    // Whether this driver's window is open.
    bool isOpen() const { return mOpen && mOpen->isVisible(); }

    void show() override { window()->show(); }
    void close() override { window()->close(); }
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
