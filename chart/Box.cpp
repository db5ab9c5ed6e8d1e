/*
 * Places a rectangle on the chart and paints its background, effect and edge. The size is the
 * subclass's contentSize plus margins; rect() sets that size against the reference point, and the
 * integer getters round the result. Nothing of this is cached, so a box whose content grows moves
 * its edges at the next query. The setters end in changed(), which marks the chart's layout as
 * stale.
 */
#include "chart/Box.h"

#include "chart/BaseChart.h"
#include "platform/Saturate.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {
// Box positions come from callers' integers plus measured sizes; far-off
// ones must not overflow the int the getters answer with.
int toInt(double v)
{
    return Saturate::truncate<int>(v);
}
}  // namespace

Box::Box(BaseChart* chart) : m_chart(chart) {}
Box::~Box() = default;

// A box may have no chart, and then there is nothing to notify. The chart is not owned, so it must
// still exist when a setter is called.
void Box::changed()
{
    if (m_chart)
        m_chart->touch();
}

void Box::setPos(int x, int y)
{
    m_x = x;
    m_y = y;
    m_posSet = true;
    changed();
}

void Box::setAlignment(int alignment)
{
    // Other numbers leave the alignment as it was; rect() relies on 1 to 9 for its row and column.
    if (alignment >= 1 && alignment <= 9)
        m_alignment = alignment;
    changed();
}

void Box::setZOrder(int z)
{
    m_zOrder = z;
    changed();
}

void Box::setBackground(int colour, int edgeColour, int raisedEffect)
{
    if (colour != -1)
        m_bgColour = colour;
    // Unlike the colour, the effect has no value that keeps the old one: a call that leaves it out
    // resets it to 0.
    m_effect = raisedEffect;
    m_edgeColour = edgeColour == -1 ? Color::Transparent : edgeColour;
    changed();
}

void Box::setRoundedCorners(int r1, int r2, int r3, int r4)
{
    const int first = std::clamp(r1, 0, 1000);
    const int in[4] = {first, r2, r3, r4};
    // Radii (10, -1, 0, 5000) become 10, 10, 0 and 1000: a negative one copies the first, while 0
    // stays a square corner.
    for (int i = 0; i < 4; ++i)
        m_radius[i] = in[i] < 0 ? first : std::min(in[i], 1000);
    changed();
}

QSizeF Box::boxSize() const
{
    const QSizeF c = contentSize();
    return QSizeF(c.width() + 2 * m_margin, c.height() + 2 * m_margin);
}

QRectF Box::rect() const
{
    const QSizeF s = boxSize();
    // Alignment 8 gives column 1 and row 2, so the point is the top centre: at x = 100, a box 40
    // wide starts at 80.
    const int col = (m_alignment - 1) % 3;  // 0 left, 1 centre, 2 right
    const int row = (m_alignment - 1) / 3;  // 0 bottom, 1 middle, 2 top
    const double left = col == 0 ? m_x : col == 1 ? m_x - s.width() / 2 : m_x - s.width();
    const double top = row == 2 ? m_y : row == 1 ? m_y - s.height() / 2 : m_y - s.height();
    return QRectF(left, top, s.width(), s.height());
}

int Box::getWidth() const
{
    // The small slack stops rounding noise from adding a pixel: 20.0000000001 gives 20, not 21.
    return toInt(std::ceil(boxSize().width() - 1e-9));
}

int Box::getHeight() const
{
    return toInt(std::ceil(boxSize().height() - 1e-9));
}

int Box::getLeftX() const
{
    return toInt(std::floor(rect().left() + 1e-9));
}

int Box::getTopY() const
{
    return toInt(std::floor(rect().top() + 1e-9));
}

// Built from the rounded left and width so that the three getters agree, short of saturation. A
// box from 10.5 with width 20.2 answers 10, 21 and 31, though its exact edge is 30.7. The sum is
// made in double so that it cannot overflow int.
int Box::getRightX() const
{
    return toInt(double(getLeftX()) + getWidth());
}

int Box::getBottomY() const
{
    return toInt(double(getTopY()) + getHeight());
}

void Box::paintFrame(QPainter& p, const QRectF& r) const
{
    const bool fill = !isInvisible(m_bgColour);
    const bool edge = !isInvisible(m_edgeColour);
    if (!fill && !edge)
        return;
    QPainterPath path;
    if (m_radius[0] || m_radius[1] || m_radius[2] || m_radius[3]) {
        // No radius may exceed half the shorter side, or neighbouring arcs would overlap: a 30 by
        // 20 box asking for 15 gets 10.
        const double maxR = std::min(r.width(), r.height()) / 2;
        const double tl = std::min<double>(m_radius[0], maxR), tr = std::min<double>(m_radius[1], maxR);
        const double br = std::min<double>(m_radius[2], maxR), bl = std::min<double>(m_radius[3], maxR);
        path.moveTo(r.left() + tl, r.top());
        path.lineTo(r.right() - tr, r.top());
        // The outline runs clockwise. Qt counts angles anticlockwise from three o'clock, so this
        // corner starts at 90 and sweeps -90.
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
        path.lineTo(r.right(), r.bottom() - br);
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.lineTo(r.left() + bl, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.lineTo(r.left(), r.top() + tl);
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
        path.closeSubpath();
    } else {
        path.addRect(r);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (fill) {
        p.fillPath(path, fillBrush(m_bgColour, r));
        // The effect needs a fill beneath it and comes before the edge, which therefore stays
        // visible on top.
        paintEffect(p, path, r, m_effect);
    }
    if (edge) {
        p.setPen(QPen(toQColor(m_edgeColour), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

void paintEffect(QPainter& p, const QPainterPath& path, const QRectF& r, int effect)
{
    if (effect <= 0 || r.isEmpty())
        return;
    // These two bits mark the highlight effects; the first of them selects the stronger, glass
    // one.
    if (effect & 0x30000) {
        // Glass and soft lighting: a highlight over the upper part that
        // fades downward, and a faint shade at the bottom.
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        const bool glass = effect & 0x10000;
        g.setColorAt(0, QColor(255, 255, 255, glass ? 150 : 90));
        g.setColorAt(0.45, QColor(255, 255, 255, glass ? 40 : 25));
        g.setColorAt(0.55, QColor(255, 255, 255, 0));
        g.setColorAt(1, QColor(0, 0, 0, 40));
        p.fillPath(path, g);
        return;
    }
    // A raised edge of `effect` pixels: light at the top left, dark at the
    // bottom right.
    const double w = std::min<double>(effect & 0xFF, std::min(r.width(), r.height()) / 2);
    p.save();
    // The strips are plain rectangles, so the clip keeps them inside rounded corners; restore()
    // ends it. Where two strips cross, their tints add up.
    p.setClipPath(path);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), w), QColor(255, 255, 255, 90));
    p.fillRect(QRectF(r.left(), r.top(), w, r.height()), QColor(255, 255, 255, 60));
    p.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), QColor(0, 0, 0, 60));
    p.fillRect(QRectF(r.right() - w, r.top(), w, r.height()), QColor(0, 0, 0, 40));
    p.restore();
}

void Box::paint(QPainter& p) const
{
    paintFrame(p, rect());
}

}  // namespace chart
