#include "platform/Allocator.h"
#include "platform/OSInfo.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace {

// A redraw's large blocks (its arrays, a scaled or converted copy of its
// picture) come from the heap and go back to it, while blocks far larger
// than any picture are still mapped on their own.
TEST(Allocator, RedrawSizedBlocksAreReusedAndHugeOnesStillMapped)
{
#if !VEMO_TEST_LIBC_HEAPS
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
    Allocator::KeepFreedMemoryForReuse();
    const size_t mappedBefore = mallinfo2().hblks;

    constexpr size_t kPicture = 3 * 1024 * 1024;
    void* picture = std::malloc(kPicture);
    ASSERT_TRUE(picture);
    std::memset(picture, 1, kPicture);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "a picture-sized block is taken from the heap";
    std::free(picture);
    EXPECT_GE(mallinfo2().fordblks, kPicture) << "and stays there, free, for the next redraw";

    constexpr size_t kHuge = 2 * size_t(Allocator::kMapAbove);
    void* huge = std::malloc(kHuge);
    ASSERT_TRUE(huge);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1) << "a block past the bound is mapped on its own";
    std::free(huge);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
#endif
}

#if VEMO_TEST_LIBC_HEAPS
// What one drawing may hold at once in the heap: a copy of the largest
// window picture at scale 2 (scaled to the window, or converted for a
// script) and two arrays of a day of one series.
constexpr size_t kDrawingBlocks[] = {4 * 1024 * 1024, 700 * 1024, 700 * 1024};
constexpr size_t kDrawingBytes = kDrawingBlocks[0] + kDrawingBlocks[1] + kDrawingBlocks[2];

// Allocates `drawings` drawings' blocks, all held at once and written, then
// frees them, last first as a drawing unwinds.
void drawAtOnce(int drawings)
{
    std::vector<void*> blocks;
    for (int d = 0; d < drawings; ++d)
        for (size_t size : kDrawingBlocks) {
            void* block = std::malloc(size);
            if (block)
                std::memset(block, 1, size);
            blocks.push_back(block);
        }
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        std::free(*b);
}

#endif

// Freed memory the allocator keeps stays resident. One drawing's worth
// stays, so the next redraw does not fault it in again; a peak of several
// drawings held at once (the three redraw threads with their pictures
// waiting for the main thread) goes back to the system when they are freed.
// Kept whole, each new peak would stay for the rest of the program's life,
// and the resident memory would creep up to the highest peak its hours
// ever saw.
TEST(Allocator, OneDrawingStaysForReuseAndAPeakOfThemGoesBack)
{
#if !VEMO_TEST_LIBC_HEAPS
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
    Allocator::KeepFreedMemoryForReuse();
    malloc_trim(0);  // from a heap holding no freed memory resident
    const double before = double(OSInfo::MemoryInUse());
    ASSERT_GT(before, 0);
    drawAtOnce(1);
    const double afterOne = double(OSInfo::MemoryInUse());
    EXPECT_GE(afterOne - before, 0.9 * kDrawingBytes) << "a drawing's freed blocks stay for the next redraw";

    constexpr int kAtOnce = 4;
    drawAtOnce(kAtOnce);
    EXPECT_LE(double(OSInfo::MemoryInUse()) - before, 0.5 * kAtOnce * kDrawingBytes)
        << "the freed peak of " << kAtOnce << " drawings held at once stayed resident";
#endif
}

#if VEMO_TEST_LIBC_HEAPS
// The heaps the allocator has made so far, from its own report.
int heapsInUse()
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    return heaps;
}
#endif

// Every heap keeps up to the trim bound of freed memory. Drawing threads
// that allocate at the same time share a few heaps, so that what the
// process keeps does not grow with the number of threads (twelve chart
// workers on a machine of twelve cores and three redraw threads, each
// drawing pushing its heap towards the bound).
TEST(Allocator, ThreadsAllocatingAtOnceShareAFewHeaps)
{
#if !VEMO_TEST_LIBC_HEAPS
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
    Allocator::KeepFreedMemoryForReuse();
    const int before = heapsInUse();
    ASSERT_GT(before, 0);

    // Each thread holds a picture-sized block until all have one, as
    // drawings on the redraw threads and the chart's workers do.
    constexpr int kThreads = 12;
    std::latch allHold(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&allHold] {
            void* block = std::malloc(3 * 1024 * 1024);
            std::memset(block, 1, 3 * 1024 * 1024);
            allHold.arrive_and_wait();
            std::free(block);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(heapsInUse(), std::max(before, 2)) << "threads allocating at once each got a heap of their own";
#endif
}

}  // namespace
