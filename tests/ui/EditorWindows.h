#pragma once
// Deletes every graph editor, gauge editor and graph window still open, for
// the tear-down of tests that open them. Deleting a window deletes its
// menus, which are top-level widgets too: the windows are picked first.

#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindow.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace testsupport {

inline void deleteEditorWindows()
{
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<GraphSetupWindow*>(w) || dynamic_cast<GaugeSetupWindow*>(w) || dynamic_cast<GraphWindow*>(w))
            windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    QApplication::processEvents();
}

}  // namespace testsupport
