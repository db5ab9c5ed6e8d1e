// Work spread over worker threads: every task runs once, a failing task
// fails the call only after the others have ended, callers on several
// threads at once each get their own work done, and a picture made with
// its line layers inked side by side is the picture made on one thread.

#include "ChartTestSupport.h"
#include "chart/WorkSpread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace charttest;
using chart::BaseChart;
using chart::spreadWork;

TEST(WorkSpread, RunsEveryTaskOnceAndFailsOnlyAfterAllHaveEnded)
{
    for (const int count : {0, 1, 2, 7, 300}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(size_t(count + 1));
        spreadWork(count, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << i;
        EXPECT_EQ(runs[size_t(count)].load(), 0);
    }

    std::vector<std::atomic<int>> ran(50);
    EXPECT_THROW(spreadWork(50,
                            [&](int i) {
                                if (i == 3)
                                    throw std::runtime_error("task 3");
                                std::this_thread::sleep_for(std::chrono::microseconds(200));
                                ran[size_t(i)].store(1);
                            }),
                 std::runtime_error);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[size_t(i)].load(), i == 3 ? 0 : 1) << i;
}

TEST(WorkSpread, CallersOnSeveralThreadsEachGetTheirOwnWorkDone)
{
    constexpr int kCallers = 4, kBatches = 40, kTasks = 25;
    std::vector<long> sums(kCallers, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&sums, c] {
            for (int b = 0; b < kBatches; ++b) {
                std::vector<long> parts(kTasks, 0);
                spreadWork(kTasks, [&](int i) { parts[size_t(i)] = (c + 1) * (i + 1); });
                for (long v : parts)
                    sums[size_t(c)] += v;
            }
        });
    }
    for (auto& t : callers)
        t.join();
    for (int c = 0; c < kCallers; ++c)
        EXPECT_EQ(sums[size_t(c)], long(kBatches) * (c + 1) * kTasks * (kTasks + 1) / 2) << c;
}

TEST(WorkSpread, ACallerWhoseWorkersAreAllBusyStillGetsItsOwnWorkDone)
{
    // Every worker held in a batch that waits for a signal (the holder's
    // own tasks, and any a busy worker left to it, pass through).
    const int width = chart::spreadWidth();
    std::mutex lock;
    std::condition_variable changed;
    int holding = 0, passed = 0;
    bool release = false;
    std::thread holder;
    // Lets the workers go and waits for the holder on every way out.
    struct Release {
        std::mutex& lock;
        std::condition_variable& changed;
        bool& release;
        std::thread& holder;
        ~Release()
        {
            {
                const std::lock_guard<std::mutex> hold(lock);
                release = true;
            }
            changed.notify_all();
            if (holder.joinable())
                holder.join();
        }
    } releaseOnExit{lock, changed, release, holder};
    holder = std::thread([&] {
        const std::thread::id self = std::this_thread::get_id();
        spreadWork(width, [&](int) {
            std::unique_lock<std::mutex> hold(lock);
            if (std::this_thread::get_id() == self) {
                ++passed;
                changed.notify_all();
                return;
            }
            ++holding;
            changed.notify_all();
            changed.wait(hold, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return holding + passed == width; }));
    }
    auto other = std::async(std::launch::async, [] {
        std::atomic<int> done{0};
        spreadWork(10, [&](int) { done.fetch_add(1); });
        return done.load();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(other.get(), 10);
}

TEST(WorkSpread, APictureWithItsLinesInkedSideBySideIsThePictureOfOneThread)
{
    for (const double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        auto c = makeFramedChart(factor);
        const std::vector<double> dense = dayDates(20000), sparse = dayDates(9);
        std::vector<double> noisy(dense.size()), wave(sparse.size());
        for (size_t i = 0; i < noisy.size(); ++i)
            noisy[i] = 50 + 30 * std::sin(double(i) / 900) + double((i * 7919) % 13);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = 20 + 10 * double(i % 3);
        // Layers of every kind, overlapping, so that their order shows.
        auto* area = c->addAreaLayer(wave, 0xC0C0FF);
        area->setXData(sparse);
        auto* line = c->addLineLayer(noisy, 0xD03030);
        line->setXData(dense);
        line->setFastLineMode();
        line->setLineWidth(2);
        auto* translucent = c->addLineLayer(noisy, 0x6000A000);
        translucent->setXData(dense);
        translucent->setLineWidth(3);
        auto* step = c->addStepLineLayer(wave, 0x3030D0);
        step->setXData(sparse);
        c->addInterLineLayer(line->getLine(), step->getLine(), 0x80FFC000, 0x8000C0FF);
        auto* dots = c->addScatterLayer(sparse, wave, "", chart::Symbol::Circle, int(9 * factor), 0x000000, -1);
        ASSERT_NE(dots, nullptr);

        const QImage alone = c->makeChartPicture(BaseChart::PaintWork::OnThisThread);
        const QImage spread = c->makeChartPicture(BaseChart::PaintWork::Spread);
        ASSERT_FALSE(alone.isNull());
        EXPECT_EQ(spread, alone);
        // The area is still filled and the dots still drawn as their own
        // kinds, not stroked as plain lines.
        EXPECT_TRUE(near(probe(spread, 55, 200), QColor(0xC0, 0xC0, 0xFF)))
            << probe(spread, 55, 200).name().toStdString();
    }
}
