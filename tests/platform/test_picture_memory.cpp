#include "platform/PictureMemory.h"

#include "platform/Allocator.h"
#include "platform/OSInfo.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A graph window's picture at scale 2.
constexpr int kWidth = 1200;
constexpr int kHeight = 560;
constexpr std::size_t kPictureBytes = std::size_t(kWidth) * kHeight * 4;

class PictureMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { PictureMemory::ReleaseKept(); }
    void TearDown() override { PictureMemory::ReleaseKept(); }
};

// Every picture is a whole, writable image of its size whatever memory it
// lives in; only large 32-bit ones get a mapping of their own.
TEST_F(PictureMemoryTest, PicturesOfEverySizeAndFormatAreWholeImages)
{
    struct Case {
        int width, height;
        QImage::Format format;
        bool ownMapping;
    };
    const Case cases[] = {
        {kWidth, kHeight, QImage::Format_RGB32, true},
        {kWidth, kHeight, QImage::Format_ARGB32_Premultiplied, true},
        {256, 256, QImage::Format_RGB32, true},  // exactly the threshold
        {255, 256, QImage::Format_RGB32, false},
        {120, 80, QImage::Format_ARGB32_Premultiplied, false},
        {kWidth, kHeight, QImage::Format_RGB16, false},
        {1, 70000, QImage::Format_RGB32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << int(c.format));
        const PictureMemory::Counts before = PictureMemory::CurrentCounts();
        QImage picture = PictureMemory::NewPicture(c.width, c.height, c.format);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(c.width, c.height));
        EXPECT_EQ(picture.format(), c.format);
        picture.fill(Qt::magenta);
        EXPECT_EQ(picture.pixelColor(c.width - 1, c.height - 1), QColor(Qt::magenta));
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::magenta));
        // A new mapping, or the one the case before freed when its size was
        // the same.
        const PictureMemory::Counts after = PictureMemory::CurrentCounts();
        EXPECT_EQ(after.mapped + after.reused - before.mapped - before.reused, c.ownMapping ? 1u : 0u);
    }
    EXPECT_TRUE(PictureMemory::NewPicture(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(PictureMemory::NewPicture(10, -1, QImage::Format_RGB32).isNull());
}

// A redraw's picture takes the pixels of the one it replaces once that is
// freed, and never while any copy of it is still held: a window may still
// show the old picture while the next is drawn.
TEST_F(PictureMemoryTest, APictureTakesAFreedOnesPixelsButNeverOnesStillHeld)
{
    QImage first = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
    first.fill(Qt::red);
    const uchar* firstPixels = first.constBits();
    QImage shown = first;  // the window's copy
    first = QImage();

    QImage second = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
    EXPECT_NE(second.constBits(), firstPixels) << "given the pixels of a picture still shown";
    second.fill(Qt::blue);
    EXPECT_EQ(shown.pixelColor(kWidth / 2, kHeight / 2), QColor(Qt::red));

    shown = QImage();
    const PictureMemory::Counts before = PictureMemory::CurrentCounts();
    QImage third = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
    EXPECT_EQ(third.constBits(), firstPixels) << "the freed picture's pixels were not reused";
    EXPECT_EQ(PictureMemory::CurrentCounts().mapped, before.mapped);
    EXPECT_EQ(PictureMemory::CurrentCounts().reused, before.reused + 1);

    // Another size is a mapping of its own.
    QImage other = PictureMemory::NewPicture(kWidth + 1, kHeight, QImage::Format_RGB32);
    EXPECT_EQ(PictureMemory::CurrentCounts().mapped, before.mapped + 1);
}

// Freed pictures beyond the bound go back to the system at once: a burst of
// drawings held together (several graphs redrawn after a host reconnects)
// leaves no more than the bound resident once they are freed.
TEST_F(PictureMemoryTest, FreedPicturesBeyondTheBoundGoBack)
{
    const double before = double(OSInfo::MemoryInUse());
    ASSERT_GT(before, 0);
    constexpr int kAtOnce = 10;
    {
        std::vector<QImage> burst;
        for (int i = 0; i < kAtOnce; ++i) {
            burst.push_back(PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32));
            burst.back().fill(Qt::white);
        }
        EXPECT_GE(double(OSInfo::MemoryInUse()) - before, 0.9 * kAtOnce * kPictureBytes);
    }
    const PictureMemory::Counts kept = PictureMemory::CurrentCounts();
    EXPECT_LE(kept.keptBytes, PictureMemory::kKeepBytes);
    EXPECT_GE(kept.keptBytes + kPictureBytes + 4096, PictureMemory::kKeepBytes) << "less was kept than the bound";
    EXPECT_LE(double(OSInfo::MemoryInUse()) - before, double(PictureMemory::kKeepBytes) + 2e6);

    PictureMemory::ReleaseKept();
    EXPECT_EQ(PictureMemory::CurrentCounts().keptBytes, 0u);
    EXPECT_LE(double(OSInfo::MemoryInUse()) - before, 2e6);
}

// A picture larger than the bound is given back as soon as it is freed and
// leaves the kept ones for the windows that will reuse them.
TEST_F(PictureMemoryTest, APictureLargerThanTheBoundGoesAtOnceAndLeavesTheKeptOnes)
{
    {
        QImage a = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
        QImage b = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
    }
    const PictureMemory::Counts before = PictureMemory::CurrentCounts();
    ASSERT_EQ(before.kept, 2u);
    QImage large = PictureMemory::NewPicture(3200, 1400, QImage::Format_ARGB32_Premultiplied);
    ASSERT_GT(large.sizeInBytes(), qsizetype(PictureMemory::kKeepBytes));
    large.fill(Qt::white);
    large = QImage();
    const PictureMemory::Counts after = PictureMemory::CurrentCounts();
    EXPECT_EQ(after.kept, 2u);
    EXPECT_EQ(after.keptBytes, before.keptBytes);
}

// The memory-in-use figure (the "Memory Usage" meta unit, the memory
// window, the debug log's lines) counts the pixels of the pictures alive,
// which the heaps no longer hold, and not what is kept for reuse.
TEST_F(PictureMemoryTest, TheMemoryInUseFigureCountsThePicturesAlive)
{
    const double before = Allocator::BytesInUse();
    QImage picture = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
    EXPECT_GE(Allocator::BytesInUse() - before, double(kPictureBytes));
    picture = QImage();
    ASSERT_EQ(PictureMemory::CurrentCounts().kept, 1u);
    EXPECT_LT(Allocator::BytesInUse() - before, double(kPictureBytes) / 4);
}

// Pictures are drawn on the redraw threads and freed on the main thread or
// on the host link's: what comes back from another thread is reused.
TEST_F(PictureMemoryTest, APictureFreedOnAnotherThreadIsReused)
{
    const PictureMemory::Counts before = PictureMemory::CurrentCounts();
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        QImage picture = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
        std::thread([held = std::move(picture)]() mutable { held = QImage(); }).join();
    }
    const PictureMemory::Counts after = PictureMemory::CurrentCounts();
    EXPECT_EQ(after.mapped - before.mapped, 1u);
    EXPECT_EQ(after.reused - before.reused, std::size_t(kRounds - 1));
}

// Drawers and freers at once, as three redraw threads and the threads that
// let go of old pictures: no picture is ever given pixels another still
// uses (each keeps what it was filled with until freed), every one gets
// memory, and what is kept stays within the bound.
TEST_F(PictureMemoryTest, DrawersAndFreersAtOnceNeverShareAPicturesPixels)
{
    const PictureMemory::Counts before = PictureMemory::CurrentCounts();
    struct Drawn {
        QImage picture;
        QRgb colour;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Drawn> handedOver;
    bool drawn = false;
    constexpr int kDrawers = 3;
    constexpr int kPerDrawer = 150;
    constexpr std::size_t kInFlight = 4;
    std::atomic<int> damaged{0};

    std::vector<std::thread> drawers;
    for (int d = 0; d < kDrawers; ++d)
        drawers.emplace_back([&, d] {
            for (int i = 0; i < kPerDrawer; ++i) {
                const QRgb colour = qRgb(d * 80, i % 256, 255 - i % 256);
                QImage picture = PictureMemory::NewPicture(kWidth, kHeight, QImage::Format_RGB32);
                picture.fill(colour);
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return handedOver.size() < kInFlight; });
                handedOver.push_back({std::move(picture), colour});
                ready.notify_all();
            }
        });
    std::vector<std::thread> freers;
    for (int f = 0; f < 2; ++f)
        freers.emplace_back([&] {
            for (;;) {
                Drawn item;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ready.wait(lock, [&] { return !handedOver.empty() || drawn; });
                    if (handedOver.empty())
                        return;
                    item = std::move(handedOver.front());
                    handedOver.pop_front();
                    ready.notify_all();
                }
                for (const QPoint at : {QPoint(0, 0), QPoint(kWidth / 2, kHeight / 2), QPoint(kWidth - 1, kHeight - 1)})
                    if (item.picture.pixel(at) != (item.colour | 0xFF000000u))
                        ++damaged;
            }
        });
    for (std::thread& t : drawers)
        t.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        drawn = true;
        ready.notify_all();
    }
    for (std::thread& t : freers)
        t.join();

    EXPECT_EQ(damaged.load(), 0) << "a picture's pixels were drawn over by another";
    const PictureMemory::Counts after = PictureMemory::CurrentCounts();
    EXPECT_EQ(after.mapped + after.reused - before.mapped - before.reused, std::size_t(kDrawers * kPerDrawer));
    EXPECT_GT(after.reused, before.reused);
    EXPECT_LE(after.keptBytes, PictureMemory::kKeepBytes);
}

}  // namespace
