#include "ui/common/WindowFront.h"

#include <QGuiApplication>
#include <QWidget>

namespace ui {

namespace {

// The platforms whose windows have no stacking order: Qt's offscreen and
// minimal ones draw each window into memory of its own.
bool platformStacksWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void BringToFront(QWidget* window)
{
    if (platformStacksWindows())
        window->raise();
    window->activateWindow();
}

}  // namespace ui
