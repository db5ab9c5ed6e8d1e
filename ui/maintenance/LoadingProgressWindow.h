#pragma once
// The window of the start-up load of the unit catalogue: the application
// icon, a bar and a label. The load writes them and redraws at once; the
// window has no timer and never closes itself. One open at a time, reached
// through Instance() at every step; its driver holds the icon.

#include "store/StoreLinks.h"
#include "ui/maintenance/PassiveProgressDriver.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;

class LoadingProgressWindow : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Vemo Loading...");

    // The open window, or a new one showing `icon` (its top-left 128 x 128
    // points at half size; none: the canvas stays empty).
    static LoadingProgressWindow* Instance(const QImage& icon = QImage());
    static bool IsOpen();

    QLabel* StaticText1() const;
    QProgressBar* ProgressBar1() const;
    QWidget* Canvas1() const;

private:
    explicit LoadingProgressWindow(const QImage& icon);
};

// The driver's side; each window it opens shows `icon`.
class LoadingProgressWindows
    : public PassiveProgressDriver<LoadingProgressWindow, &LoadingProgressWindow::StaticText1> {
public:
    explicit LoadingProgressWindows(QImage icon = QImage()) : mIcon(std::move(icon)) {}

protected:
    LoadingProgressWindow* window() override { return LoadingProgressWindow::Instance(mIcon); }

private:
    QImage mIcon;
};
