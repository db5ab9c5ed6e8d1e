// Choosing the PNG path: the day chart (86,400 one-second points, opaque
// white background) at 705 x 254 around a 624 x 200 plot and at scale 2
// (1410 x 508 around 1248 x 400), encoded by each candidate. Every
// candidate's best time of several rounds and its bytes are printed beside
// Qt's default PNG writer; the chosen path (ImageEncoding::EncodePNG) must
// be faster than the default and keep its files within 1.3 times the
// default's bytes, and its bytes must decode to the same pixels.

#include "BenchRun.h"
#include "bench/DayChart.h"
#include "platform/ImageEncoding.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>
#ifdef VEMO_BENCH_SPNG
#include <spng.h>
#endif

namespace {

// The same count serves every candidate, so none gets more tries at a low minimum than another.
constexpr int kRounds = 9;
constexpr double kSizeLimit = 1.3;

// Qt's writer; `quality` -1 leaves its default (libpng at zlib level 6,
// every row filter tried), otherwise Qt maps it onto a zlib level.
QByteArray qtPNG(const QImage& image, int quality)
{
    QByteArray bytes;
    // The buffer writes through this pointer, so `bytes` is declared first and outlives both
    // buffer and writer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

#ifdef VEMO_BENCH_SPNG
// libspng with the given zlib level and row filter choice.
QByteArray spngPNG(const QImage& image, int level, int filters)
{
    const bool alpha = image.hasAlphaChannel();
    // SPNG_FMT_PNG below means rows already in PNG's own byte order, R, G, B and perhaps A, so the
    // picture is converted first. This happens inside the timed call, so libspng's times include
    // it.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Makes libspng collect the file in memory, where spng_get_png_buffer finds it after the last
    // row.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(rows.width());
    ihdr.height = uint32_t(rows.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // In progressive mode this call takes no pixels and only prepares for the rows that follow.
    // The finalize flag makes the last row also write the end of the file.
    int rc = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // Pixel bytes only: QImage pads each scan line to a multiple of four bytes. At 705 opaque
    // pixels a row holds 2,115 bytes but its scan line takes 2,116, which is why rows are handed
    // over one by one.
    const size_t rowBytes = size_t(rows.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < rows.height() && rc == 0; ++y)
        rc = spng_encode_row(ctx, rows.constScanLine(y), rowBytes);
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(ctx, &length, &error);
    QByteArray bytes(static_cast<const char*>(png), qsizetype(length));
    // The buffer belongs to the caller and comes from malloc. The QByteArray above holds its own
    // copy, so it can go now.
    std::free(png);
    spng_ctx_free(ctx);
    return bytes;
}
#endif

struct Candidate {
    std::string name;
    std::function<QByteArray(const QImage&)> encode;
};

// Returns the fastest round in seconds and leaves the last round's output in `bytes`.
double bestSeconds(const std::function<QByteArray(const QImage&)>& encode, const QImage& image, QByteArray& bytes)
{
    // Larger than any real round, so the first one always replaces it.
    double best = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        const auto a = std::chrono::steady_clock::now();
        bytes = encode(image);
        const auto b = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(b - a).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the application object, whose constructor picks the platform plugin.
    benchrun::useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);

    std::vector<double> x(daychart::kPoints), y(daychart::kPoints);
    const double t0 = chart::chartTime(2024, 3, 1);
    for (int i = 0; i < daychart::kPoints; ++i) {
        // One second per index: with 86,400 points the last lies at t0 + 86,399.
        x[size_t(i)] = t0 + i;
        y[size_t(i)] = daychart::sample(i);
    }

    // The order matters: the loop below takes the first entry as the baseline and the last as the
    // chosen path, so new candidates go in between.
    std::vector<Candidate> candidates = {
        {"Qt QImageWriter, default", [](const QImage& i) { return qtPNG(i, -1); }},
        {"Qt QImageWriter, quality 80 (zlib 1)", [](const QImage& i) { return qtPNG(i, 80); }},
        {"Qt QImageWriter, quality 60 (zlib 3)", [](const QImage& i) { return qtPNG(i, 60); }},
#ifdef VEMO_BENCH_SPNG
        {"libspng, zlib 6, all filters", [](const QImage& i) { return spngPNG(i, 6, SPNG_FILTER_CHOICE_ALL); }},
        {"libspng, zlib 1, all filters", [](const QImage& i) { return spngPNG(i, 1, SPNG_FILTER_CHOICE_ALL); }},
        {"libspng, zlib 3, no filter", [](const QImage& i) { return spngPNG(i, 3, SPNG_FILTER_CHOICE_NONE); }},
        {"libspng, zlib 6, no filter", [](const QImage& i) { return spngPNG(i, 6, SPNG_FILTER_CHOICE_NONE); }},
#endif
        {"EncodePNG: own deflater, no filter (chosen)", ImageEncoding::EncodePNG},
    };
#ifndef VEMO_BENCH_SPNG
    std::printf("libspng: not installed (libspng-dev), its candidates not measured\n");
#endif

    bool pass = true;
    for (double scale : {1.0, 2.0}) {
        // Drawn once per scale outside the timing, so every candidate encodes the same pixels.
        const QImage image = daychart::make(x, y, scale)->makeChartPicture();
        std::printf("\nday chart %d x %d, %s\n", image.width(), image.height(),
                    image.hasAlphaChannel() ? "with alpha" : "opaque");
        double defaultTime = 0, chosenTime = 0;
        qsizetype defaultBytes = 0, chosenBytes = 0;
        for (const Candidate& c : candidates) {
            QByteArray bytes;
            const double t = bestSeconds(c.encode, image, bytes);
            // Recognised by address, so `c` has to stay a reference; a copy would match neither
            // end of the list.
            if (&c == &candidates.front()) {
                defaultTime = t;
                defaultBytes = bytes.size();
            }
            if (&c == &candidates.back()) {
                chosenTime = t;
                chosenBytes = bytes.size();
                QImage back;
                // The decoder may pick another pixel format, and QImage's comparison needs equal
                // formats, so the result is converted back first.
                const bool same = back.loadFromData(bytes, "PNG") && back.convertToFormat(image.format()) == image;
                if (!same)
                    std::printf("  chosen path's bytes do not decode to the picture\n");
                pass = pass && same;
            }
            std::printf("  %-46s %8.2f ms %9lld bytes\n", c.name.c_str(), t * 1e3,
                        static_cast<long long>(bytes.size()));
        }
        const double timeRatio = chosenTime / defaultTime;
        // If the default gave no bytes, this is infinite or not a number, and the limit test fails
        // either way.
        const double sizeRatio = double(chosenBytes) / double(defaultBytes);
        std::printf("  chosen / default time: %.2f (target < 1.00): %s\n", timeRatio,
                    timeRatio < 1.0 ? "PASS" : "FAIL");
        // The limit itself passes: 26,000 bytes against 20,000 is 1.30. The test uses the
        // unrounded ratio, so 1.304 prints as 1.30 and still fails.
        std::printf("  chosen / default bytes: %.2f (limit %.2f): %s\n", sizeRatio, kSizeLimit,
                    sizeRatio <= kSizeLimit ? "PASS" : "FAIL");
        // Accumulates over both scales, so one miss fails the whole run while the remaining
        // figures are still printed.
        pass = pass && timeRatio < 1.0 && sizeRatio <= kSizeLimit;
    }
    return pass ? 0 : 1;
}
