// libFuzzer target for the picture encoder and its own deflate writer: a
// picture of any size and pixels, with or without alpha, written as a PNG
// must inflate with zlib to exactly its pixels. Each input is encoded twice
// on the same thread, so the second picture runs on a deflater whose tables
// still hold positions from the first (and from every input before it).
//
// Input: flags (bit 0 alpha, bit 1 pixels from a four-colour palette so
// that runs and repeated rows are common), width - 1 (two bytes, little
// endian, up to 1024), height - 1 (one byte), then the pixels' bytes, used
// over and over when they run short.

#include "platform/ImageEncoding.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxWidth = 1024;
constexpr int kMaxHeight = 256;

QImage pictureOf(const uint8_t* data, size_t size)
{
    const uint8_t flags = data[0];
    const bool alpha = flags & 1;
    const bool palette = flags & 2;
    const int width = 1 + int(qFromLittleEndian<quint16>(data + 1)) % kMaxWidth;
    const int height = 1 + int(data[3]) % kMaxHeight;
    const uint8_t* pixels = data + 4;
    const size_t count = size - 4;

    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    size_t at = 0;
    const auto next = [&]() -> uint8_t {
        if (count == 0)
            return 0;
        const uint8_t byte = pixels[at % count];
        ++at;
        return byte;
    };
    QRgb colours[4];
    if (palette)
        for (QRgb& c : colours)
            c = qRgba(next(), next(), next(), next());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel;
            if (palette) {
                const uint8_t pick = next();
                pixel = colours[pick & 3];
                // Some bytes pick a run: the pixel above.
                if ((pick & 0x30) == 0x30 && y > 0)
                    pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y - 1))[x];
            } else {
                pixel = qRgba(next(), next(), next(), next());
            }
            line[x] = alpha ? pixel : (pixel | 0xFF000000u);
        }
    }
    return image;
}

[[noreturn]] void fail()
{
    std::abort();
}

// The PNG's pixel rows, inflated by zlib, with every check a reader makes on
// the way: the signature, a header that matches the picture, chunk lengths
// inside the file and a zlib stream that ends where the data ends.
std::vector<uint8_t> inflatedRows(const QByteArray& png, int width, int height, bool alpha)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.constData(), kSignature, 8) != 0)
        fail();
    QByteArray stream;
    bool header = false;
    bool ended = false;
    qsizetype at = 8;
    while (at < png.size()) {
        if (ended || png.size() - at < 12)
            fail();
        const auto* chunk = reinterpret_cast<const uint8_t*>(png.constData() + at);
        const quint32 length = qFromBigEndian<quint32>(chunk);
        if (length > quint32(png.size() - at - 12))
            fail();
        const QByteArray type(reinterpret_cast<const char*>(chunk + 4), 4);
        const uLong crc = crc32(0, chunk + 4, uInt(length + 4));
        if (qFromBigEndian<quint32>(chunk + 8 + length) != quint32(crc))
            fail();
        if (type == "IHDR") {
            if (length != 13 || qFromBigEndian<quint32>(chunk + 8) != quint32(width) ||
                qFromBigEndian<quint32>(chunk + 12) != quint32(height) || chunk[16] != 8 ||
                chunk[17] != (alpha ? 6 : 2) || chunk[18] != 0 || chunk[19] != 0 || chunk[20] != 0)
                fail();
            header = true;
        } else if (type == "IDAT") {
            if (!header)
                fail();
            stream.append(reinterpret_cast<const char*>(chunk + 8), length);
        } else if (type == "IEND") {
            ended = true;
        } else {
            fail();
        }
        at += 12 + length;
    }
    if (!ended)
        fail();

    const size_t rowBytes = 1 + size_t(width) * (alpha ? 4 : 3);
    // One byte more than the rows need, so that a stream holding too much
    // shows as such instead of stopping zlib at the buffer's end.
    std::vector<uint8_t> rows(rowBytes * size_t(height) + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        fail();
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = rows.data();
    z.avail_out = uInt(rows.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == rows.size() - 1;
    inflateEnd(&z);
    if (!whole)
        fail();
    rows.pop_back();
    return rows;
}

void check(const QImage& image)
{
    const bool alpha = image.hasAlphaChannel();
    const QByteArray png = ImageEncoding::EncodePNG(image);
    const std::vector<uint8_t> rows = inflatedRows(png, image.width(), image.height(), alpha);
    const size_t rowBytes = 1 + size_t(image.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = rows.data() + size_t(y) * rowBytes;
        if (row[0] != 0)  // rows go unfiltered
            fail();
        ++row;
        const auto* pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = pixel[x];
            if (row[0] != qRed(p) || row[1] != qGreen(p) || row[2] != qBlue(p))
                fail();
            if (alpha && row[3] != qAlpha(p))
                fail();
            row += alpha ? 4 : 3;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const QImage image = pictureOf(data, size);
    check(image);
    // The same picture again, and its pixels with the other choice of alpha,
    // on the deflater the first one left behind.
    check(image);
    check(image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGB32 : QImage::Format_ARGB32));
    return 0;
}
