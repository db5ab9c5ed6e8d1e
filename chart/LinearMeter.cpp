/*
 * Draws a meter whose scale runs along a straight bar, horizontal or vertical, with colour zones,
 * ticks, labels and pointers. A value goes through coorOf to a coordinate along the bar, and
 * across pairs that with a depth through the bar, so pointers and zone labels follow the side the
 * axis is on. Setters store geometry and zones and then call touch; layout later places the zone
 * labels from whatever geometry is current. Painting works out the rest from the same stored
 * fields.
 */
#include "chart/LinearMeter.h"

#include <QLinearGradient>
#include <algorithm>
#include <cmath>

namespace chart {

LinearMeter::LinearMeter(int width, int height, int bgColour, int edgeColour, int raisedEffect, double scaleFactor)
    : BaseMeter(width, height, bgColour, edgeColour, raisedEffect, scaleFactor)
{}

void LinearMeter::setMeter(int left, int top, int width, int height, int axisPosition, bool reversed)
{
    // Clamping bounds the sums of position and size used later; width and height also cannot go
    // negative.
    m_left = std::clamp(left, -kMaxChartSide, kMaxChartSide);
    m_top = std::clamp(top, -kMaxChartSide, kMaxChartSide);
    m_width = std::clamp(width, 0, kMaxChartSide);
    m_height = std::clamp(height, 0, kMaxChartSide);
    // Any value other than Top, Bottom or Right falls back to Left, so the switches on m_axisPos
    // meet four cases only.
    m_axisPos = (axisPosition == Align::Top || axisPosition == Align::Bottom || axisPosition == Align::Right)
                    ? axisPosition
                    : Align::Left;
    m_reversed = reversed;
    touch();
}

// The returned box belongs to the zone. It lives on the heap, so the pointer stays good when
// m_zones grows. Its position is set in layout, not here.
TextBox* LinearMeter::addZone(double startValue, double endValue, int colour, const QString& label)
{
    ChartText::Style st;
    st.size = 8;
    st.colour = Color::TextColor;
    auto box = std::make_unique<TextBox>(this, label, st);
    box->setAlignment(Align::Center);
    m_zones.push_back({startValue, endValue, colour, std::move(box)});
    touch();
    return m_zones.back().label.get();
}

// Device y grows downwards, so an unreversed vertical bar counts up from its bottom edge: with top
// 10, height 200 and fraction 0.25 the result is 210 - 50 = 160, or 60 when reversed.
double LinearMeter::coorOf(double value) const
{
    const double f = scaleFraction(value);
    if (isHorizontal())
        return m_reversed ? m_left + m_width - f * m_width : m_left + f * m_width;
    return m_reversed ? m_top + f * m_height : m_top + m_height - f * m_height;
}

int LinearMeter::getCoor(double value) const
{
    return int(std::lround(coorOf(value)));
}

// The depth d starts at the edge opposite the axis and grows towards the axis side.
QPointF LinearMeter::across(double along, double d) const
{
    switch (m_axisPos) {
    case Align::Top:
        return QPointF(along, m_top + m_height - d);
    case Align::Bottom:
        return QPointF(along, m_top + d);
    case Align::Right:
        return QPointF(m_left + d, along);
    case Align::Left:
    default:
        return QPointF(m_left + m_width - d, along);
    }
}

// The shape's x runs through the bar's depth and its y along the scale. Without offsets the
// pointer spans the full depth. A missing pointer or one without a value gives an empty polygon.
QPolygonF LinearMeter::pointerOutline(int i) const
{
    const MeterPointer* ptr = getPointer(i);
    if (!ptr || isNoValue(ptr->value()))
        return {};
    const double along = coorOf(ptr->value());
    const double start = ptr->hasOffsets() ? ptr->startOffset() : 0;
    const double end = ptr->hasOffsets() ? ptr->endOffset() : 1;
    // A quarter of the thickness, capped at 12, before the ratio and shape factor: thickness 40
    // gives 10, thickness 60 gives 12 rather than 15.
    const double half =
        std::min(0.25 * thickness(), 12.0) * ptr->widthRatio() * MeterPointer::halfWidthFactor(ptr->shape());
    QPolygonF out;
    for (const QPointF& q : MeterPointer::outline(ptr->shape()))
        out << across(along + q.y() * half, thickness() * (start + q.x() * (end - start)));
    return out;
}

QPointF LinearMeter::labelCentre(double v) const
{
    return labelCentre(v, labelBlock(v).boxSize());
}

// Half the label's size is added to the gap, so its near edge, not its centre, clears the major
// ticks whatever the text's size. Taking the size as an argument lets paintContent reuse the block
// it has already built.
QPointF LinearMeter::labelCentre(double v, const QSizeF& s) const
{
    const double at = coorOf(v);
    const double gap = kMajorTickLength + 1 + logical(labelOffset());
    switch (m_axisPos) {
    case Align::Top:
        return QPointF(at, m_top - gap - s.height() / 2);
    case Align::Bottom:
        return QPointF(at, m_top + m_height + gap + s.height() / 2);
    case Align::Right:
        return QPointF(m_left + m_width + gap + s.width() / 2, at);
    case Align::Left:
    default:
        return QPointF(m_left - gap - s.width() / 2, at);
    }
}

void LinearMeter::layout()
{
    // Each zone's label stands on the middle of its stretch of the bar.
    for (Zone& z : m_zones) {
        // The midpoint is the same whichever end is larger, so reversed scales need no special
        // case.
        const double a = coorOf(z.start), b = coorOf(z.end);
        const QPointF c = across((a + b) / 2, thickness() / 2);
        z.label->setPos(int(std::lround(c.x())), int(std::lround(c.y())));
    }
}

void LinearMeter::collectBoxes(std::vector<const Box*>& out) const
{
    for (const Zone& z : m_zones)
        out.push_back(z.label.get());
}

void LinearMeter::paintContent(QPainter& p, PaintWork)
{
    p.save();
    const QRectF bar(m_left, m_top, m_width, m_height);
    // Coordinates may fall as values rise, so the ends are sorted; otherwise the rectangle would
    // have a negative side and count as empty.
    auto segment = [&](double v0, double v1) {
        const double a = coorOf(v0), b = coorOf(v1);
        return isHorizontal() ? QRectF(QPointF(std::min(a, b), bar.top()), QPointF(std::max(a, b), bar.bottom()))
                              : QRectF(QPointF(bar.left(), std::min(a, b)), QPointF(bar.right(), std::max(a, b)));
    };
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const ColorScale& cs : colorScales()) {
        if (cs.stops.empty())
            continue;
        const double first = cs.stops.front().first;
        // A scale with a single stop fills in that one colour from its value to the upper limit.
        const double last = cs.stops.size() > 1 ? cs.stops.back().first : upperLimit();
        const QRectF r = segment(first, last);
        if (r.isEmpty())
            continue;
        const double a = coorOf(first), b = coorOf(last);
        // The gradient keeps the unsorted ends, so its direction follows the scale.
        QLinearGradient g = isHorizontal() ? QLinearGradient(a, 0, b, 0) : QLinearGradient(0, a, 0, b);
        for (const auto& stop : cs.stops) {
            // Stops are placed by pixel position: from a = 210 to b = 10, a stop at 160 gets -50 /
            // -200 = 0.25. The clamp matters because Qt rejects positions outside 0 to 1.
            const double t = b != a ? (coorOf(stop.first) - a) / (b - a) : 0;
            g.setColorAt(std::clamp(t, 0.0, 1.0),
                         isInvisibleData(stop.second) ? QColor(0, 0, 0, 0) : toQColor(stop.second));
        }
        p.fillRect(r, g);
    }
    // Zones go over the colour scales, and later zones over earlier ones.
    for (const Zone& z : m_zones) {
        if (isInvisibleData(z.colour))
            continue;
        const QRectF r = segment(z.start, z.end);
        if (!r.isEmpty())
            p.fillRect(r, toQColor(z.colour));
    }
    if (!isInvisible(m_axisColour)) {
        p.setPen(QPen(toQColor(m_axisColour), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
    }
    if (hasScale()) {
        auto tick = [&](double v, double len) {
            const double at = coorOf(v);
            switch (m_axisPos) {
            case Align::Top:
                p.drawLine(QPointF(at, m_top), QPointF(at, m_top - len));
                break;
            case Align::Bottom:
                p.drawLine(QPointF(at, m_top + m_height), QPointF(at, m_top + m_height + len));
                break;
            case Align::Right:
                p.drawLine(QPointF(m_left + m_width, at), QPointF(m_left + m_width + len, at));
                break;
            default:
                p.drawLine(QPointF(m_left, at), QPointF(m_left - len, at));
                break;
            }
        };
        if (!isInvisible(m_tickColour)) {
            // A flat cap ends each tick exactly at its length; Qt's default square cap would add
            // half the pen width.
            p.setPen(QPen(toQColor(m_tickColour), 1, Qt::SolidLine, Qt::FlatCap));
            for (double v : minorTickValues())
                tick(v, kMinorTickLength);
            for (double v : majorTickValues())
                tick(v, kMajorTickLength);
        }
        // Antialiasing was off to keep bar and ticks crisp; the labels need it back.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QColor lc = toQColor(m_labelColour, Color::TextColor);
        for (double v : majorTickValues()) {
            const ChartText::Block b = labelBlock(v);
            const QSizeF s = b.boxSize();
            const QPointF c = labelCentre(v, s);
            b.paint(p, QPointF(c.x() - s.width() / 2, c.y() - s.height() / 2), lc);
        }
    }
    p.restore();
}

// Pointers are drawn in index order, so a later one covers an earlier one where they overlap.
void LinearMeter::paintTopContent(QPainter& p)
{
    for (int i = 0; i < getPointerCount(); ++i) {
        const MeterPointer* ptr = getPointer(i);
        paintPolygon(p, pointerOutline(i), ptr->fillColour(), ptr->edgeColour());
    }
}

}  // namespace chart
