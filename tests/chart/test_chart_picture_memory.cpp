// Where a chart's picture keeps its pixels.

#include "ChartTestSupport.h"
#include "platform/Allocator.h"
#include "platform/PictureMemory.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

using namespace charttest;

// A redraw's picture takes no memory from the heaps, and the next redraw of
// the same chart draws into the pixels the last one freed: the heaps keep
// no picture-sized gaps, and the resident memory does not swing with where
// freed pictures fell.
TEST(ChartPictureMemory, ARedrawDrawsIntoTheLastPicturesPixelsOutsideTheHeap)
{
    Allocator::KeepFreedMemoryForReuse();  // as the program runs
    PictureMemory::ReleaseKept();
    auto chart = makeFramedChart(2);
    chart->addLineLayer({10, 90, 40, 60}, 0xFF0000)->setXData(dayDates(4));
#if VEMO_TEST_LIBC_HEAPS
    const size_t heapBefore = mallinfo2().uordblks;
#endif
    QImage first = chart->makeChartPicture();
    ASSERT_FALSE(first.isNull());
    ASSERT_GE(first.sizeInBytes(), qsizetype(PictureMemory::kOwnMappingFrom));
#if VEMO_TEST_LIBC_HEAPS
    EXPECT_LT(mallinfo2().uordblks - heapBefore, size_t(first.sizeInBytes()) / 4)
        << "the picture's pixels came from the heap";
#endif
    const uchar* pixels = first.constBits();
    first = QImage();
    const PictureMemory::Counts before = PictureMemory::CurrentCounts();
    const QImage second = chart->makeChartPicture();
    EXPECT_EQ(second.constBits(), pixels);
    EXPECT_EQ(PictureMemory::CurrentCounts().reused, before.reused + 1);
    EXPECT_EQ(probe(second, 0, 0), QColor(Qt::white));
}
