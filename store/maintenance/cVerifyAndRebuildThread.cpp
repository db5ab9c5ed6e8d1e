/*
 * Checks units and repairs the damage found, or rewrites their data unchecked when doVerify is
 * false. Run calls Event_Run and turns an escaping exception into a failed end. Event_Run waits
 * out a running reap, then hands workOn either the single unit or the catalogue's units in turn.
 * The window is let go before end clears the registration and reports the outcome.
 */
#include "store/maintenance/cVerifyAndRebuildThread.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/UnitRewriteLock.h"

cVerifyAndRebuildThread::cVerifyAndRebuildThread(MaintenanceThreads& threads)
    : cMaintenanceThread(kTitle, threads.progressWindows), mThreads(threads)
{}

void cVerifyAndRebuildThread::end(bool completed)
{
    if (mThreads.gVerifyAndRebuildThread.get() == this)
        mThreads.gVerifyAndRebuildThread.reset();
    // The registration is already cleared when finished runs, and m_ended is set before the call:
    // if finished throws, Run's handler calls end(false), which then does not report a second
    // time. One-unit runs report nothing.
    if (!m_ended && !justOneUnit && finished) {
        m_ended = true;
        finished(completed);
    }
    m_ended = true;
}

void cVerifyAndRebuildThread::Run()
{
    try {
        Event_Run();
    } catch (...) {
        m_waitingForReap = false;
        MaintenanceLinks::Log(QStringLiteral("ERROR unhandled exception in cVerifyAndRebuildThread"));
        if (myStatusWindow)
            myStatusWindow->displayMessage = QStringLiteral("error in verify and rebuild");
        letGoOfWindow();
        end(false);
    }
}

bool cVerifyAndRebuildThread::workOn(cDatabase& unit, UnitDataRewrite::UnitsPassedOver* passedOver)
{
    // The whole check and its repair, away from every other job on the unit.
    UnitRewriteLock lock(unit);
    if (!doVerify) {
        if (passedOver && passedOver->PassOver(unit))
            return false;
        unit.RebuildAllDataThreaded(*myStatusWindow);
        return true;
    }
    const int code = unit.ValidateThreaded(*myStatusWindow);
    // Asked only once a repair is needed, so a unit that cannot be written but has no damage still
    // counts as done.
    if (code != 0 && passedOver && passedOver->PassOver(unit))
        return false;
    // Code 2 needs only the index made anew, code 1 the whole data rewritten; with other codes the
    // unit is left as it is.
    if (code == 2) {
        // Appends write index nodes; they wait while the index is made anew.
        WriteSuspension suspended(unit);
        unit.ReOpenFiles();
        unit.RebuildIndex();
        unit.CloseFiles();
    } else if (code == 1) {
        unit.RebuildAllDataThreaded(*myStatusWindow);
    }
    return true;
}

void cVerifyAndRebuildThread::Event_Run()
{
    if (mThreads.gReapThread) {
        // Set before the first sleep: a reap starting meanwhile waits only for a verification that
        // is not itself waiting, so without this flag each would wait for the other.
        m_waitingForReap = true;
        myStatusWindow->displayMessage = QStringLiteral("Waiting for database reap to complete...");
        while (mThreads.gReapThread && sleepUnlessCancelled(mThreads.gWaitLookMs))
            YieldToNextThread();
        m_waitingForReap = false;
        if (myStatusWindow->doCancel) {
            letGoOfWindow();
            MaintenanceLinks::Log(QStringLiteral("user cancelled database verify and repair process"));
            end(false);
            return;
        }
    }
    // Handled before the registration check, which a run kept by a unit window would fail. An
    // exception from workOn is caught in Run, not here.
    if (justOneUnit) {
        workOn(*justOneUnit);
        myStatusWindow->displayMessage = QStringLiteral("Data Rebuild Complete");
        letGoOfWindow();
        end(true);
        return;
    }
    if (mThreads.gVerifyAndRebuildThread.get() != this) {
        myStatusWindow->displayMessage = QStringLiteral("only one scan can run at a time");
        letGoOfWindow();
        return;
    }
    const qint64 count = showUnitCount(mThreads.catalogue);
    // Leaves myStatusWindow null, so callers return at once.
    auto cancel = [this] {
        letGoOfWindow();
        MaintenanceLinks::Log(QStringLiteral("user cancelled database verify and repair process"));
        end(false);
    };
    // A unit that could not be checked or repaired keeps the run from
    // counting as complete: the start-up conversion then runs again at the
    // next start instead of leaving the fault in place for good.
    bool everyUnitDone = true;
    UnitDataRewrite::UnitsPassedOver passedOver;
    for (qint64 i = 1; i <= count; ++i) {
        if (const IndexSupport::UnitRef unit = mThreads.catalogue.GetDatabaseByIndex(i)) {
            if (myStatusWindow->doCancel)
                return cancel();
            // A std::exception costs only this unit; anything else thrown reaches Run and ends the
            // whole run.
            try {
                if (!workOn(*unit, &passedOver))
                    everyUnitDone = false;
            } catch (const std::exception& e) {
                MaintenanceLinks::Log(
                    QStringLiteral("there was an error verifying and rebuilding the data for unit \"") + unit->name +
                    QStringLiteral("\""));
                MaintenanceLinks::Log(QStringLiteral("    ") + QString::fromUtf8(e.what()));
                everyUnitDone = false;
            }
            // Catches a cancel made during the last unit's validation, which would otherwise let
            // the loop end and the run report itself complete.
            if (doVerify && myStatusWindow->doCancel)
                return cancel();
        }
        myStatusWindow->progressValue = i;
        LetMainThreadCatchUp(myStatusWindow.get());
    }
    passedOver.Tell(doVerify ? QStringLiteral("the verify and rebuild") : QStringLiteral("the data rebuild"),
                    doVerify ? QStringLiteral("the damage found in them is left as it is until they can be written")
                             : QStringLiteral("they are left as they are"));
    myStatusWindow->displayMessage = QStringLiteral("Database Verify and Rebuild complete");
    letGoOfWindow();
    end(everyUnitDone);
}
