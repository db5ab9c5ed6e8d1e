#pragma once
// What a maintenance job on a worker thread reports to its floating progress
// window, and the one thing the window tells the job (Cancel). The job
// writes these plain properties between its yields; the window, on the main
// thread, copies them into its controls on its own 100 ms timer. Neither
// side calls the other: the baton keeps each write whole.
//
// One object serves one run of one job. The job makes it (through
// MaintenanceLinks::OpenProgressWindow, which gives it a window when the
// program has windows), sets `done` as its last write on every way out, and
// lets go of it; the window keeps its own reference until it closes.

#include <QString>
#include <QtGlobal>
#include <functional>

struct BackgroundProgress {
    static inline const QString kInitialMessage = QStringLiteral("Process startup...");
    static inline const QString kInitialTitle = QStringLiteral("Background Processing");

    QString title = kInitialTitle;
    QString displayMessage = kInitialMessage;
    bool showProgress = false;
    qint64 progressMax = 0;
    qint64 progressValue = 0;
    // Written by the window's Cancel button only; never set back.
    bool doCancel = false;
    // The job's last write; never set back.
    bool done = false;

    // Set by the window while it is open: shows it and brings it to the
    // front. Main thread only.
    std::function<void()> bringToFront;
};
