#pragma once
// The passive window of "Rebuild All Indexes": a label naming the unit in
// work and a bar. Its driver writes them and redraws at once; the window
// has no timer and no button and never closes itself. Its driver keeps one
// open at a time and reaches it at every step.

#include "store/maintenance/MaintenanceLinks.h"
#include "ui/maintenance/PassiveProgressDriver.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class RebuildProgressWindow : public QWidget {
public:
    static inline const QString kTitle = QStringLiteral("Rebuilding Database...");
    static inline const QString kInitialText = QStringLiteral("Begin Rebuild...");

    // Made by its driver (RebuildProgressWindows), which shows it.
    RebuildProgressWindow();

    QLabel* StatusText() const;
    QProgressBar* ProgressBar1() const;
};

// The driver's side.
using RebuildProgressWindows = PassiveProgressDriver<RebuildProgressWindow, &RebuildProgressWindow::StatusText>;
