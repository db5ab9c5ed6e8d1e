#include "platform/ImageEncoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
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
// as it is.
constexpr char kFilterNone = 0;
// IDAT chunks are cut at this many compressed bytes, so no chunk length can
// overflow whatever the picture's size.
constexpr int kIdatBytes = 1 << 16;

// zlib's fast matcher (levels 1-3) tuned for charts: a match may run the
// full 258 bytes and up to 64 earlier positions are tried, which finds the
// row above without the cost of lazy matching (level 4 and up).
constexpr int kLevel = 3;
constexpr int kMemLevel = 9;
constexpr int kGoodLength = 4;
constexpr int kMaxInsert = 6;
constexpr int kNiceLength = 258;
constexpr int kMaxChain = 64;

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

// Deflates `in` (everything when `finish`), cutting the output into IDAT
// chunks of `chunk`'s size; a partly filled chunk waits for more input.
bool deflateInto(z_stream& zs, const char* in, qsizetype length, bool finish, std::vector<char>& chunk,
                 QByteArray& out)
{
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    zs.avail_in = uInt(length);
    for (;;) {
        const int rc = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR)
            return false;
        const bool full = zs.avail_out == 0;
        const bool done = finish ? rc == Z_STREAM_END : zs.avail_in == 0;
        if ((full || (finish && done)) && zs.avail_out < chunk.size()) {
            appendChunk(out, "IDAT", chunk.data(), quint32(chunk.size() - zs.avail_out));
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = uInt(chunk.size());
        }
        if (done && !full)
            return true;
    }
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
    // in one reused buffer: a whole converted copy of a large picture costs
    // more in fresh pages than the conversion itself.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int channels = alpha ? 4 : 3;
    std::vector<char> row(1 + size_t(rows.width()) * size_t(channels));
    row[0] = kFilterNone;

    z_stream zs{};
    if (deflateInit2(&zs, kLevel, Z_DEFLATED, MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    deflateTune(&zs, kGoodLength, kMaxInsert, kNiceLength, kMaxChain);

    QByteArray out;
    out.reserve(qsizetype(row.size()) * rows.height() / 8 + 256);
    out.append(kSignature, sizeof kSignature);
    char header[kHeaderBytes];
    qToBigEndian(quint32(rows.width()), header);
    qToBigEndian(quint32(rows.height()), header + 4);
    header[8] = char(kBitDepth);
    header[9] = char(alpha ? kColourRGBA : kColourRGB);
    header[10] = header[11] = header[12] = 0;
    appendChunk(out, "IHDR", header, kHeaderBytes);

    std::vector<char> chunk(kIdatBytes);
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = uInt(chunk.size());
    bool ok = true;
    // Read once: QImage's size getters are calls into the library, and the
    // loop below runs once per pixel.
    const int width = rows.width();
    const int height = rows.height();
    for (int y = 0; y < height && ok; ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
        char* to = row.data() + 1;
        for (int x = 0; x < width; ++x, to += channels) {
            to[0] = char(qRed(pixel[x]));
            to[1] = char(qGreen(pixel[x]));
            to[2] = char(qBlue(pixel[x]));
            if (alpha)
                to[3] = char(qAlpha(pixel[x]));
        }
        ok = deflateInto(zs, row.data(), qsizetype(row.size()), false, chunk, out);
    }
    ok = ok && deflateInto(zs, nullptr, 0, true, chunk, out);
    deflateEnd(&zs);
    if (!ok)
        return {};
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
