#pragma once
// The small floating window through which a maintenance job on a worker
// thread reports (store/maintenance/BackgroundProgress.h): every 100 ms it
// copies the job's properties into its controls; Cancel asks the job to
// stop; once the job is done it tidies itself and closes 5 seconds later.
// The user cannot close it; the program's quit does, and cancels the job.

#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/MaintenanceLinks.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class BackgroundProgressWindow : public QWidget {
public:
    static constexpr int kTickMs = 100;
    static constexpr int kFinishMs = 5000;

    // Opens at once, in its initial state; deletes itself when it closes.
    explicit BackgroundProgressWindow(std::shared_ptr<BackgroundProgress> job);

    QLabel* StatusText() const;
    QProgressBar* progress() const;
    QPushButton* CancelButton() const;
    QWidget* ProgressWheel1() const;
    QTimer& updateTimer() { return m_updateTimer; }

    void CancelButton_Action();
    void updateTimer_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<BackgroundProgress> m_job;
    QTimer m_updateTimer;
    bool m_closing = false;
    // The application received its quit, which closes every window.
    bool m_programQuits = false;
};

// Opens a BackgroundProgressWindow for every new job.
class BackgroundProgressWindows : public MaintenanceLinks::ProgressWindows {
public:
    void open(const std::shared_ptr<BackgroundProgress>& progress) override;
};
