/*
 * Draws a round gauge: a scale bent along an arc, coloured shapes behind it, and pointers turning
 * about its centre. The add methods only record shapes, each with an order number, and read
 * neither centre nor scale, so they may be called before or after setMeter. At paint time angleOf
 * turns a value into an angle and polar turns an angle and radius into a point; ticks, labels,
 * zones and pointers rest on these two. paintContent draws the shapes, then the scale over them,
 * while paintTopContent draws the pointers and their cap.
 */
#include "chart/AngularMeter.h"

#include <QConicalGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {
constexpr double kDeg = M_PI / 180.0;
// The sign is kept: a negative radius is dealt with at paint time, where paintAnnulus raises the
// inner one to 0 and draws nothing if the outer is not above 0.
int clampLength(int v)
{
    return std::clamp(v, -4 * kMaxDevicePixels, 4 * kMaxDevicePixels);
}
// Ten turns either way is the limit; an angle that cannot be plotted becomes the fallback.
double finiteAngle(double a, double fallback)
{
    return isPlottable(a) ? std::clamp(a, -3600.0, 3600.0) : fallback;
}
}  // namespace

AngularMeter::AngularMeter(int width, int height, int bgColour, int edgeColour, int raisedEffect, double scaleFactor)
    : BaseMeter(width, height, bgColour, edgeColour, raisedEffect, scaleFactor)
{
    // By default the dial is centred and leaves 10 pixels to the nearer sides: 200 by 120 gives
    // centre (100, 60) and radius 50. A side under 20 would make the radius negative, hence the
    // floor of 0.
    m_cx = width / 2;
    m_cy = height / 2;
    m_radius = std::max(0, std::min(width, height) / 2 - 10);
}

void AngularMeter::setMeter(int cx, int cy, int radius, double startAngle, double endAngle)
{
    m_cx = std::clamp(cx, -4 * kMaxChartSide, 4 * kMaxChartSide);
    m_cy = std::clamp(cy, -4 * kMaxChartSide, 4 * kMaxChartSide);
    m_radius = std::clamp(radius, 0, 4 * kMaxChartSide);
    // Unusable angles fall back to 0 and 360 separately, so two of them give a full circle. The
    // end may be smaller than the start; the scale then runs counter-clockwise.
    m_startAngle = finiteAngle(startAngle, 0);
    m_endAngle = finiteAngle(endAngle, 360);
    touch();
}

void AngularMeter::addRing(int startRadius, int endRadius, int fillColour, int edgeColour)
{
    m_rings.push_back({clampLength(startRadius), clampLength(endRadius), fillColour, edgeColour, nextShapeOrder()});
    touch();
}

void AngularMeter::addScaleBackground(int radius, int fillColour, int edgeWidth, int edgeColour, int scaleRadius)
{
    m_backgrounds.push_back({std::clamp(radius, 0, 4 * kMaxChartSide), fillColour, std::clamp(edgeWidth, 0, 100),
                             edgeColour, scaleRadius, nextShapeOrder()});
    touch();
}

void AngularMeter::addZone(double startValue, double endValue, int startRadius, int endRadius, int fillColour,
                           int edgeColour)
{
    // The values are stored as given and become angles only when painted, so a zone follows later
    // changes of the scale or the angles.
    m_zones.push_back({startValue, endValue, clampLength(startRadius), clampLength(endRadius), fillColour, edgeColour,
                       nextShapeOrder()});
    touch();
}

double AngularMeter::angleOf(double value) const
{
    // From -90 to 90 degrees, a value a quarter along the scale lies at -90 + 0.25 * 180 = -45.
    // With the end below the start the difference is negative and the same sum runs backwards.
    return m_startAngle + scaleFraction(value) * (m_endAngle - m_startAngle);
}

QPointF AngularMeter::polar(double angleDeg, double r) const
{
    // Sine goes to x and cosine, negated because y grows downwards, to y: angle 0 lands at (cx, cy
    // - r) and angle 90 at (cx + r, cy).
    const double a = angleDeg * kDeg;
    return QPointF(m_cx + r * std::sin(a), m_cy - r * std::cos(a));
}

QPointF AngularMeter::pointAt(double value, double r) const
{
    return polar(angleOf(value), r);
}

bool AngularMeter::fullCircle() const
{
    // The tolerance absorbs rounding in the angles, and a sweep in either direction counts.
    return std::fabs(m_endAngle - m_startAngle) >= 360 - 1e-9;
}

QPolygonF AngularMeter::pointerOutline(int i) const
{
    const MeterPointer* ptr = getPointer(i);
    if (!ptr || isNoValue(ptr->value()))
        return {};
    const double a = angleOf(ptr->value()) * kDeg;
    // dir points from the centre towards the value; across is dir turned a quarter clockwise, so
    // the two form the pointer's own axes.
    const QPointF dir(std::sin(a), -std::cos(a));
    const QPointF across(std::cos(a), std::sin(a));
    // Offsets are fractions of the radius. The default start is negative, which puts a short tail
    // behind the pivot: at radius 100 the pointer runs from -15 to 95.
    const double start = ptr->hasOffsets() ? ptr->startOffset() : -0.15;
    const double end = ptr->hasOffsets() ? ptr->endOffset() : 0.95;
    // The radius counts only up to 85 here, so on larger dials pointers grow longer but not
    // thicker: the base half width stops at 0.06 * 85 = 5.1.
    const double half =
        0.06 * std::min(double(m_radius), 85.0) * ptr->widthRatio() * MeterPointer::halfWidthFactor(ptr->shape());
    QPolygonF out;
    for (const QPointF& q : MeterPointer::outline(ptr->shape())) {
        // In the shape's outline x runs along the pointer, 0 at its start and 1 at its end, and y
        // runs across it in half widths.
        const double r = m_radius * (start + q.x() * (end - start));
        out << QPointF(m_cx, m_cy) + dir * r + across * (q.y() * half);
    }
    return out;
}

QPointF AngularMeter::pointerTip(int i) const
{
    const MeterPointer* ptr = getPointer(i);
    if (!ptr)
        return {};
    // Must use the same default end as pointerOutline, or the reported tip leaves the drawn one.
    const double end = ptr->hasOffsets() ? ptr->endOffset() : 0.95;
    return pointAt(ptr->value(), m_radius * end);
}

QPointF AngularMeter::labelCentre(double v) const
{
    return labelCentre(v, labelBlock(v).boxSize());
}

QPointF AngularMeter::labelCentre(double v, const QSizeF& s) const
{
    // A label 40 wide and 12 high has a half extent of 20 at three o'clock, but 6 at twelve.
    const double a = angleOf(v) * kDeg;
    // Half the label's extent along the radius, so its near edge keeps the
    // offset from the ticks whatever its angle.
    const double halfExtent = std::fabs(std::sin(a)) * s.width() / 2 + std::fabs(std::cos(a)) * s.height() / 2;
    const double off = logical(labelOffset());
    // Inside labels must also clear the major ticks, which point inwards. With radius 100, offset
    // 5 and half extent 6 the centre lies at 81 inside or 111 outside.
    const double r = labelsInside() ? m_radius - kMajorTickLength - off - halfExtent : m_radius + off + halfExtent;
    return pointAt(v, r);
}

void AngularMeter::paintAnnulus(QPainter& p, double a0, double a1, double r0, double r1, const QBrush& brush,
                                int edge) const
{
    // The radii may come in either order.
    const double inner = std::max(0.0, std::min(r0, r1)), outer = std::max(r0, r1);
    if (outer <= 0)
        return;
    QPainterPath path;
    const QRectF outerRect(m_cx - outer, m_cy - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(m_cx - inner, m_cy - inner, 2 * inner, 2 * inner);
    // Qt's arcs: 0 at three o'clock, counter-clockwise; ours: 0 up, clockwise.
    const double qStart = 90 - a0, qSweep = -(a1 - a0);
    // A whole ring is two ellipses, and the odd-even rule leaves the inner one as a hole.
    if (std::fabs(a1 - a0) >= 360 - 1e-9) {
        path.addEllipse(outerRect);
        if (inner > 0)
            path.addEllipse(innerRect);
        path.setFillRule(Qt::OddEvenFill);
    } else {
        // The outline follows the outer arc, then the inner arc in the opposite direction; arcTo
        // adds the straight side between them and closeSubpath the other. For 0 to 90 degrees Qt
        // goes from 90 to 0 outside and back to 90 inside. Without an inner radius it is a pie
        // slice through the centre.
        path.arcMoveTo(outerRect, qStart);
        path.arcTo(outerRect, qStart, qSweep);
        if (inner > 0)
            path.arcTo(innerRect, qStart + qSweep, -qSweep);
        else
            path.lineTo(m_cx, m_cy);
        path.closeSubpath();
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, brush);
    if (edge != -1 && !isInvisible(edge)) {
        p.setPen(QPen(toQColor(edge), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

void AngularMeter::paintColorScale(QPainter& p, const ColorScale& cs) const
{
    if (cs.stops.empty())
        return;
    const double first = cs.stops.front().first;
    // A single stop colours the scale from its value up to the upper limit.
    const double last = cs.stops.size() > 1 ? cs.stops.back().first : upperLimit();
    // Equal angles leave no band to fill.
    const double a0 = angleOf(first), a1 = angleOf(last);
    if (a0 == a1)
        return;
    // The band's outline, its radii running from the start pair to the end
    // pair along the whole scale, one point per degree each side.
    const double span = upperLimit() - lowerLimit();
    const int steps = std::clamp(int(std::ceil(std::fabs(a1 - a0))), 1, 720);
    auto radiiAt = [&](double v, double* inner, double* outer) {
        // The fraction is taken over the whole scale, not the band, so a band starting halfway
        // starts with halfway radii. A negative width grows towards the centre, hence the min and
        // max below.
        const double f = span != 0 ? std::clamp((v - lowerLimit()) / span, 0.0, 1.0) : 0;
        const double pos = logical(cs.startPos) + (logical(cs.endPos) - logical(cs.startPos)) * f;
        const double w = logical(cs.startWidth) + (logical(cs.endWidth) - logical(cs.startWidth)) * f;
        *inner = std::max(0.0, std::min(pos, pos + w));
        *outer = std::max(0.0, std::max(pos, pos + w));
    };
    QPolygonF outerEdge, innerEdge;
    for (int k = 0; k <= steps; ++k) {
        const double v = first + (last - first) * k / steps;
        double in = 0, out = 0;
        radiiAt(v, &in, &out);
        const double a = a0 + (a1 - a0) * k / steps;
        outerEdge << polar(a, out);
        // Prepending reverses the inner edge, so that joined to the outer one it makes a single
        // loop that does not cross itself.
        innerEdge.prepend(polar(a, in));
    }
    QPainterPath path;
    path.addPolygon(outerEdge + innerEdge);
    path.closeSubpath();
    // One conical gradient round the centre: no seams between slices.
    // Qt's gradient runs counter-clockwise from its angle (0 at three
    // o'clock); ours run clockwise from twelve.
    const double hi = std::max(a0, a1);
    // Starting at the largest angle makes positions grow as our angles fall: with hi 135, the stop
    // at 135 gets position 0 and one at 0 gets 135 / 360 = 0.375.
    QConicalGradient g(QPointF(m_cx, m_cy), 90 - hi);
    auto colourOf = [](int c) { return isInvisibleData(c) ? QColor(0, 0, 0, 0) : toQColor(c); };
    if (cs.stops.size() == 1) {
        g.setColorAt(0, colourOf(cs.stops.front().second));
        g.setColorAt(1, colourOf(cs.stops.front().second));
    } else {
        for (const auto& stop : cs.stops)
            g.setColorAt(std::clamp((hi - angleOf(stop.first)) / 360.0, 0.0, 1.0), colourOf(stop.second));
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, g);
    if (cs.edgeColour != -1 && !isInvisible(cs.edgeColour)) {
        p.setPen(QPen(toQColor(cs.edgeColour), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

void AngularMeter::paintContent(QPainter& p, PaintWork)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Rings, backgrounds, zones and colour scales in the order they were added.
    struct Item {
        quint64 order;
        int kind;
        size_t index;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < m_rings.size(); ++i)
        items.push_back({m_rings[i].order, 0, i});
    for (size_t i = 0; i < m_backgrounds.size(); ++i)
        items.push_back({m_backgrounds[i].order, 1, i});
    for (size_t i = 0; i < m_zones.size(); ++i)
        items.push_back({m_zones[i].order, 2, i});
    for (size_t i = 0; i < colorScales().size(); ++i)
        items.push_back({colorScales()[i].order, 3, i});
    // Merges the four lists into one sequence; later shapes cover earlier ones.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    for (const Item& it : items) {
        switch (it.kind) {
        case 0: {
            const Ring& r = m_rings[it.index];
            const double outer = logical(std::max(r.startRadius, r.endRadius));
            const QRectF box(m_cx - outer, m_cy - outer, 2 * outer, 2 * outer);
            // With an invisible fill the ring is still painted for its edge, using an empty brush.
            if (!isInvisibleData(r.fill) || r.edge != -1)
                paintAnnulus(p, 0, 360, logical(r.startRadius), logical(r.endRadius),
                             isInvisibleData(r.fill) ? QBrush(Qt::NoBrush) : fillBrush(r.fill, box), r.edge);
            break;
        }
        case 1: {
            const ScaleBackground& b = m_backgrounds[it.index];
            const QRectF box(m_cx - b.radius, m_cy - b.radius, 2.0 * b.radius, 2.0 * b.radius);
            paintAnnulus(p, m_startAngle, m_endAngle, 0, b.radius,
                         isInvisibleData(b.fill) ? QBrush(Qt::NoBrush) : fillBrush(b.fill, box),
                         b.edgeWidth > 0 ? b.edgeColour : -1);
            break;
        }
        case 2: {
            const Zone& z = m_zones[it.index];
            if (isInvisibleData(z.fill) && z.edge == -1)
                break;
            const double a0 = angleOf(z.start), a1 = angleOf(z.end);
            // Both ends give the same angle when the zone lies wholly beyond one end of the scale.
            if (a0 == a1)
                break;
            paintAnnulus(p, std::min(a0, a1), std::max(a0, a1), logical(z.startRadius), logical(z.endRadius),
                         isInvisibleData(z.fill) ? QBrush(Qt::NoBrush) : QBrush(toQColor(z.fill)), z.edge);
            break;
        }
        default:
            paintColorScale(p, colorScales()[it.index]);
        }
    }
    if (hasScale() && m_radius > 0) {
        const QRectF arc(m_cx - m_radius, m_cy - m_radius, 2.0 * m_radius, 2.0 * m_radius);
        if (!isInvisible(m_axisColour)) {
            p.setPen(QPen(toQColor(m_axisColour), 1));
            p.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.arcMoveTo(arc, 90 - m_startAngle);
            path.arcTo(arc, 90 - m_startAngle, -(m_endAngle - m_startAngle));
            p.drawPath(path);
        }
        // This list feeds both ticks and labels, so dropping the last entry also keeps its label
        // off the first one's place.
        std::vector<double> majors = majorTickValues();
        // On a full circle the last tick falls on the first.
        if (fullCircle() && majors.size() > 1 &&
            std::fabs(angleOf(majors.back()) - angleOf(majors.front())) >= 360 - 1e-6)
            majors.pop_back();
        if (!isInvisible(m_tickColour)) {
            p.setPen(QPen(toQColor(m_tickColour), 1, Qt::SolidLine, Qt::FlatCap));
            for (double v : minorTickValues())
                p.drawLine(pointAt(v, m_radius), pointAt(v, m_radius - kMinorTickLength));
            p.setPen(QPen(toQColor(m_tickColour), 2, Qt::SolidLine, Qt::FlatCap));
            for (double v : majors)
                p.drawLine(pointAt(v, m_radius), pointAt(v, m_radius - kMajorTickLength));
        }
        const QColor lc = toQColor(m_labelColour, Color::TextColor);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // A label that would run into one already drawn is left out: on a
        // short arc the scale stays readable with every other label.
        std::vector<QRectF> drawn;
        for (double v : majors) {
            const ChartText::Block b = labelBlock(v);
            const QSizeF s = b.boxSize();
            const QPointF c = labelCentre(v, s);
            const QRectF r(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
            // Only the new label is widened, which asks for a gap of one pixel: after a label
            // ending at x = 50, one starting at 50.5 on the same line is skipped and one at 52 is
            // drawn.
            const QRectF spaced = r.adjusted(-1, 0, 1, 0);
            if (std::any_of(drawn.begin(), drawn.end(), [&](const QRectF& d) { return d.intersects(spaced); }))
                continue;
            drawn.push_back(r);
            b.paint(p, r.topLeft(), lc);
        }
    }
    p.restore();
}

void AngularMeter::paintTopContent(QPainter& p)
{
    if (m_pointers.empty())
        return;
    for (int i = 0; i < getPointerCount(); ++i) {
        const MeterPointer* ptr = getPointer(i);
        // A pointer without a value has an empty outline, yet the cap below is still drawn.
        paintPolygon(p, pointerOutline(i), ptr->fillColour(), ptr->edgeColour());
    }
    // The cap over the pointers' pivot.
    const double capR = std::max(2.5, 0.05 * std::min(double(m_radius), 120.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.drawEllipse(QPointF(m_cx, m_cy), capR, capR);
    p.restore();
}

}  // namespace chart
