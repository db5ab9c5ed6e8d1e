#include "chart/TextBox.h"

#include "chart/BaseChart.h"

namespace chart {

TextBox::TextBox(BaseChart* chart, const QString& text, const ChartText::Style& style)
    : Box(chart), m_text(text), m_style(style)
{}

void TextBox::textChanged()
{
    m_block.reset();
    changed();
}

void TextBox::setText(const QString& text)
{
    m_text = text;
    textChanged();
}

void TextBox::setFontStyle(const QString& font, int fontIndex)
{
    m_style.font = font;
    m_style.fontIndex = fontIndex;
    textChanged();
}

void TextBox::setFontSize(double fontHeight, double)
{
    if (isPlottable(fontHeight) && fontHeight > 0)
        m_style.size = std::min(fontHeight, 500.0);
    textChanged();
}

void TextBox::setFontColor(int colour)
{
    m_style.colour = colour;
    changed();
}

void TextBox::setFontAngle(double angle, bool)
{
    m_style.angle = isPlottable(angle) ? std::fmod(angle, 360.0) : 0;
    textChanged();
}

void TextBox::setMaxWidth(int width)
{
    m_maxWidth = std::clamp(width, 0, kMaxChartSide);
    textChanged();
}

const ChartText::Block& TextBox::block() const
{
    if (!m_block) {
        const double scale = m_chart ? m_chart->scaleFactorOfChart() : 1.0;
        const double wrap = m_maxWidth > 0 ? std::max(1.0, double(m_maxWidth - 2 * m_margin)) : 0.0;
        m_block.emplace(m_text, m_style, scale, wrap);
    }
    return *m_block;
}

QSizeF TextBox::contentSize() const
{
    return block().boxSize();
}

void TextBox::paintAt(QPainter& p, const QRectF& r) const
{
    if (m_text.isEmpty() && m_margin == 0)
        return;  // an empty box with a background would be a stray speck
    // A box without a margin of its own still keeps its frame a little
    // off the text, so that text on a coloured box does not touch the edge;
    // its measured size stays that of the text.
    const bool pad = m_margin == 0 && !isInvisible(m_bgColour);
    paintFrame(p, pad ? r.adjusted(-2, -1, 2, 1) : r);
    const QSizeF content = block().boxSize();
    const QPointF topLeft(r.left() + (r.width() - content.width()) / 2, r.top() + (r.height() - content.height()) / 2);
    block().paint(p, topLeft, toQColor(m_style.colour, Color::TextColor));
}

void TextBox::paint(QPainter& p) const
{
    paintAt(p, rect());
}

}  // namespace chart
