#pragma once
// Pictures to file bytes, in one place, so every picture the program hands
// out (charts for the host, pictures saved for scripts) is encoded alike.
//
// PNG is written with our own settings rather than Qt's writer: Qt leaves
// libpng at zlib level 6 with every row filter tried, which for a chart
// (flat background, thin lines) costs many times the drawing. Rows go
// unfiltered into zlib's fast matcher (level 3) allowed to follow matches
// the full 258 bytes, so a row equal to the one above becomes a few long
// matches. Measured on day charts (bench/bench_png) this is about one
// eighth of Qt's time at 0.9 to 1.1 times its bytes.
//
// Both functions touch nothing shared, so a caller may run them with the
// baton released.

#include <QByteArray>
#include <QImage>

namespace ImageEncoding {

// A PNG of `image`, pixel for pixel: 8-bit RGB when the image has no alpha
// channel, 8-bit RGBA (straight alpha) otherwise. Empty for a null image or
// when zlib cannot start.
QByteArray EncodePNG(const QImage& image);

// A JPEG of `image` at `quality` (0-100, as Qt's writer takes it). Empty for
// a null image or a failed write.
QByteArray EncodeJPEG(const QImage& image, int quality);

}  // namespace ImageEncoding
