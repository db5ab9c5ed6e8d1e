#include "chart/WorkSpread.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace chart {

namespace {

// Workers beside the caller: one fewer than the machine's cores.
class WorkerPool : public QThreadPool {
public:
    WorkerPool() { setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1)); }
};

// Never destroyed: a thread still drawing while the program's statics are
// torn down must not find the pool half gone. Idle workers hold nothing.
WorkerPool* workers()
{
    static WorkerPool* const pool = new WorkerPool;
    return pool;
}

struct Batch {
    Batch(int n, const std::function<void(int)>& t) : count(n), task(&t) {}
    const int count;
    // Only called for indices below count, all of which end before
    // spreadWork returns; a worker that starts later finds none left.
    const std::function<void(int)>* task;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    int finished = 0;
    std::exception_ptr failure;
};

void takeTasks(Batch& b)
{
    for (;;) {
        const int i = b.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= b.count)
            return;
        std::exception_ptr failure;
        try {
            (*b.task)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(b.lock);
        if (failure && !b.failure)
            b.failure = failure;
        if (++b.finished == b.count)
            b.allDone.notify_all();
    }
}

}  // namespace

void spreadWork(int count, const std::function<void(int)>& task)
{
    if (count <= 0)
        return;
    if (count == 1) {
        task(0);
        return;
    }
    auto batch = std::make_shared<Batch>(count, task);
    // Only idle workers: one queued behind other callers' work would find
    // nothing left by the time it ran.
    for (int h = 0; h < count - 1; ++h) {
        if (!workers()->tryStart([batch] { takeTasks(*batch); }))
            break;
    }
    takeTasks(*batch);
    std::unique_lock<std::mutex> hold(batch->lock);
    batch->allDone.wait(hold, [&] { return batch->finished == batch->count; });
    if (batch->failure)
        std::rethrow_exception(batch->failure);
}

int spreadWidth()
{
    return workers()->maxThreadCount() + 1;
}

}  // namespace chart
