#pragma once
// What the maintenance threads share: the floating progress window made
// with the thread on the main thread, and the rule that a run tells it
// `done` and lets go of it on every way out.

#include "platform/cThread.h"
#include "store/maintenance/BackgroundProgress.h"

#include <memory>

namespace MaintenanceLinks {
class ProgressWindows;
}

class IndexSupport;

class cMaintenanceThread : public cThread {
public:
    // Lets the main thread deliver everything posted to it so far (the
    // job's log lines and timers, its window's ticks, the user's clicks)
    // before the job goes on: the calling worker sleeps, the baton handed
    // on, until a call posted behind them has run. While a worker holds the
    // baton the main thread gets one delivery per hand-on, so a job that
    // posts more than that leaves it ever further behind. Ends early when
    // `job` is cancelled or the program quits (its calls may then never
    // run); does nothing on a thread that is not a worker. Called where the
    // job yields anyway, so it adds no point at which others run.
    static void LetMainThreadCatchUp(const BackgroundProgress* job);

    // Null once the run has let go of it.
    std::shared_ptr<BackgroundProgress> myStatusWindow;
    // The run's window, kept for whoever started it (the quit, tests).
    std::shared_ptr<BackgroundProgress> progress() const { return m_progress; }

protected:
    // Main thread: opens the progress window under `title` through
    // `windows` (null: the run shows none).
    cMaintenanceThread(const QString& title, MaintenanceLinks::ProgressWindows* windows);
    // Sets `done` and lets go of the window; nothing when already let go.
    void letGoOfWindow();
    // The catalogue's unit count, read once, as the bar's maximum.
    qint64 showUnitCount(IndexSupport& catalogue);
    // Sleeps `ms`, looking every kCancelLookMs whether the job was cancelled
    // (a quit waits for it); false when it was.
    bool sleepUnlessCancelled(int ms);
    static constexpr int kCancelLookMs = 100;

private:
    std::shared_ptr<BackgroundProgress> m_progress;
};
