/*
 * Draws shapes, pictures and text through a QPainter, each with an optional blurred shadow
 * beneath. A drawing method works out the shape's bounds and passes them with a key and a drawing
 * function to paint, which sets the clip and origin, runs the function in the shadow colour on a
 * separate image if no cached one fits, and then runs it in the shape's own colour. Surfaces made
 * by Clip share one shadow and dash context, while colour, pen and text settings are copied. The
 * shadow cache is kept per thread and outlives the surfaces.
 */
#include "ui/common/Graphics.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

namespace ui {

void GraphicsContext::SetShadowWithColor(double xOffset, double yOffset, double blur, std::optional<QColor> color)
{
    shadowX = xOffset;
    shadowY = yOffset;
    shadowBlur = blur;
    shadowColor = color;
}

void GraphicsContext::SetLineDash(double phase, const float* lengths, int count)
{
    dashPhase = phase;
    dashLengths.clear();
    // The lengths are copied, so the caller's array may go away; a negative count gives solid
    // lines, as a null array does.
    if (lengths)
        dashLengths.assign(lengths, lengths + std::max(0, count));
}

QColor CreateGenericGray(double level, double alpha)
{
    QColor grey;
    grey.setRgbF(float(level), float(level), float(level), float(alpha));
    return grey;
}

namespace {

// Three box blurs of radius r come close to a Gaussian of sigma about r,
// which is what a blur of 2r gives on the original platform.
void boxBlurAlpha(std::vector<quint8>& alpha, int width, int height, int radius)
{
    if (radius <= 0)
        return;
    // One scratch line serves rows and columns. Results go here first because the running sum
    // still reads unblurred values behind the current one.
    std::vector<quint8> line(size_t(std::max(width, height)));
    const int window = 2 * radius + 1;
    auto blurLine = [&](quint8* data, int count, int stride) {
        int sum = 0;
        // The window starts centred on element 0, with places outside the image counted as zero.
        // For radius 1 and values 0, 90, 0 the sum is 90 at each position, so 90 / 3 spreads the
        // peak to 30, 30, 30.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? data[ptrdiff_t(i) * stride] : 0;
        for (int i = 0; i < count; ++i) {
            line[size_t(i)] = quint8(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= data[ptrdiff_t(out) * stride];
            if (in < count)
                sum += data[ptrdiff_t(in) * stride];
        }
        for (int i = 0; i < count; ++i)
            data[ptrdiff_t(i) * stride] = line[size_t(i)];
    };
    // Each pass spreads alpha by up to one radius, which is why paint leaves a margin of three
    // radii.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurLine(alpha.data() + size_t(y) * size_t(width), width, 1);
        for (int x = 0; x < width; ++x)
            blurLine(alpha.data() + x, height, width);
    }
}

// A measure in a shadow's key, in 1/64 pixel: integer text is cheap.
std::string fixedText(double value)
{
    return std::to_string(std::llround(value * 64.0));
}

// Shadows made on this thread, by shape; cleared when it grows large.
std::unordered_map<std::string, QImage>& shadowCache()
{
    thread_local std::unordered_map<std::string, QImage> cache;
    return cache;
}

// The shape drawn by `draw` in the shadow's colour, blurred, on an image of
// the area plus `margin` device pixels on each side.
QImage makeShadow(const QRectF& area, double dpr, int radius, int margin, const QColor& colour,
                  const std::function<void(QPainter&)>& draw)
{
    const int w = int(std::ceil(area.width() * dpr)) + 2 * margin;
    const int h = int(std::ceil(area.height() * dpr)) + 2 * margin;
    QImage shape(w, h, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The block destroys the painter, and so finishes the drawing, before the pixels are read.
        QPainter sp(&shape);
        // Points pass through these in reverse order: the area's corner moves to the origin, is
        // scaled to device pixels, then shifted by the margin, which therefore stays in device
        // pixels.
        sp.translate(margin, margin);
        sp.scale(dpr, dpr);
        sp.translate(-area.topLeft());
        draw(sp);
    }
    std::vector<quint8> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = quint8(qAlpha(row[x]));
    }
    boxBlurAlpha(alpha, w, h, radius);
    const double colourAlpha = colour.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = int(alpha[size_t(y) * size_t(w) + size_t(x)] * colourAlpha);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    // Set last, since a painter opened on an image that already had the ratio would scale by it on
    // top of scale(dpr).
    shape.setDevicePixelRatio(dpr);
    return shape;
}

}  // namespace

Graphics::Graphics(QPainter& painter, const QSizeF& size)
    : m_painter(&painter), m_context(std::make_shared<GraphicsContext>()), m_clip(QPointF(0, 0), size)
{}

Graphics::Graphics(QPainter& painter, std::shared_ptr<GraphicsContext> context, const QRectF& clip)
    : m_painter(&painter), m_context(std::move(context)), m_clip(clip)
{}

Graphics Graphics::Clip(double x, double y, double width, double height) const
{
    // A negative size becomes zero. On a surface at (10, 10), Clip(5, 5, 20, 20) starts at (15,
    // 15) in the painter's coordinates.
    const QRectF wanted(m_clip.left() + x, m_clip.top() + y, std::max(0.0, width), std::max(0.0, height));
    // The clipped surface's origin is the asked rectangle's corner even where
    // the parent cuts it; what it shows is the intersection.
    Graphics clipped(*m_painter, m_context, wanted);
    clipped.m_parentClip = m_parentClip.isNull() ? m_clip : m_parentClip.intersected(m_clip);
    // Copies, not links: a later change on either surface does not reach the other, unlike a
    // change to the context.
    clipped.ForeColor = ForeColor;
    clipped.PenWidth = PenWidth;
    clipped.PenHeight = PenHeight;
    clipped.TextSize = TextSize;
    clipped.TextFont = TextFont;
    return clipped;
}

QFont Graphics::font() const
{
    QFont f(TextFont);
    // Qt takes whole pixel sizes above zero, so 12.4 becomes 12 and anything that rounds below 1
    // becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(TextSize))));
    return f;
}

double Graphics::StringWidth(const QString& text) const
{
    return QFontMetricsF(font()).horizontalAdvance(text);
}

double Graphics::TextAscent() const
{
    return QFontMetricsF(font()).ascent();
}

// Calls `draw` with the shadow colour to build a shadow and with a null pointer for the shape
// itself, so one function must give the same outline for both. Everything a shape's look depends
// on apart from size, position and colour must be in `shapeKey`, or a wrong shadow would be
// reused.
template <class Draw>
void Graphics::paint(const QRectF& bounds, const std::string& shapeKey, Draw draw)
{
    QPainter& p = *m_painter;
    p.save();
    QRectF visible = m_clip;
    if (!m_parentClip.isNull())
        visible = visible.intersected(m_parentClip);
    // Both rectangles are in the painter's coordinates, so the clip is set before the origin
    // moves; intersecting keeps a clip the caller had set.
    p.setClipRect(visible, Qt::IntersectClip);
    p.translate(m_clip.topLeft());

    const GraphicsContext& ctx = *m_context;
    if (ctx.shadowColor && ctx.shadowColor->alpha() > 0 && bounds.isValid()) {
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const int radius = int(std::lround(ctx.shadowBlur / 2.0));
        // Blur 4 gives radius 2 and margin 8: three passes of 2, and 2 to spare.
        const int margin = 3 * radius + 2;
        const QRectF area = bounds.adjusted(-1, -1, 1, 1);
        // The same shape at the same sub-pixel phase casts the same shadow:
        // markers and boxes repeat from paint to paint, so their blurred
        // shadows are made once.
        std::string key;
        if (!shapeKey.empty()) {
            key = shapeKey;
            key += '|' + fixedText(area.width()) + 'x' + fixedText(area.height());
            // floor keeps the fraction positive left of the origin too: -0.25 gives 0.75, written
            // as 48.
            key += '@' + fixedText(area.left() - std::floor(area.left())) + ',' +
                   fixedText(area.top() - std::floor(area.top()));
            key += '/' + std::to_string(radius) + '/' + fixedText(dpr) + '/' + std::to_string(ctx.shadowColor->rgba());
        }
        QImage shape;
        if (!key.empty()) {
            auto found = shadowCache().find(key);
            if (found != shadowCache().end())
                shape = found->second;
        }
        if (shape.isNull()) {
            shape = makeShadow(area, dpr, radius, margin, *ctx.shadowColor,
                               [&](QPainter& sp) { draw(sp, &*ctx.shadowColor); });
            if (!key.empty()) {
                if (shadowCache().size() > 512)
                    shadowCache().clear();
                shadowCache().emplace(key, shape);
            }
        }
        // Offsets are device pixels, y up.
        const QPointF at(area.left() - margin / dpr + ctx.shadowX / dpr, area.top() - margin / dpr - ctx.shadowY / dpr);
        // The image begins a margin outside the area: at ratio 2 and margin 8, 4 units left and
        // above, before the offset is added.
        p.drawImage(at, shape);
    }
    draw(p, nullptr);
    p.restore();
}

void Graphics::DrawPicture(const QImage& picture, double x, double y)
{
    if (picture.isNull())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    // The shadow is cast by the whole rectangle, transparent pixels included. The empty key keeps
    // it out of the cache.
    paint(QRectF(QPointF(x, y), size), std::string(), [&](QPainter& p, const QColor* shadow) {
        if (shadow)
            p.fillRect(QRectF(QPointF(x, y), size), *shadow);
        else
            p.drawImage(QPointF(x, y), picture);
    });
}

void Graphics::DrawLine(double x1, double y1, double x2, double y2)
{
    const double pw = std::max(1.0, PenWidth);
    const std::vector<float> dash = m_context->dashLengths;
    const double phase = m_context->dashPhase;
    const QColor colour = ForeColor;
    // The framework's pen hangs right of and below the line's points, and
    // covers both end points' pixels.
    QPointF a(x1 + pw / 2, y1 + pw / 2);
    QPointF b(x2 + pw / 2, y2 + pw / 2);
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Both ends move outwards by half a pen because the flat cap adds nothing: with pen 2, (0, 0)
    // to (10, 0) becomes (0, 1) to (12, 1).
    if (length > 0) {
        const QPointF unit = (b - a) / length;
        a -= unit * (pw / 2);
        b += unit * (pw / 2);
    }
    const QRectF bounds = QRectF(a, b).normalized().adjusted(-pw, -pw, pw, pw);
    std::string key = "line " + fixedText(b.x() - a.x()) + ' ' + fixedText(b.y() - a.y()) + ' ' + fixedText(pw) + ' ' +
                      fixedText(phase);
    for (float length : dash)
        key += ' ' + fixedText(length);
    paint(bounds, key, [&](QPainter& p, const QColor* shadow) {
        QPen pen(shadow ? *shadow : colour);
        pen.setWidthF(pw);
        pen.setCapStyle(Qt::FlatCap);
        if (!dash.empty()) {
            QList<qreal> pattern;
            // Qt measures dashes in pen widths and wants an even count: a single length 6 with pen
            // 2 becomes 3 on, 3 off.
            for (float length : dash)
                pattern.append(qreal(length) / pw);
            if (pattern.size() % 2)
                pattern.append(pattern.last());
            pen.setDashPattern(pattern);
            pen.setDashOffset(phase / pw);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(pen);
        if (a == b)
            p.fillRect(QRectF(a - QPointF(pw / 2, pw / 2), QSizeF(pw, pw)), pen.color());
        else
            p.drawLine(a, b);
    });
}

void Graphics::FillRect(double x, double y, double width, double height)
{
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, "rect", [&](QPainter& p, const QColor* shadow) { p.fillRect(r, shadow ? *shadow : colour); });
}

void Graphics::DrawRect(double x, double y, double width, double height)
{
    const double pw = std::max(1.0, PenWidth);
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, "frame " + fixedText(pw), [&](QPainter& p, const QColor* shadow) {
        const QColor c = shadow ? *shadow : colour;
        // The pen lies inside the rectangle.
        p.fillRect(QRectF(x, y, width, pw), c);
        p.fillRect(QRectF(x, y + height - pw, width, pw), c);
        p.fillRect(QRectF(x, y, pw, height), c);
        p.fillRect(QRectF(x + width - pw, y, pw, height), c);
    });
}

void Graphics::FillRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight)
{
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, "fillround " + fixedText(arcWidth) + ' ' + fixedText(arcHeight), [&](QPainter& p, const QColor* shadow) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow ? *shadow : colour);
        // Qt takes radii, so the arc's width and height are halved.
        p.drawRoundedRect(r, arcWidth / 2, arcHeight / 2);
    });
}

void Graphics::DrawRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight)
{
    const double pw = std::max(1.0, PenWidth);
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, "round " + fixedText(pw) + ' ' + fixedText(arcWidth) + ' ' + fixedText(arcHeight),
          [&](QPainter& p, const QColor* shadow) {
              p.setRenderHint(QPainter::Antialiasing, true);
              QPen pen(shadow ? *shadow : colour);
              pen.setWidthF(pw);
              p.setPen(pen);
              p.setBrush(Qt::NoBrush);
              // Qt centres the stroke on the outline: with pen 2 a 20-wide rectangle is drawn from
              // 1 to 19 and inks 0 to 20. The radii shrink by the same half pen, so the outer
              // curve keeps the asked arc.
              const QRectF inner = r.adjusted(pw / 2, pw / 2, -pw / 2, -pw / 2);
              p.drawRoundedRect(inner, std::max(0.0, arcWidth / 2 - pw / 2), std::max(0.0, arcHeight / 2 - pw / 2));
          });
}

void Graphics::FillOval(double x, double y, double width, double height)
{
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, std::string("filloval"), [&](QPainter& p, const QColor* shadow) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow ? *shadow : colour);
        p.drawEllipse(r);
    });
}

void Graphics::DrawOval(double x, double y, double width, double height)
{
    const double pw = std::max(1.0, PenWidth);
    const QRectF r(x, y, width, height);
    const QColor colour = ForeColor;
    paint(r, "oval " + fixedText(pw), [&](QPainter& p, const QColor* shadow) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(shadow ? *shadow : colour);
        pen.setWidthF(pw);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(pw / 2, pw / 2, -pw / 2, -pw / 2));
    });
}

void Graphics::DrawString(const QString& text, double x, double y)
{
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const QRectF bounds(x, y - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    const QColor colour = ForeColor;
    // Neither the text nor the font is in a key, so caching is off; a shared key could give one
    // text another's shadow.
    paint(bounds, std::string(), [&](QPainter& p, const QColor* shadow) {
        p.setFont(f);
        p.setPen(shadow ? *shadow : colour);
        p.drawText(QPointF(x, y), text);
    });
}

}  // namespace ui
