// Pictures to PNG and JPEG bytes: PNG gives back every pixel, opaque or
// with alpha, large pictures included (their data spans several chunks);
// JPEG is what Qt's writer makes at the quality asked for.

#include "platform/ImageEncoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Lines and text on a background, as charts are, plus a gradient so that
// every channel takes many values.
QImage drawnPicture(int w, int h, QImage::Format format, const QColor& background)
{
    QImage image(w, h, format);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(255, 0, 0, 40));
    g.setColorAt(1, QColor(0, 0, 255, 220));
    p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), g);
    p.setPen(QPen(QColor(51, 102, 204), 2));
    for (int x = 0; x + 7 < w; x += 7)
        p.drawLine(x, h / 2 + (x * 37) % (h / 2) - h / 4, x + 7, h / 2 + ((x + 7) * 53) % (h / 2) - h / 4);
    p.drawText(5, 15, QStringLiteral("Living room 21.5"));
    return image;
}

// Pseudo-random pixels: nothing to compress, so the data outgrows one chunk.
QImage noisePicture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    quint32 state = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = state;
        }
    }
    return image;
}

// Long flat runs, rows repeating the row above, and rows repeating one
// further up: every kind of match the deflater makes, at the lengths and
// distances where deflate's codes change.
QImage repeatsPicture(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int band = (y / 7) % 5;
            if (band == 0)
                row[x] = qRgba(250, 250, 250, 255);
            else if (band == 1)
                row[x] = qRgba(x % 3 * 40, y % 2 * 90, 7, 200);
            else if (band == 2)
                row[x] = qRgba((x + y) % 256, (x * 7) % 256, y % 256, 255);
            else
                row[x] = qRgba((x / 5) % 256, 30, (y / 7) % 256, 120 + x % 2);
        }
    }
    return image;
}

QImage decoded(const QByteArray& bytes, const char* format)
{
    QImage image;
    image.loadFromData(bytes, format);
    return image;
}

struct PngCase {
    const char* name;
    QImage image;
};

TEST(ImageEncoding, PngGivesBackEveryPixel)
{
    const PngCase cases[] = {
        {"opaque chart", drawnPicture(705, 254, QImage::Format_RGB32, Qt::white)},
        {"opaque at scale 2", drawnPicture(1410, 508, QImage::Format_RGB32, QColor(240, 240, 230))},
        {"straight alpha", drawnPicture(300, 120, QImage::Format_ARGB32, Qt::transparent)},
        {"premultiplied alpha", drawnPicture(300, 120, QImage::Format_ARGB32_Premultiplied, QColor(0, 128, 0, 90))},
        {"noise over many chunks", noisePicture(400, 300)},
        {"one pixel", drawnPicture(1, 1, QImage::Format_RGB32, Qt::red)},
        {"grayscale", drawnPicture(64, 48, QImage::Format_Grayscale8, Qt::gray)},
        {"runs and repeated rows", repeatsPicture(333, 211, QImage::Format_RGB32)},
        {"runs and repeated rows with alpha", repeatsPicture(257, 199, QImage::Format_ARGB32)},
        // Rows longer than deflate's 32 KB reach: the row above cannot be
        // referred to.
        {"rows beyond the window", repeatsPicture(8200, 9, QImage::Format_ARGB32)},
        {"one column", repeatsPicture(1, 300, QImage::Format_RGB32)},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = ImageEncoding::EncodePNG(c.image);
        ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage back = decoded(bytes, "PNG");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.hasAlphaChannel(), c.image.hasAlphaChannel());
        EXPECT_EQ(back.convertToFormat(c.image.format()), c.image);
    }
}

// One thread's encoder is reused from picture to picture: what it kept from
// the last one (its window, its table of earlier positions) never leaks
// into the next, which must encode exactly as it does alone.
TEST(ImageEncoding, PngOfAPictureIsTheSameAfterOthers)
{
    const QImage chart = drawnPicture(705, 254, QImage::Format_RGB32, Qt::white);
    const QImage noise = noisePicture(400, 300);
    const QImage repeats = repeatsPicture(640, 480, QImage::Format_RGB32);
    const QByteArray alone = ImageEncoding::EncodePNG(chart);
    ImageEncoding::EncodePNG(noise);
    ImageEncoding::EncodePNG(repeats);
    EXPECT_EQ(ImageEncoding::EncodePNG(chart), alone);
    EXPECT_EQ(decoded(ImageEncoding::EncodePNG(repeats), "PNG").convertToFormat(repeats.format()), repeats);
}

TEST(ImageEncoding, NullPictureGivesNoBytes)
{
    EXPECT_TRUE(ImageEncoding::EncodePNG(QImage()).isEmpty());
    EXPECT_TRUE(ImageEncoding::EncodeJPEG(QImage(), 80).isEmpty());
}

// The host receives the same JPEG bytes it always did at each quality, and
// a lower quality really is coarser.
TEST(ImageEncoding, JpegKeepsTheQualityAsked)
{
    const QImage picture = drawnPicture(320, 200, QImage::Format_RGB32, Qt::white);
    auto meanError = [&](const QByteArray& bytes) {
        const QImage back = decoded(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
        long long sum = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb a = picture.pixel(x, y), b = back.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        return double(sum) / (3.0 * picture.width() * picture.height());
    };
    double previousError = 1e9;
    for (int quality : {10, 50, 95}) {
        SCOPED_TRACE(quality);
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        ASSERT_TRUE(writer.write(picture));

        const QByteArray bytes = ImageEncoding::EncodeJPEG(picture, quality);
        EXPECT_EQ(bytes, expected);
        const double error = meanError(bytes);
        EXPECT_LT(error, previousError);
        previousError = error;
    }
}

}  // namespace
