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

Q_GLOBAL_STATIC(WorkerPool, gWorkers)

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

void takeTasks(Batch& b) {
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

} // namespace

void spreadWork(int count, const std::function<void(int)>& task) {
    if (count <= 0)
        return;
    QThreadPool* workers = gWorkers();
    if (count == 1 || !workers) {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    auto batch = std::make_shared<Batch>(count, task);
    const int helpers = std::min(count - 1, workers->maxThreadCount());
    for (int h = 0; h < helpers; ++h)
        workers->start([batch] { takeTasks(*batch); });
    takeTasks(*batch);
    std::unique_lock<std::mutex> hold(batch->lock);
    batch->allDone.wait(hold, [&] { return batch->finished == batch->count; });
    if (batch->failure)
        std::rethrow_exception(batch->failure);
}

} // namespace chart
