#pragma once
// The window of the start-up load of the unit catalogue: the application
// icon, a bar and a label. The load writes them and redraws at once; the
// window has no timer and never closes itself. Its driver keeps one open at
// a time, reaches it at every step and holds the icon.

#include "store/StoreLinks.h"
#include "ui/maintenance/PassiveProgressDriver.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;

class LoadingProgressWindow : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Vemo Loading...");

    // A window showing `icon` (its top-left 128 x 128 points at half size;
    // none: the canvas stays empty), made by its driver
    // (LoadingProgressWindows), which shows it.
    explicit LoadingProgressWindow(const QImage& icon = QImage());

    QLabel* StaticText1() const;
    QProgressBar* ProgressBar1() const;
    QWidget* Canvas1() const;
};

// The driver's side; each window it opens shows `icon`.
class LoadingProgressWindows
    : public PassiveProgressDriver<LoadingProgressWindow, &LoadingProgressWindow::StaticText1> {
public:
    explicit LoadingProgressWindows(QImage icon = QImage()) : mIcon(std::move(icon)) {}

protected:
    LoadingProgressWindow* make() override { return new LoadingProgressWindow(mIcon); }

private:
    QImage mIcon;
};
