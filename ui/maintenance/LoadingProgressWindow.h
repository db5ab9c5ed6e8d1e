#pragma once
// The window of the start-up load of the unit catalogue: the application
// icon, a bar and a label. The load writes them and redraws at once; the
// window has no timer and never closes itself. One open at a time, reached
// through Instance() at every step.

#include "store/StoreLinks.h"
#include "ui/maintenance/PassiveProgressDriver.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;

class LoadingProgressWindow : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Vemo Loading...");

    static LoadingProgressWindow* Instance();
    static bool IsOpen();

    QLabel* StaticText1() const;
    QProgressBar* ProgressBar1() const;
    QWidget* Canvas1() const;

    // The application icon the canvas shows (its top-left 128 x 128 points
    // at half size); none: the canvas stays empty.
    static void SetIcon(const QImage& icon);

private:
    LoadingProgressWindow();
};

// The driver's side.
using LoadingProgressWindows = PassiveProgressDriver<LoadingProgressWindow, &LoadingProgressWindow::StaticText1>;
