#include "platform/Clocks.h"

#include <atomic>
#include <chrono>

namespace {

using Steady = std::chrono::steady_clock;

// The time base of the monotonic clocks, taken when the library's statics
// are initialised (before main), so every reading counts from process start.
const Steady::time_point& processStart()
{
    static const Steady::time_point start = Steady::now();
    return start;
}
[[maybe_unused]] const auto& g_touchStart = processStart();

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - processStart()).count();
}

std::atomic<qint64> g_lastUnique{0};

}  // namespace

namespace Clocks {

double Microseconds()
{
    return double(steadyNanos()) / 1000.0;
}

qint64 Milliseconds()
{
    return steadyNanos() / 1000000;
}

qint64 Ticks()
{
    // 60 ticks per second; nanos * 60 stays far inside 64 bits for
    // centuries of uptime.
    return steadyNanos() * 60 / 1000000000;
}

double UniqueMicroseconds()
{
    const qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    qint64 last = g_lastUnique.load(std::memory_order_relaxed);
    qint64 next;
    do {
        // A wall clock that stands still or steps back must not repeat a
        // value: take one more than the last one handed out.
        next = now > last ? now : last + 1;
    } while (!g_lastUnique.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return double(next);
}

}  // namespace Clocks
