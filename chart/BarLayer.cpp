/*
 * Draws one bar per value of data set 0, with an optional highlight, border and value label for
 * each. The setters keep the style, and paint works out each bar from the axes' pixel mapping, so
 * the axes must be laid out first. Positions are computed in logical pixels and multiplied by the
 * chart's scale factor, so paint expects a painter that works in device pixels.
 */
#include "chart/BarLayer.h"

#include "chart/Axis.h"
#include "chart/Clip.h"
#include "chart/LineLayer.h"
#include "chart/XYChart.h"

#include <QLinearGradient>
#include <algorithm>
#include <cmath>

namespace chart {

BarLayer::BarLayer(XYChart* chart, const std::vector<double>& values, const std::vector<int>& colours)
    : Layer(chart), m_colours(colours)
{
    ChartText::Style st;
    m_labelStyle = std::make_unique<TextBox>(chart, QString(), st);
    // The data set takes the first bar colour as its own; the bars themselves are coloured from
    // m_colours.
    addDataSet(values, colours.empty() ? -1 : colours.front());
}

void BarLayer::setBarGap(double gap)
{
    // A gap that is not a usable number restores the default.
    m_gap = isPlottable(gap) ? std::clamp(gap, 0.0, 1.0) : 0.2;
    changed();
}

void BarLayer::setBorderColor(int colour, int effect)
{
    Layer::setBorderColor(colour, effect);
    m_effect = effect;
}

void BarLayer::setAggregateLabelFormat(const QString& format)
{
    m_labelFormat = format;
    changed();
}

TextBox* BarLayer::setAggregateLabelStyle(const QString& font, double fontSize, int fontColour, double angle)
{
    m_labelStyle->setFontStyle(font);
    m_labelStyle->setFontSize(fontSize);
    m_labelStyle->setFontColor(fontColour);
    m_labelStyle->setFontAngle(angle);
    return m_labelStyle.get();
}

void BarLayer::paint(QPainter& p, const XYChart& chart) const
{
    const DataSet* ds = getDataSet(0);
    if (!ds)
        return;
    const Axis* xa = chart.xAxis();
    const Axis* ya = chart.axisOf(*this);
    const double s = chart.scaleFactorOfChart();
    const QRectF plot = chart.plotRect();
    // The width of one x unit; the absolute value serves a reversed axis. At 40 pixels per unit, a
    // gap of 0.2 leaves bars 32 wide.
    const double slot = ds->size() > 0 ? std::fabs(xa->toPixel(1) - xa->toPixel(0)) : 0;
    if (std::isnan(slot))
        return;
    const double barW = slot * (1 - m_gap);
    // Bars are cut to what shows (their edge pen is s wide); labels wholly
    // outside it are left out.
    const Clip clip(chart.layerClipRect(), s + 2);
    double base = ya->toPixel(0);
    if (std::isnan(base))
        base = plot.bottom();
    // On a scale from 10 to 50 the value 0 lies below the plot, so the bars start at its bottom
    // edge.
    base = std::clamp(base, plot.top(), plot.bottom());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < ds->size(); ++i) {
        const double v = ds->getValue(i);
        const double cx = xa->toPixel(getXValue(i));
        const double top = ya->toPixel(v);
        if (std::isnan(cx) || std::isnan(top))
            continue;
        // Taking min and max lets negative values hang below the base with a positive height.
        const double y0 = std::clamp(std::min(top, base), plot.top(), plot.bottom());
        const double y1 = std::clamp(std::max(top, base), plot.top(), plot.bottom());
        const QRectF whole((cx - barW / 2) * s, y0 * s, barW * s, (y1 - y0) * s);
        const bool showsBar = clip.reaches(whole);
        const QRectF bar = clip.rect(whole);
        // When there are more bars than colours the last one repeats: with three colours, the
        // sixth bar uses the third.
        int colour = m_colours.empty() ? defaultDataColour(i) : m_colours[std::min(size_t(i), m_colours.size() - 1)];
        if (showsBar && !isInvisibleData(colour))
            p.fillRect(bar, toQColor(colour));
        if (showsBar && m_effect != 0 && bar.width() > 0) {
            // A soft highlight on the left of the bar for the glass and
            // lighting effects, across the whole bar where it is cut.
            QLinearGradient g(whole.topLeft(), whole.topRight());
            g.setColorAt(0, QColor(255, 255, 255, 110));
            g.setColorAt(0.5, QColor(255, 255, 255, 20));
            g.setColorAt(1, QColor(0, 0, 0, 30));
            p.fillRect(bar, g);
        }
        if (showsBar && !isInvisible(m_borderColour) && m_borderColour != -1) {
            p.setPen(QPen(toQColor(m_borderColour), s));
            p.setBrush(Qt::NoBrush);
            p.drawRect(bar);
        }
        if (!m_labelFormat.isEmpty() && isPlottable(v)) {
            const QString text = ChartText::formatLabel(m_labelFormat, v, chart.amText(), chart.pmText());
            const ChartText::Block b(text, m_labelStyle->style(), s);
            const QSizeF bs = b.boxSize();
            // Placed 2 pixels above the upper end of the bar, which for a negative value is the
            // base.
            const QPointF at(cx - bs.width() / 2, std::min(top, base) - bs.height() - 2);
            if (!clip.reaches(QRectF(at * s, bs * s)))
                continue;
            // The block is drawn in logical pixels, so the scale is applied for the text alone and
            // undone before the next bar.
            p.save();
            p.scale(s, s);
            b.paint(p, at, toQColor(m_labelStyle->fontColour(), Color::TextColor));
            p.restore();
        }
    }
    p.restore();
}

}  // namespace chart
