#pragma once
// Validates units and repairs what validation finds, or rebuilds units' data
// outright, on a worker thread with a floating progress window: every unit of
// the catalogue (registered in the MaintenanceThreads object's
// gVerifyAndRebuildThread while it runs) or the one unit of a unit window
// (kept by that window).

#include "store/maintenance/cMaintenanceThread.h"

#include <functional>
#include <memory>

class MaintenanceThreads;
class cDatabase;
namespace UnitDataRewrite {
class UnitsPassedOver;
}

class cVerifyAndRebuildThread : public cMaintenanceThread {
public:
    static inline const QString kTitle = QStringLiteral("Validating and Repairing the Database");

    // Main thread: opens the progress window. `threads` outlives the run.
    explicit cVerifyAndRebuildThread(MaintenanceThreads& threads);

    bool doVerify = true;
    std::shared_ptr<cDatabase> justOneUnit;
    // Called once when an all-units run ends: true when it went through every
    // unit and checked and repaired each without an error. Runs on this
    // thread.
    std::function<void(bool completed)> finished;
    // Waiting for a reap to end. A reap does not wait for a verification
    // that is itself waiting, so the two never wait on each other.
    bool waitingForReap() const { return m_waitingForReap; }

protected:
    void Run() override;

private:
    void Event_Run();
    // Validates (or rebuilds) one unit and repairs what was found. False
    // when `passedOver` (when given) took a unit whose files cannot be
    // written instead of its rewrite.
    bool workOn(cDatabase& unit, UnitDataRewrite::UnitsPassedOver* passedOver = nullptr);
    void end(bool completed);
    MaintenanceThreads& mThreads;
    bool m_waitingForReap = false;
    bool m_ended = false;
};
