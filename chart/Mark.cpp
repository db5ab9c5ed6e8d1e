/*
 * Holds a mark's value and line settings and decides where its label stands; both setters store
 * first and then call changed().
 */
#include "chart/Mark.h"

#include "chart/Axis.h"
#include "chart/XYChart.h"

namespace chart {

Mark::Mark(BaseChart* chart, Axis* axis, double value, int lineColour, const QString& text,
           const ChartText::Style& style)
    : TextBox(chart, text, style), m_axis(axis), m_value(value), m_lineColour(lineColour), m_line(this)
{}

void Mark::setLineWidth(int width)
{
    m_lineWidth = std::clamp(width, 0, 100);
    changed();
}

void Mark::setDrawOnTop(bool onTop)
{
    m_onTop = onTop;
    changed();
}

QRectF Mark::rect() const
{
    // A position set on the box wins; otherwise the axis works out the place on each call.
    if (m_posSet)
        return TextBox::rect();
    return m_axis->markLabelRect(*this);
}

}  // namespace chart
