#include "chart/LineRaster.h"

#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace chart {

namespace {

// How many pixels the segments' boxes may hold, in clip areas, before the
// painter is asked instead: lines that run left to right stay well below.
constexpr double kMaxWorkPerClipArea = 12;

// One line's coverage of the clip, a byte per pixel (255: fully inked).
// Kept per thread, since pictures are rasterised on several threads at
// once, and left all zero after every line.
struct Coverage {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int left = 0, top = 0;
    // The box of pixels touched by the current line.
    int minX = 0, minY = 0, maxX = -1, maxY = -1;

    void prepare(const QRect& clip) {
        const size_t need = size_t(clip.width()) * size_t(clip.height());
        if (bytes.size() < need)
            bytes.assign(need, 0);
        width = clip.width();
        left = clip.left();
        top = clip.top();
        minX = minY = INT32_MAX;
        maxX = maxY = -1;
    }
};

thread_local Coverage tCoverage;

// The pixel range [low, high] of the clip that a box from `from` to `to`
// touches; empty (low > high) when it misses. Worked out in doubles so that
// far-off points never reach an integer conversion.
void clipRange(double from, double to, int low, int high, int& first, int& last) {
    const double f = std::floor(from), t = std::floor(to);
    if (!(t >= low) || !(f <= high)) {
        first = 1;
        last = 0;
        return;
    }
    first = f < low ? low : int(f);
    last = t > high ? high : int(t);
}

// Ink of the capsule of radius `reach` around segment a-b into the
// coverage: 1 inside, falling to 0 over the last pixel.
void capsule(Coverage& cov, const QRect& clip, QPointF a, QPointF b, double reach) {
    // A point that is not a number has nowhere to be drawn.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    int x0, x1, y0, y1;
    clipRange(std::min(a.x(), b.x()) - reach, std::max(a.x(), b.x()) + reach, clip.left(), clip.right(), x0, x1);
    clipRange(std::min(a.y(), b.y()) - reach, std::max(a.y(), b.y()) + reach, clip.top(), clip.bottom(), y0, y1);
    if (x0 > x1 || y0 > y1)
        return;
    cov.minX = std::min(cov.minX, x0);
    cov.maxX = std::max(cov.maxX, x1);
    cov.minY = std::min(cov.minY, y0);
    cov.maxY = std::max(cov.maxY, y1);
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    const double inv = len2 > 0 ? 1 / len2 : 0;
    const double outer2 = reach * reach;
    const double inner = std::max(0.0, reach - 1);
    const double inner2 = inner * inner;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        std::uint8_t* row = cov.bytes.data() + size_t(y - cov.top) * size_t(cov.width) - cov.left;
        for (int x = x0; x <= x1; ++x) {
            // Dense lines ink most pixels fully many times over: a full
            // pixel cannot take more.
            if (row[x] == 255)
                continue;
            const double px = x + 0.5 - a.x();
            const double t = std::clamp((px * dx + py * dy) * inv, 0.0, 1.0);
            const double qx = px - t * dx, qy = py - t * dy;
            const double d2 = qx * qx + qy * qy;
            if (d2 >= outer2)
                continue;
            const std::uint8_t ink =
                d2 <= inner2 ? 255 : std::uint8_t(std::lround(std::min(1.0, reach - std::sqrt(d2)) * 255));
            if (ink > row[x])
                row[x] = ink;
        }
    }
}

// Lays the colour over the image where the coverage has ink, and clears the
// coverage behind it.
void composite(Coverage& cov, QImage& image, const QColor& colour) {
    const QRgb src = qPremultiply(colour.rgba());
    const unsigned sa = qAlpha(src), sr = qRed(src), sg = qGreen(src), sb = qBlue(src);
    auto mix = [](unsigned s, unsigned k, unsigned d, unsigned keep) { return (s * k + d * keep + 127) / 255; };
    for (int y = cov.minY; y <= cov.maxY; ++y) {
        std::uint8_t* row = cov.bytes.data() + size_t(y - cov.top) * size_t(cov.width) - cov.left;
        // The painter draws into this same memory; it is not detached.
        QRgb* line = reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y)));
        for (int x = cov.minX; x <= cov.maxX; ++x) {
            const unsigned k = row[x];
            if (k == 0)
                continue;
            row[x] = 0;
            const QRgb d = line[x];
            const unsigned a = (sa * k + 127) / 255;
            const unsigned keep = 255 - a;
            line[x] = qRgba(int(mix(sr, k, qRed(d), keep)), int(mix(sg, k, qGreen(d), keep)),
                            int(mix(sb, k, qBlue(d), keep)), int(a + (qAlpha(d) * keep + 127) / 255));
        }
    }
}

} // namespace

QImage* LineRaster::directTarget(QPainter& p, QRect& clip) {
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!p.deviceTransform().isIdentity() || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    clip = image->rect();
    if (p.hasClipping()) {
        const QRegion region = p.clipRegion();
        if (region.rectCount() > 1)
            return nullptr;
        clip &= region.boundingRect();
    }
    return image;
}

bool LineRaster::stroke(QImage& image, const QRect& clip, const std::vector<std::vector<QPointF>>& runs,
                        double width, const QColor& colour) {
    if (clip.isEmpty() || width <= 0 || colour.alpha() == 0)
        return true;
    const double reach = width / 2 + 0.5;
    double work = 0;
    for (const auto& run : runs) {
        for (size_t k = 0; k < run.size(); ++k) {
            const QPointF a = run[k], b = k + 1 < run.size() ? run[k + 1] : run[k];
            // Segments with an end that is not a number are skipped when inking.
            if (std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y()))
                work += (std::abs(b.x() - a.x()) + 2 * reach + 1) * (std::abs(b.y() - a.y()) + 2 * reach + 1);
            if (k + 2 >= run.size())
                break;
        }
    }
    if (work > kMaxWorkPerClipArea * double(clip.width()) * double(clip.height()) + 1e6)
        return false;
    Coverage& cov = tCoverage;
    cov.prepare(clip);
    for (const auto& run : runs) {
        if (run.size() == 1)
            capsule(cov, clip, run.front(), run.front(), reach);
        for (size_t k = 0; k + 1 < run.size(); ++k)
            capsule(cov, clip, run[k], run[k + 1], reach);
    }
    if (cov.maxX >= cov.minX)
        composite(cov, image, colour);
    return true;
}

} // namespace chart
