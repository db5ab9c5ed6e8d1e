#pragma once

#include <functional>

namespace chart {

// Runs task(0) ... task(count - 1) spread over the calling thread and a pool
// of worker threads kept for the life of the process, and returns when every
// one has ended. The tasks may read what they share but write only what is
// their own; the first exception a task raised is raised again here once all
// have ended. The caller takes tasks too, and workers are only asked for
// when idle, so it waits at most for the tasks they already run, never for
// work queued by other callers.
void spreadWork(int count, const std::function<void(int)>& task);

// How many tasks spreadWork can run at once: the workers and the caller.
int spreadWidth();

}  // namespace chart
