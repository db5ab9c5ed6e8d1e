#pragma once
// The passive window of "Rebuild All Indexes": a label naming the unit in
// work and a bar. Its driver writes them and redraws at once; the window
// has no timer and no button and never closes itself. One open at a time,
// reached through Instance() at every step.

#include "store/maintenance/MaintenanceLinks.h"
#include "ui/maintenance/PassiveProgressDriver.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class RebuildProgressWindow : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Rebuilding Database...");
    static inline const QString kInitialText = QStringLiteral("Begin Rebuild...");

    // The open window, or a new one, which opens at once.
    static RebuildProgressWindow* Instance();
    // Whether one is open.
    static bool IsOpen();

    QLabel* StatusText() const;
    QProgressBar* ProgressBar1() const;

private:
    RebuildProgressWindow();
};

// The driver's side.
using RebuildProgressWindows = PassiveProgressDriver<RebuildProgressWindow, &RebuildProgressWindow::StatusText>;
