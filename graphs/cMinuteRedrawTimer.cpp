/*
 * Each tick looks after the redraw threads first and then, only when the clock minute has changed,
 * computes the meta units and queues graphs. Queued graphs wait in the shared redraw set until a
 * redraw thread takes them.
 */
#include "graphs/cMinuteRedrawTimer.h"

#include "core/Log.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cRedrawThread.h"
#include "platform/Baton.h"
#include "platform/Services.h"
#include "store/metadata.h"

using namespace GraphSettingsKeys;

void cMinuteRedrawTimer::Constructor()
{
    // The callback captures this, so the object must stay at its address while the timer runs.
    mTimer.Start(kPeriodMs, MainTimer::Mode::Periodic, [this] { Event_Action(); });
}

void cMinuteRedrawTimer::Event_Action()
{
    for (size_t index = 0; index < 3; ++index) {
        if (index < mGraphs.gRedrawThreads.size()) {
            const std::shared_ptr<cRedrawThread> thread = mGraphs.gRedrawThreads[index];
            // A thread asked to quit has ended on purpose: running it again
            // would only have it quit once more.
            if (thread && !thread->doQuit && thread->State() == cThread::ThreadState::NotRunning) {
                Globals::WriteLog(QStringLiteral("restarting failed redraw thread at index ") + QString::number(index),
                                  Globals::kOrdinary);
                thread->Start();
            }
        }
        YieldToNextThread();
    }
    mGraphs.DropEndedThreads();

    const DateValue tick = mClock.Now();
    const qint64 minute = tick.Minute();
    // Tested for difference, not for growth, so the step from 59 to 0 counts as a new minute.
    if (minute == lastMinuteValue)
        return;
    // Comes before the queueing below, so the graphs are entered after the meta units were told to
    // compute.
    if (mMetaUnits)
        mMetaUnits->calculateAllOnMinute();
    lastMinuteValue = minute;

    const qint64 count = mGraphs.GetGraphCount();
    for (qint64 position = 1; position <= count; ++position) {
        const GraphRef graph = mGraphs.GetGraphByIndex(position);
        // The null test matters because the count was taken before the loop, which yields between
        // graphs.
        if (graph && graph->graphType.compare(kGaugeKind, Qt::CaseInsensitive) != 0 && graph->isBeingDisplayed()) {
            const QString reportType = graph->GetReportType();
            const bool rolling =
                reportType.compare(kLastHour, Qt::CaseInsensitive) == 0 ||
                (reportType.compare(kDefaultReportType, Qt::CaseInsensitive) == 0 && !graph->GetReportDate());
            if (rolling)
                mGraphs.workSets.EnterRedraw(graph);
        }
        YieldToNextThread();
    }
}
