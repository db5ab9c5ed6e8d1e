#pragma once
// The driver's side of a passive progress window (the start-up load's, the
// index rebuild's): every call reaches the window through its accessor, so
// a window closed meanwhile is made again, and redraws the window at once,
// since its driver does not return to the event loop until it has finished.

#include "store/StoreLinks.h"
#include "ui/maintenance/ProgressBars.h"

#include <QLabel>

// `Window` has a static Instance() and ProgressBar1(); `label` is its label.
// A driver whose window is made with arguments reaches it through window().
template <class Window, QLabel* (Window::*label)() const>
class PassiveProgressDriver : public StoreLinks::LoadingProgress {
public:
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
    // The open window, or a new one.
    virtual Window* window() { return Window::Instance(); }
};
