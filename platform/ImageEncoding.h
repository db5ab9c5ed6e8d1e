#pragma once
// Pictures to file bytes, in one place, so every picture the program hands
// out (charts for the host, pictures saved for scripts) is encoded alike.
//
// PNG is written with our own settings rather than Qt's writer: Qt leaves
// libpng at zlib level 6 with every row filter tried, which for a chart
// (flat background, thin lines) costs many times the drawing. Rows go
// unfiltered into our own deflater (platform/PictureDeflate.h), which looks
// for repeats only where charts and gauges have them: the pixel to the left,
// the row above, and the last place the same four bytes stood. Measured on
// day charts and on every gauge type (bench/bench_png, bench/bench_gauges)
// it takes about a third of the time zlib's fast levels took and a tenth of
// Qt's, at 0.85 to 1.0 times Qt's bytes.
//
// Both functions touch nothing shared, so a caller may run them with the
// baton released.

#include <QByteArray>
#include <QImage>

namespace ImageEncoding {

// A PNG of `image`, pixel for pixel: 8-bit RGB when the image has no alpha
// channel, 8-bit RGBA (straight alpha) otherwise. Empty for a null image.
QByteArray EncodePNG(const QImage& image);

// A JPEG of `image` at `quality` (0-100, as Qt's writer takes it). Empty for
// a null image or a failed write.
QByteArray EncodeJPEG(const QImage& image, int quality);

}  // namespace ImageEncoding
