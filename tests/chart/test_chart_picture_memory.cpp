// Pictures hand their memory on to later pictures of the same size: a
// picture still held, or a copy of it, must never be drawn over by a later
// one, and what waits for reuse stays bounded.

#include "chart/PictureMemory.h"

#include <gtest/gtest.h>

#include <QColor>
#include <thread>
#include <vector>

using chart::PictureMemory;

namespace {

QImage filled(QColor colour, int w = 300, int h = 200) {
    QImage img = PictureMemory::picture(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

} // namespace

TEST(PictureMemory, HeldPicturesAndTheirCopiesAreNeverDrawnOver) {
    QImage red = filled(Qt::red);
    ASSERT_FALSE(red.isNull());
    const QImage copyOfRed = red;
    red = QImage(); // the copy still holds the memory
    const QImage blue = filled(Qt::blue);
    EXPECT_NE(blue.constBits(), copyOfRed.constBits());
    EXPECT_EQ(copyOfRed.pixelColor(150, 100), QColor(Qt::red));
    EXPECT_EQ(copyOfRed.pixelColor(299, 199), QColor(Qt::red));
    EXPECT_EQ(blue.pixelColor(0, 0), QColor(Qt::blue));
    // Drawing on a copy detaches it: the original keeps its pixels.
    QImage drawnOn = blue;
    drawnOn.setPixelColor(5, 5, Qt::green);
    EXPECT_EQ(blue.pixelColor(5, 5), QColor(Qt::blue));
}

TEST(PictureMemory, MemoryOfAPictureThatIsGoneServesTheNextOfItsSize) {
    const uchar* first = nullptr;
    {
        const QImage gone = filled(Qt::red);
        first = gone.constBits();
    }
    // Released on another thread, as a redraw thread's picture may be.
    std::thread([] { (void)filled(Qt::yellow, 120, 80); }).join();
    const QImage next = filled(Qt::blue);
    EXPECT_EQ(next.constBits(), first);
    EXPECT_EQ(next.pixelColor(10, 10), QColor(Qt::blue));
    const QImage other = filled(Qt::blue, 121, 80);
    EXPECT_EQ(other.size(), QSize(121, 80));
    EXPECT_EQ(other.bytesPerLine(), 121 * 4);
}

TEST(PictureMemory, KeepsFewBlocksAndRefusesWhatItCannotMake) {
    {
        std::vector<QImage> many;
        for (int k = 0; k < 3 * PictureMemory::kKept; ++k)
            many.push_back(filled(Qt::gray, 64 + k, 64));
    }
    EXPECT_LE(PictureMemory::keptCount(), PictureMemory::kKept);
    // The newest sizes stay.
    const QImage newest = filled(Qt::gray, 64 + 3 * PictureMemory::kKept - 1, 64);
    EXPECT_EQ(PictureMemory::keptCount(), PictureMemory::kKept - 1);
    {
        // A picture larger than all that may be kept is not kept.
        const QImage giant = PictureMemory::picture(4096, 4096, QImage::Format_RGB32);
        ASSERT_FALSE(giant.isNull());
    }
    EXPECT_EQ(PictureMemory::keptCount(), PictureMemory::kKept - 1);
    EXPECT_TRUE(PictureMemory::picture(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(PictureMemory::picture(10, 10, QImage::Format_Indexed8).isNull());
    const QImage translucent = PictureMemory::picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(translucent.format(), QImage::Format_ARGB32_Premultiplied);
}
