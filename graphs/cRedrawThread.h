#pragma once
// One of the three redraw threads. In each cycle it merges the live values
// queued in the series, then takes the waiting items of the redraw set one
// at a time: a graph is drawn and its new picture handed to the main
// thread (RedrawImageNow); a host long-term request is answered with a
// picture packet that the thread builds and sends itself. Thread 0 alone
// runs the save pass: once more than 10 seconds have passed since its last,
// it copies the save set into the redraw set and, in that cycle, rewrites
// the image file of every graph of the set that it draws.
//
// One graph's failure never stops the thread: an error while drawing,
// answering or saving one item is logged with describeException and the
// thread goes on with the next item. A run that still ends through an
// error is started again by the minute timer.

#include "platform/DateValue.h"
#include "platform/cSemaphore.h"
#include "platform/cThread.h"

#include <QString>
#include <memory>
#include <optional>

class cGraph;
class cTargetCommand;
class GraphingModule;

class cRedrawThread : public cThread {
public:
    // Set by the owner to ask the thread to end; seen when a run starts and
    // at the end of every cycle.
    bool doQuit = false;
    // Position in gRedrawThreads, shown in log lines.
    qint64 id = 0;
    // True on the thread at position 0 only: it runs the save pass.
    bool isMainThread = false;
    // When the last save pass began; set when a run starts and it is unset.
    std::optional<DateValue> LastDiskSave;
    // Graphs drawn by this thread object; kept when it is run again.
    qint64 redrawCount = 0;

    // A thread of `graphs`, which outlives it.
    explicit cRedrawThread(GraphingModule& graphs) : mGraphs(graphs) {}
    ~cRedrawThread() override;

    // Lock waits: polled every kLockPollMs, given up after kLockTimeoutMs.
    static constexpr int kLockPollMs = 100;
    static constexpr int kLockTimeoutMs = 5000;
    static constexpr int kIdleSleepMs = 500;
    static constexpr int kPoolPauseMs = 100;
    static constexpr double kSavePassSeconds = 10;

protected:
    void Run() override;

private:
    GraphingModule& mGraphs;
    enum class Next { TakeAnother, EndCycle };
    SemaphorePermit lockWithTimeout(cSemaphore* semaphore, const QString& timeoutLine);
    void mergeLiveValues(double cycleStartMs);
    Next drawGraph(const std::shared_ptr<cGraph>& graph, bool locked, bool savePass, int itemCount);
    void answerLongTermRequest(const cTargetCommand& request);
    void drainPool();
};
