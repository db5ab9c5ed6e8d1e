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

// The pixel range [low, high] of the clip that a box from `from` to `to`
// touches; empty (low > high) when it misses. Worked out in doubles so that
// far-off points never reach an integer conversion.
void clipRange(double from, double to, int low, int high, int& first, int& last)
{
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
void capsule(LineRaster::Ink& cov, QPointF a, QPointF b, double reach)
{
    // A point that is not a number has nowhere to be drawn.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    const QRect& box = cov.box;
    int x0, x1, y0, y1;
    clipRange(std::min(a.x(), b.x()) - reach, std::max(a.x(), b.x()) + reach, box.left(), box.right(), x0, x1);
    clipRange(std::min(a.y(), b.y()) - reach, std::max(a.y(), b.y()) + reach, box.top(), box.bottom(), y0, y1);
    if (x0 > x1 || y0 > y1)
        return;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    const double inv = len2 > 0 ? 1 / len2 : 0;
    const double outer2 = reach * reach;
    const double inner = std::max(0.0, reach - 1);
    const double inner2 = inner * inner;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        std::uint8_t* row = cov.coverage.data() + size_t(y - box.top()) * size_t(box.width()) - box.left();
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

}  // namespace

QImage* LineRaster::directTarget(QPainter& p, QRect& clip)
{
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

std::optional<LineRaster::Ink> LineRaster::ink(const QRect& clip, const std::vector<std::vector<QPointF>>& runs,
                                               double width)
{
    Ink ink;
    if (clip.isEmpty() || width <= 0)
        return ink;
    const double reach = width / 2 + 0.5;
    double work = 0;
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const auto& run : runs) {
        for (size_t k = 0; k < run.size(); ++k) {
            const QPointF a = run[k], b = k + 1 < run.size() ? run[k + 1] : run[k];
            // Segments with an end that is not a number are skipped when inking.
            if (std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y())) {
                work += (std::abs(b.x() - a.x()) + 2 * reach + 1) * (std::abs(b.y() - a.y()) + 2 * reach + 1);
                left = std::min({left, a.x(), b.x()});
                right = std::max({right, a.x(), b.x()});
                top = std::min({top, a.y(), b.y()});
                bottom = std::max({bottom, a.y(), b.y()});
            }
            if (k + 2 >= run.size())
                break;
        }
    }
    if (work > kMaxWorkPerClipArea * double(clip.width()) * double(clip.height()) + 1e6)
        return std::nullopt;
    if (!(left <= right))
        return ink;
    // Only the pixels the capsules can reach take a coverage byte.
    int x0, x1, y0, y1;
    clipRange(left - reach, right + reach, clip.left(), clip.right(), x0, x1);
    clipRange(top - reach, bottom + reach, clip.top(), clip.bottom(), y0, y1);
    if (x0 > x1 || y0 > y1)
        return ink;
    ink.box = QRect(QPoint(x0, y0), QPoint(x1, y1));
    ink.coverage.assign(size_t(ink.box.width()) * size_t(ink.box.height()), 0);
    for (const auto& run : runs) {
        if (run.size() == 1)
            capsule(ink, run.front(), run.front(), reach);
        for (size_t k = 0; k + 1 < run.size(); ++k)
            capsule(ink, run[k], run[k + 1], reach);
    }
    return ink;
}

void LineRaster::composite(QImage& image, const Ink& ink, const QColor& colour)
{
    // Only the part of the picture the image has (the clip it was inked
    // for lies within it).
    const QRect box = ink.box & image.rect();
    if (box.isEmpty() || colour.alpha() == 0)
        return;
    const QRgb src = qPremultiply(colour.rgba());
    const unsigned sa = qAlpha(src), sr = qRed(src), sg = qGreen(src), sb = qBlue(src);
    auto mix = [](unsigned s, unsigned k, unsigned d, unsigned keep) { return (s * k + d * keep + 127) / 255; };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const std::uint8_t* row =
            ink.coverage.data() + size_t(y - ink.box.top()) * size_t(ink.box.width()) - ink.box.left();
        // The painter draws into this same memory; it is not detached.
        QRgb* line = reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y)));
        for (int x = box.left(); x <= box.right(); ++x) {
            const unsigned k = row[x];
            if (k == 0)
                continue;
            const QRgb d = line[x];
            const unsigned a = (sa * k + 127) / 255;
            const unsigned keep = 255 - a;
            line[x] = qRgba(int(mix(sr, k, qRed(d), keep)), int(mix(sg, k, qGreen(d), keep)),
                            int(mix(sb, k, qBlue(d), keep)), int(a + (qAlpha(d) * keep + 127) / 255));
        }
    }
}

}  // namespace chart
