#include "platform/ImageEncoding.h"

#include "platform/PictureDeflate.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// The PNG layout we write: the signature, then chunks of
// length (4 bytes, big-endian, data only), type (4 ASCII bytes), data,
// CRC-32 (4 bytes, big-endian, over type and data).
constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
// IHDR data: width (4), height (4), bit depth, colour type, compression
// method (0: deflate), filter method (0: adaptive, per-row byte),
// interlace (0: none).
constexpr int kHeaderBytes = 13;
constexpr quint8 kBitDepth = 8;
constexpr quint8 kColourRGB = 2;
constexpr quint8 kColourRGBA = 6;
// Each row of the image data starts with its filter type; 0 leaves the row
// as it is (the deflater finds the row above by itself).
constexpr char kFilterNone = 0;
// IDAT chunks are cut at this many compressed bytes, so no chunk length can
// overflow whatever the picture's size.
constexpr int kIdatBytes = 1 << 16;

void appendChunk(QByteArray& out, const char type[4], const char* data, quint32 length)
{
    char word[4];
    qToBigEndian(length, word);
    out.append(word, 4);
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data, length);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + typeAt), uInt(length + 4));
    qToBigEndian(quint32(crc), word);
    out.append(word, 4);
}

// Per thread, reused from picture to picture: its buffers stay warm and
// allocated, and encoders on different threads share nothing.
PictureDeflater& threadDeflater()
{
    thread_local PictureDeflater deflater;
    return deflater;
}

}  // namespace

namespace ImageEncoding {

QByteArray EncodePNG(const QImage& image)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Charts arrive as RGB32 and are read as they are (no copy); other
    // formats go through Qt's conversion, which undoes premultiplication
    // exactly for the values a premultiplied image can hold. Each row is
    // then laid out in PNG's byte order (R, G, B[, A], filter byte first)
    // straight into the deflater's window: a whole converted copy of a
    // large picture costs more in fresh pages than the conversion itself.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int channels = alpha ? 4 : 3;
    const int width = rows.width();
    const int height = rows.height();
    const int rowBytes = 1 + width * channels;
    PictureDeflater& deflater = threadDeflater();
    deflater.begin(rowBytes, channels);
    for (int y = 0; y < height; ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
        std::uint8_t* to = deflater.nextRow();
        *to++ = kFilterNone;
        if (alpha) {
            for (int x = 0; x < width; ++x, to += 4) {
                to[0] = std::uint8_t(qRed(pixel[x]));
                to[1] = std::uint8_t(qGreen(pixel[x]));
                to[2] = std::uint8_t(qBlue(pixel[x]));
                to[3] = std::uint8_t(qAlpha(pixel[x]));
            }
        } else {
            // Four bytes stored per pixel, three kept: the deflater leaves
            // room past the row for the last one's spare byte.
            for (int x = 0; x < width; ++x, to += 3) {
                const quint32 rgb = qToLittleEndian(quint32(qRed(pixel[x])) | quint32(qGreen(pixel[x])) << 8 |
                                                    quint32(qBlue(pixel[x])) << 16);
                std::memcpy(to, &rgb, 4);
            }
        }
        deflater.addRow();
    }
    const std::vector<std::uint8_t>& stream = deflater.finish();

    QByteArray out;
    out.reserve(qsizetype(stream.size()) + qsizetype(stream.size() / kIdatBytes + 3) * 12 + 64);
    out.append(kSignature, sizeof kSignature);
    char header[kHeaderBytes];
    qToBigEndian(quint32(width), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = char(kBitDepth);
    header[9] = char(alpha ? kColourRGBA : kColourRGB);
    header[10] = header[11] = header[12] = 0;
    appendChunk(out, "IHDR", header, kHeaderBytes);
    for (size_t at = 0; at < stream.size(); at += kIdatBytes) {
        const size_t length = std::min(stream.size() - at, size_t(kIdatBytes));
        appendChunk(out, "IDAT", reinterpret_cast<const char*>(stream.data() + at), quint32(length));
    }
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

QByteArray EncodeJPEG(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

}  // namespace ImageEncoding
