/*
 * Places a title along the chart's top edge unless a position was set, using the alignment only
 * for its column.
 */
#include "chart/TitleBox.h"

#include "chart/BaseChart.h"

namespace chart {

TitleBox::TitleBox(BaseChart* chart, const QString& text, const ChartText::Style& style) : TextBox(chart, text, style)
{
    m_alignment = Align::Top;
    m_margin = 2;
}

QRectF TitleBox::rect() const
{
    if (m_posSet)
        return TextBox::rect();
    const QSizeF s = boxSize();
    const double width = m_chart ? m_chart->getWidth() : 0;
    // Keypad numbers 7, 8 and 9 give columns 0, 1 and 2: left, centred, right.
    const int col = (m_alignment - 1) % 3;
    const double left = col == 0 ? 0 : col == 1 ? (width - s.width()) / 2 : width - s.width();
    return QRectF(left, 0, s.width(), s.height());
}

}  // namespace chart
