#include "graphs/cRedrawThread.h"

#include "core/Log.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphPictureData.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/NewDatapointsWaiting.h"
#include "graphs/series/cSavedQuery.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/ImageEncoding.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"
#include "platform/cSemaphore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kItemsInARow = QStringLiteral(" has completed 10 graphs in a row, autoreleasing and sleeping.");

}  // namespace

cRedrawThread::~cRedrawThread()
{
    // A run still going reads this object's members: it is asked to end,
    // woken from its idle sleep, and waited for before they go.
    if (State() != ThreadState::NotRunning) {
        doQuit = true;
        Resume();
    }
    WaitUntilEnded();
}

SemaphorePermit cRedrawThread::lockWithTimeout(cSemaphore* semaphore, const QString& timeoutLine)
{
    if (!semaphore)
        return {};
    const qint64 start = Clocks::Milliseconds();
    SemaphorePermit permit = SemaphorePermit::TryTake(semaphore);
    while (!permit) {
        if (Clocks::Milliseconds() - start > kLockTimeoutMs) {
            Globals::WriteLog(timeoutLine, Globals::kOrdinary);
            return {};
        }
        Sleep(kLockPollMs);
        YieldToNextThread();
        permit = SemaphorePermit::TryTake(semaphore);
    }
    return permit;
}

void cRedrawThread::mergeLiveValues(double cycleStartMs)
{
    cSemaphore* lock = mGraphs.addNewDatapointsSemaphore.get();
    if (!lock)
        return;
    SemaphorePermit permit = SemaphorePermit::TryTake(lock);
    while (!permit) {
        if (double(Clocks::Milliseconds()) - cycleStartMs > kLockTimeoutMs) {
            Globals::WriteLog(
                QStringLiteral("cRedrawThread unable to signal addNewDatapoints Semaphore. skipping step"),
                Globals::kOrdinary);
            return;
        }
        Sleep(kLockPollMs);
        YieldToNextThread();
        permit = SemaphorePermit::TryTake(lock);
    }
    // A series whose data lock a drawing holds enters the set again to wait
    // for the next cycle; its merge tries the lock once and does not wait,
    // so a drawing that holds every series of its graph costs this pass
    // almost nothing. Taking such a series straight back in this pass would
    // keep this thread (and the merge lock, which the other threads wait
    // for) on it for as long as the drawing holds its lock, and nothing
    // would be drawn meanwhile. So each series is merged at most once per
    // pass; one that is back in the set is put aside for the next.
    std::vector<std::shared_ptr<cSavedQuery>> merged;
    std::vector<std::shared_ptr<cSavedQuery>> nextCycle;
    try {
        while (!Globals::NewDatapointsWaiting.isEmpty()) {
            std::shared_ptr<cSavedQuery> series = Globals::NewDatapointsWaiting.takeFirst();
            if (!series)
                continue;
            if (std::find(merged.begin(), merged.end(), series) != merged.end()) {
                nextCycle.push_back(std::move(series));
                continue;
            }
            merged.push_back(series);
            series->AddWaitingDatapointsThreaded();
            YieldToNextThread();
        }
    } catch (...) {
        Globals::describeException(std::current_exception(),
                                   QStringLiteral("Exception In threaded addWaitingDatapoints Loop"));
    }
    for (const std::shared_ptr<cSavedQuery>& series : nextCycle)
        Globals::NewDatapointsWaiting.add(series);
}

void cRedrawThread::drainPool()
{
    // The original released its Cocoa autorelease pool here; what stays is
    // the pause, which lets the main thread catch up with the pictures.
    Sleep(kPoolPauseMs);
}

cRedrawThread::Next cRedrawThread::drawGraph(const std::shared_ptr<cGraph>& graph, bool locked, bool savePass,
                                             int itemCount)
{
    // Taken before its delete reached the sets, or deleted while this thread
    // waited: a deleted graph is drawn no more.
    if (graph->isDeleted())
        return Next::TakeAnother;
    const double start = Globals::cocoaMicroseconds();
    if (!locked)
        Globals::WriteLog(QStringLiteral("unprotected threaded Redraw for ") + graph->Name, Globals::kOrdinary);

    // One graph's failure must not stop the others: it is logged here, at
    // the build's edge, and the thread goes on.
    bool built = false;
    try {
        built = graph->BuildGraph();
    } catch (...) {
        Globals::describeException(std::current_exception(), QStringLiteral("BuildGraph: ") + graph->Name);
    }
    ++redrawCount;

    if (built && !graph->isDeleted()) {
        // The hand-off holds the graph weakly: the last ones may still wait
        // when the threads have stopped at quit and the program's objects
        // go, and are dropped only with the application. Holding the graph
        // would keep it (and its Graphs-menu entry) alive past the menu bar.
        const std::weak_ptr<cGraph> drawn = graph;
        const bool placed = CallOnMainThread([drawn] {
            if (const GraphRef shown = drawn.lock())
                shown->RedrawImageNow();
        });
        if (!placed)
            Globals::WriteLog(QStringLiteral("call method on main thread fails while redrawing: ") + graph->Name,
                              Globals::kOrdinary);
    } else if (!built) {
        // The previous picture is not new: nothing is delivered or saved,
        // and a graph of the save set stays there for the next pass.
        Globals::WriteLog(graph->Name + QStringLiteral(" failed to create a graph."), Globals::kOrdinary);
    }

    auto* saveSet = mGraphs.workSets.SaveToDiskNeededDictionary.get();
    if (built && savePass && saveSet && saveSet->contains(graph) && !graph->isDeleted()) {
        try {
            graph->SaveImageNow(false);
        } catch (...) {
            Globals::describeException(std::current_exception(), QStringLiteral("SaveImageNow: ") + graph->Name);
        }
        if (mGraphs.workSets.SaveToDiskNeededDictionary)
            mGraphs.workSets.SaveToDiskNeededDictionary->remove(graph);
    }

    if (Globals::gLog.DEBUGlogThreadTimes)
        Globals::WriteLog(QStringLiteral("thread ") + QString::number(id) + QStringLiteral(" built graph ") +
                              graph->Name + QStringLiteral(" in ") +
                              QString::number(qint64(std::llround((Globals::cocoaMicroseconds() - start) / 1000.0))) +
                              QStringLiteral("ms"),
                          Globals::kOrdinary);

    if (redrawCount % 25 == 0) {
        if (Globals::gLog.DEBUGlogThreadTimes)
            Globals::WriteLog(QStringLiteral("redraw thread: ") + QString::number(id) +
                                  QStringLiteral(" has completed ") + QString::number(redrawCount) +
                                  QStringLiteral(" graphs, perform autorelease"),
                              Globals::kOrdinary);
        drainPool();
        return Next::TakeAnother;
    }
    if (itemCount >= 11) {
        if (Globals::gLog.DEBUGlogThreadTimes)
            Globals::WriteLog(QStringLiteral("thread: ") + QString::number(id) + kItemsInARow, Globals::kOrdinary);
        drainPool();
        return Next::EndCycle;
    }
    return Next::TakeAnother;
}

void cRedrawThread::answerLongTermRequest(const cTargetCommand& request)
{
    const GraphRef graph = mGraphs.GetGraphByID(request.TargetClassID);
    if (!graph) {
        Globals::WriteLog(QStringLiteral("long term graph requested can not be found"), Globals::kOrdinary);
        return;
    }
    try {
        const cGraph::LongTermPicture drawn = graph->makeLongTermGraphThreaded(request);
        if (drawn.picture.isNull()) {
            Globals::WriteLog(graph->Name + QStringLiteral(" failed to create a graph."), Globals::kOrdinary);
            return;
        }
        QByteArray png;
        {
            BatonRelease released;
            png = ImageEncoding::EncodePNG(drawn.picture);
        }
        const double requestID =
            request.keyedData ? request.keyedData->GetDoubleValue(QStringLiteral("UniqueID")) : 0.0;
        const auto packet =
            GraphPictureData::MakePacket(graph->UniqueID, GraphPictureData::Build(png, drawn.pointData.get()),
                                         GraphPictureData::ScaleFactor(mGraphs.state), requestID);
        mGraphs.SendToHost(*packet);
    } catch (...) {
        Globals::describeException(std::current_exception(), QStringLiteral("long term graph: ") + graph->Name);
    }
}

void cRedrawThread::Run()
{
    if (!LastDiskSave)
        LastDiskSave = DateValue::Now();
    while (!doQuit) {
        const double cycleStart = Globals::cocoaMicroseconds();
        mergeLiveValues(double(Clocks::Milliseconds()));

        bool savePass = false;
        if (isMainThread) {
            const DateValue now = DateValue::Now();
            if (now.TotalSeconds() - LastDiskSave->TotalSeconds() > kSavePassSeconds) {
                LastDiskSave = now;
                savePass = true;
            }
        }

        cSemaphore* takeLock = mGraphs.getNextGraphWaitingSemaphore.get();
        // The take lock guards only the taking of the next item: each permit
        // goes back before the item is drawn.
        bool locked = false;
        bool taken = false;
        RedrawItem item;
        {
            const SemaphorePermit permit = lockWithTimeout(
                takeLock,
                QStringLiteral("cRedrawThread unable to lock getNextGraphWaiting Semaphore, continuing anyway"));
            locked = permit.held();
            auto* redrawSet = mGraphs.workSets.RedrawNeededDictionary.get();
            auto* saveSet = mGraphs.workSets.SaveToDiskNeededDictionary.get();
            const bool nothingToDraw =
                (!redrawSet || redrawSet->empty()) && (!savePass || !saveSet || saveSet->empty());
            if (!nothingToDraw && redrawSet) {
                if (savePass && saveSet) {
                    for (const GraphRef& graph : saveSet->snapshot()) {
                        mGraphs.workSets.EnterRedraw(graph);
                        YieldToNextThread();
                    }
                }
                taken = mGraphs.workSets.RedrawNeededDictionary &&
                        mGraphs.workSets.RedrawNeededDictionary->takeFirst(&item);
            }
        }
        int itemCount = 0;
        while (taken) {
            ++itemCount;
            Next next = Next::TakeAnother;
            if (const auto* graph = std::get_if<GraphRef>(&item)) {
                next = drawGraph(*graph, locked, savePass, itemCount);
            } else if (const auto* request = std::get_if<std::shared_ptr<cTargetCommand>>(&item)) {
                answerLongTermRequest(**request);
            }
            item = RedrawItem();
            // A quit is seen between items, not only at the end of a
            // cycle, which a set holding many items makes long.
            if (next == Next::EndCycle || doQuit)
                break;
            {
                const SemaphorePermit permit = lockWithTimeout(
                    takeLock,
                    QStringLiteral("cRedrawThread unable to lock getNextGraphWaitingSemaphore at bottom of loop."));
                locked = permit.held();
                taken = mGraphs.workSets.RedrawNeededDictionary &&
                        mGraphs.workSets.RedrawNeededDictionary->takeFirst(&item);
            }
            YieldToNextThread();
        }

        const double elapsed = Globals::cocoaMicroseconds() - cycleStart;
        if (elapsed > 5000000 && Globals::gLog.DEBUGlogThreadTimes)
            Globals::WriteLog(QStringLiteral("Event Thread(") + QString::number(id) + QStringLiteral(") loop took: ") +
                                  Format(elapsed / 1000.0, QStringLiteral("#,###,###,###,###.#")) +
                                  QStringLiteral(" ms"),
                              Globals::kError);
        // A wake-up that came while every thread was busy starts the next
        // cycle at once.
        if (!doQuit && !mGraphs.TakePendingWake())
            Sleep(kIdleSleepMs, true);
        YieldToNextThread();
    }
    Globals::WriteLog(QStringLiteral("Thread ") + QString::number(id) + QStringLiteral(" has drawn ") +
                          QString::number(redrawCount) + QStringLiteral(" graphs. performing autorelease and quitting"),
                      Globals::kOrdinary);
}
