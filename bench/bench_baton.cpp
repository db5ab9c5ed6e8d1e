// The cost of the baton where it is paid most often.
//
// 1. A per-record YieldToNextThread with nobody waiting must cost at most 1.2
//    times the same record loop without it. Both loops read big-endian
//    (date, value) records through a stream, as the store's readers do, and
//    run in this one process; the best of several alternating runs of each is
//    kept, so a slow moment of the machine hits both alike.
// 2. The hand-off latency: two threads pass the baton back and forth.

#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 1 << 16;
constexpr int kPasses = 20;
constexpr int kRuns = 15;
constexpr double kLimit = 1.2;

// Big-endian (date, value) records, the layout of a unit's data file.
QByteArray MakeRecords()
{
    MemoryBlock block(qint64(kRecords) * 16);
    for (int i = 0; i < kRecords; ++i) {
        block.SetDoubleValue(qint64(i) * 16, 3.6e9 + i * 60.0);
        block.SetDoubleValue(qint64(i) * 16 + 8, (i % 97) * 0.5);
    }
    return block.Bytes();
}

struct Summary {
    double lastDate = 0;
    double minValue = 1e300;
    double maxValue = -1e300;
    double sum = 0;
};

// The record loop of a reader: read each record through a stream, fold it
// into a summary, and (with kYield) yield once per record.
template <bool kYield>
double TimeLoop(BinaryStream& stream, Summary& out)
{
    const auto start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass) {
        Summary s;
        stream.SetPosition(0);
        for (int i = 0; i < kRecords; ++i) {
            s.lastDate = stream.ReadDouble();
            const double v = stream.ReadDouble();
            s.minValue = std::min(s.minValue, v);
            s.maxValue = std::max(s.maxValue, v);
            s.sum += v;
            if constexpr (kYield)
                YieldToNextThread();
        }
        out.sum += s.sum + s.lastDate + s.minValue + s.maxValue;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double HandOffMicroseconds()
{
    constexpr int kRounds = 20000;
    std::atomic<bool> ready{false};
    Clock::time_point start;
    Clock::time_point end;
    std::thread other([&] {
        ready.store(true);
        Baton::Acquire();
        for (int i = 0; i < kRounds; ++i)
            Baton::HandOn();
        Baton::Release();
    });
    Baton::Acquire();
    while (!ready.load() || Baton::Waiting() == 0)
        std::this_thread::yield();
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        Baton::HandOn();
    end = Clock::now();
    Baton::Release();
    other.join();
    // Each round of each thread is one hand-off to the other.
    return std::chrono::duration<double, std::micro>(end - start).count() / (2.0 * kRounds);
}

}  // namespace

int main()
{
    BinaryStream stream(MakeRecords());
    Summary sink;

    Baton::Acquire();
    double bestPlain = 1e30;
    double bestYield = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        bestPlain = std::min(bestPlain, TimeLoop<false>(stream, sink));
        bestYield = std::min(bestYield, TimeLoop<true>(stream, sink));
    }
    Baton::Release();

    const double records = double(kRecords) * kPasses;
    const double ratio = bestYield / bestPlain;
    std::printf("record loop without yield: %.2f ns/record\n", bestPlain / records * 1e9);
    std::printf("record loop with yield:    %.2f ns/record\n", bestYield / records * 1e9);
    std::printf("yield with nobody waiting: ratio %.3f (limit %.1f) %s\n", ratio, kLimit,
                ratio <= kLimit ? "PASS" : "FAIL");
    std::printf("baton hand-off latency between two threads: %.2f us\n", HandOffMicroseconds());
    std::printf("(checksum %.1f)\n", sink.sum);
    return ratio <= kLimit ? 0 : 1;
}
