/*
 * Draws the labels of an axis as a row of bordered cells. The style box is never drawn itself: it
 * only holds the font, colours and alignment that paint applies to each cell. Cell widths come
 * from the axis' pixel positions, so cellRect makes sure the chart is laid out first, while all
 * cells share the height of the tallest label.
 */
#include "chart/LabelTable.h"

#include "chart/Axis.h"
#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>

namespace chart {

LabelTable::LabelTable(XYChart* chart, Axis* axis) : m_chart(chart), m_axis(axis)
{
    ChartText::Style st;
    st.size = 8;
    st.colour = Color::TextColor;
    m_style = std::make_unique<TextBox>(chart, QString(), st);
    m_style->setAlignment(Align::Center);
    m_style->setBackground(Color::Transparent, 0xC0C0C0, 0);
}

void LabelTable::layout()
{
    m_chart->ensureLayout();
}

// The small allowance keeps rounding noise from adding a pixel: 12.0000000001 still gives 12, plus
// 6 of padding makes 18. Without labels only the padding is left.
int LabelTable::getHeight() const
{
    double tallest = 0;
    for (int i = 0; i < m_axis->textLabelCount(); ++i) {
        const ChartText::Block b(m_axis->textLabel(i), m_style->style(), m_chart->scaleFactorOfChart());
        tallest = std::max(tallest, b.boxSize().height());
    }
    return int(std::ceil(tallest - 1e-9)) + 2 * kCellPadding;
}

QRectF LabelTable::cellRect(int i) const
{
    m_chart->ensureLayout();
    // Label i owns the axis from i - 0.5 to i + 0.5, so neighbouring cells share an edge. The axis
    // may run either way in pixels, hence the min and the absolute width.
    const double a = m_axis->toPixel(i - 0.5), b = m_axis->toPixel(i + 0.5);
    if (std::isnan(a) || std::isnan(b))
        return {};
    return QRectF(std::min(a, b), m_axis->position(), std::fabs(b - a), getHeight());
}

void LabelTable::paint(QPainter& p) const
{
    const ChartText::Style& st = m_style->style();
    const QColor colour = toQColor(st.colour, Color::TextColor);
    const int align = m_style->getAlignment();
    // Alignment codes count from 1 in rows of three, starting at the bottom left: 5 gives column 1
    // and row 1, the centre, and 9 gives the top right.
    const int col = (align - 1) % 3, row = (align - 1) / 3;
    for (int i = 0; i < m_axis->textLabelCount(); ++i) {
        const QRectF cell = cellRect(i);
        if (cell.isEmpty())
            continue;
        const int bg = m_style->backgroundColour();
        if (!isInvisible(bg))
            p.fillRect(cell, toQColor(bg));
        const int edge = m_style->edgeColour();
        if (!isInvisible(edge)) {
            p.save();
            p.setPen(QPen(toQColor(edge), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
            p.restore();
        }
        const ChartText::Block b(m_axis->textLabel(i), st, m_chart->scaleFactorOfChart());
        const QSizeF s = b.boxSize();
        const QRectF inner = cell.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding);
        const double x = col == 0   ? inner.left()
                         : col == 1 ? inner.center().x() - s.width() / 2
                                    : inner.right() - s.width();
        const double y = row == 2   ? inner.top()
                         : row == 1 ? inner.center().y() - s.height() / 2
                                    : inner.bottom() - s.height();
        b.paint(p, QPointF(x, y), colour);
    }
}

}  // namespace chart
