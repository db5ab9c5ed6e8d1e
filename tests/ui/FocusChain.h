#pragma once
// The keyboard focus of a window as the user meets it: the controls that
// the Tab key reaches, named as the window names them. A control's inner
// parts (the tab bar of a tab panel, the text field of a date field) count
// as the control itself.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// The control that `widget` is part of: the outermost ancestor (below the
// top-level window) that hands its focus to `widget` or to a widget that
// holds it (a tab panel to its tab bar), or to which `widget` hands its
// own (a date field's text field), else the widget itself.
inline QWidget* focusControl(QWidget* widget)
{
    QWidget* control = widget;
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* proxy = w->focusProxy();
        if ((proxy && (proxy == widget || proxy->isAncestorOf(widget))) || widget->focusProxy() == w)
            control = w;
    }
    return control;
}

inline QString focusName(QWidget* widget)
{
    return widget ? focusControl(widget)->objectName() : QStringLiteral("(none)");
}

// The focus chain from `from` on, as far as `count` controls that Tab can
// reach (hidden and disabled ones included: the chain is the order), once
// round at most.
inline QStringList focusChainFrom(QWidget* from, int count)
{
    QStringList names;
    QWidget* w = from;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && focusControl(w) == w)
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != from && names.size() < count);
    return names;
}

// Gives `from` the focus, presses Tab `count` times in its window as the
// keyboard does, and names the control that has the focus after each press.
inline QStringList tabPresses(QWidget* from, int count)
{
    from->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(from->window()->windowHandle(), Qt::Key_Tab);
        names << focusName(QApplication::focusWidget());
    }
    return names;
}

}  // namespace testsupport
