#pragma once
// Reaps every unit of the catalogue on a worker thread, one unit after the
// other, each by its own retention, with a floating progress window. One
// runs at a time: MaintenanceThreads::gReapThread names it (a starter sets
// it before starting the thread, the thread clears it when it ends).

#include "platform/cThread.h"
#include "store/maintenance/BackgroundProgress.h"

#include <memory>

class cReapThread : public cThread {
public:
    static inline const QString kTitle = QStringLiteral("Reaping Old Database Records");

    // Main thread: opens the progress window.
    cReapThread();

    // Null once the run has let go of it.
    std::shared_ptr<BackgroundProgress> myStatusWindow;
    // The window of the run, kept for whoever started it (tests, the quit).
    std::shared_ptr<BackgroundProgress> progress() const { return m_progress; }

protected:
    void Run() override;

private:
    void Event_Run();
    void letGoOfWindow();
    std::shared_ptr<BackgroundProgress> m_progress;
};
