/*
 * Keeps a meter's scale, tick steps, label style, pointers and colour bands, and works out from
 * them the tick values, label texts and band colours a drawing needs. Setters of the scale,
 * labels, colours and bands store their values and then call touch(), so that a cached layout
 * counts as stale. The queries compute afresh from the current fields, so a changed scale shows in
 * the next call. Ticks start at the lower end and run in the scale's direction, which lets a scale
 * run downwards too.
 */
#include "chart/BaseMeter.h"

#include "chart/Clip.h"

#include <algorithm>
#include <cmath>

namespace chart {

BaseMeter::BaseMeter(int width, int height, int bgColour, int edgeColour, int raisedEffect, double scaleFactor)
    : BaseChart(width, height, bgColour, edgeColour, raisedEffect, scaleFactor)
{
    ChartText::Style st;
    st.font = QStringLiteral("|1");
    st.size = 9;
    st.colour = Color::TextColor;
    m_labelStyle = std::make_unique<TextBox>(this, QString(), st);
}

BaseMeter::~BaseMeter() = default;

void BaseMeter::setScale(double lower, double upper, double majorTick, double minorTick, double microTick)
{
    auto finite = [](double v, double fallback) { return isPlottable(v) ? v : fallback; };
    m_lower = finite(lower, 0);
    // A rejected upper end falls back to the lower one. The scale then has no length, so
    // scaleFraction answers 0 and ticksOf gives no ticks.
    m_upper = finite(upper, m_lower);
    m_major = finite(majorTick, 0);
    m_minor = finite(minorTick, 0);
    m_micro = finite(microTick, 0);
    m_scaleSet = true;
    touch();
}

void BaseMeter::setLabelFormat(const QString& format)
{
    m_labelFormat = format;
    touch();
}

// The returned box belongs to the meter and serves as the pattern for the labels: labelBlock reads
// its style each time, so later changes made through the pointer count as well.
TextBox* BaseMeter::setLabelStyle(const QString& font, double fontSize, int fontColour, double angle)
{
    m_labelStyle->setFontStyle(font);
    m_labelStyle->setFontSize(fontSize);
    m_labelStyle->setFontColor(fontColour);
    m_labelStyle->setFontAngle(angle);
    m_labelColour = fontColour;
    return m_labelStyle.get();
}

void BaseMeter::setLabelPos(bool inside, int offset)
{
    m_labelInside = inside;
    m_labelOffset = std::clamp(offset, -kMaxDevicePixels, kMaxDevicePixels);
    touch();
}

void BaseMeter::setMeterColors(int axisColour, int labelColour, int tickColour)
{
    m_axisColour = axisColour;
    if (labelColour != -1)
        m_labelColour = labelColour;
    // For the ticks -1 means the axis colour, whereas for the labels it keeps the present colour.
    m_tickColour = tickColour == -1 ? axisColour : tickColour;
    touch();
}

// The meter owns the pointer. Each one is allocated by itself, so the returned address stays valid
// when the list grows.
MeterPointer* BaseMeter::addPointer(double value, int fillColour, int edgeColour, int shape)
{
    m_pointers.push_back(std::make_unique<MeterPointer>(this, value, fillColour, edgeColour, shape));
    touch();
    return m_pointers.back().get();
}

MeterPointer* BaseMeter::getPointer(int i) const
{
    return i >= 0 && i < int(m_pointers.size()) ? m_pointers[size_t(i)].get() : nullptr;
}

void BaseMeter::addColorScale(const std::vector<double>& stops, int startPos, int startWidth, int endPos, int endWidth,
                              int edgeColour)
{
    ColorScale cs;
    // Numbers are taken in pairs and a last one without a partner is ignored: five numbers give
    // two stops. Adding 1 to i, rather than subtracting from the unsigned size, keeps an empty
    // list from wrapping round.
    for (size_t i = 0; i + 1 < stops.size(); i += 2) {
        const double colour = stops[i + 1];
        // A stop whose place is not a number has no place on the scale.
        if (!isPlottable(stops[i]) || !isPlottable(colour))
            continue;
        // A colour with a high alpha may arrive as a positive number too large for int. Going
        // through qint64 keeps its 32 bits: 4278190080 (0xFF000000) becomes -16777216.
        cs.stops.emplace_back(stops[i], int(qint64(colour)));
    }
    // Zones need not come in order of value; a gradient does.
    std::stable_sort(cs.stops.begin(), cs.stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int lim = 4 * kMaxDevicePixels;
    cs.startPos = std::clamp(startPos, -lim, lim);
    cs.startWidth = std::clamp(startWidth, -lim, lim);
    cs.endPos = std::clamp(endPos, -lim, lim);
    cs.endWidth = std::clamp(endWidth, -lim, lim);
    cs.edgeColour = edgeColour;
    cs.order = nextShapeOrder();
    m_colorScales.push_back(std::move(cs));
    touch();
}

double BaseMeter::scaleFraction(double value) const
{
    // Equal ends leave no length to divide by, so they are caught before the fraction is taken.
    if (isNoValue(value) || m_upper == m_lower)
        return 0;
    // An infinity stands at its end.
    return std::clamp(fractionAlong(value, m_lower, m_upper), 0.0, 1.0);
}

std::vector<double> BaseMeter::ticksOf(double step) const
{
    std::vector<double> out;
    const double span = std::fabs(m_upper - m_lower);
    // The negated tests also turn away NaN, and the step is known to be above 0 before it divides.
    if (!(step > 0) || !(span > 0) || span / step > kMaxTicks)
        return out;
    const double dir = m_upper >= m_lower ? 1 : -1;
    for (int i = 0; i <= kMaxTicks; ++i) {
        // Multiplying from the lower end, rather than adding step after step, keeps rounding
        // errors from piling up.
        const double v = m_lower + dir * i * step;
        // The slack saves the last tick from rounding: from 0 to 0.3 in steps of 0.1, the third
        // step comes out slightly above 0.3 and would be lost.
        if (std::fabs(v - m_lower) > span + step * 1e-9)
            break;
        // A tick that should be zero can miss it by rounding, as -0.3 + 3 * 0.1 does; it is set to
        // 0 so that its label does not show a tiny remainder.
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

std::vector<double> BaseMeter::majorTickValues() const
{
    return ticksOf(m_major);
}

std::vector<double> BaseMeter::minorTickValues() const
{
    std::vector<double> out;
    const std::vector<double> majors = majorTickValues();
    // Both lists run from the lower end in the scale's direction: one walk
    // along the majors finds those a minor tick falls on, however many
    // ticks a fine scale has.
    const double dir = m_upper >= m_lower ? 1 : -1;
    const double tolerance = m_minor * 1e-6;
    size_t next = 0;
    for (double v : ticksOf(m_minor)) {
        // Skips majors already behind this minor tick. With majors 0, 10, 20 and a minor step of
        // 5, the tick at 5 passes 0, stops at 10 and is kept; the tick at 10 matches and is
        // dropped.
        while (next < majors.size() && dir * (majors[next] - v) < -tolerance)
            ++next;
        const bool onMajor = next < majors.size() && std::fabs(majors[next] - v) <= tolerance;
        if (!onMajor)
            out.push_back(v);
    }
    return out;
}

QString BaseMeter::labelText(double value) const
{
    return ChartText::formatLabel(m_labelFormat.isEmpty() ? QStringLiteral("{value}") : m_labelFormat, value, amText(),
                                  pmText());
}

ChartText::Block BaseMeter::labelBlock(double value) const
{
    return ChartText::Block(labelText(value), m_labelStyle->style(), m_scale);
}

QColor BaseMeter::colourAt(const ColorScale& cs, double value)
{
    if (cs.stops.empty() || !isPlottable(value))
        return QColor(0, 0, 0, 0);
    if (value < cs.stops.front().first)
        return QColor(0, 0, 0, 0);
    if (cs.stops.size() == 1 || value >= cs.stops.back().first) {
        // With several stops the band ends at the last one, so only a value exactly on it gets its
        // colour. A single stop has no such end.
        if (cs.stops.size() > 1 && value > cs.stops.back().first)
            return QColor(0, 0, 0, 0);
        const int c = cs.stops.back().second;
        return isInvisibleData(c) ? QColor(0, 0, 0, 0) : toQColor(c);
    }
    size_t i = 1;
    // The value is below the last stop here, so the search ends inside the list.
    while (i < cs.stops.size() && cs.stops[i].first < value)
        ++i;
    const auto& a = cs.stops[i - 1];
    const auto& b = cs.stops[i];
    // With stops at 0 and 50, the value 20 gives t = 0.4, and a channel running from 100 to 200
    // gives 140. If the first two stops share a value, t is 1 and the second wins, which avoids
    // dividing 0 by 0.
    const double t = b.first > a.first ? (value - a.first) / (b.first - a.first) : 1.0;
    const QColor ca = isInvisibleData(a.second) ? QColor(0, 0, 0, 0) : toQColor(a.second);
    const QColor cb = isInvisibleData(b.second) ? QColor(0, 0, 0, 0) : toQColor(b.second);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(ca.red(), cb.red()), mix(ca.green(), cb.green()), mix(ca.blue(), cb.blue()),
                  mix(ca.alpha(), cb.alpha()));
}

void BaseMeter::paintPolygon(QPainter& p, const QPolygonF& poly, int fill, int edge) const
{
    // Cut to the chart (logical pixels, room for the 1-pixel edge); a
    // gradient still spans the whole shape.
    const QPolygonF shown = Clip(QRectF(0, 0, m_width, m_height), 2).polygon(poly);
    if (shown.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(isInvisibleData(fill) ? QBrush(Qt::NoBrush) : fillBrush(fill, poly.boundingRect()));
    // -1 is the default edge of pointers and colour scales and means no outline, so it is tested
    // before being read as a colour.
    if (edge == -1 || isInvisible(edge))
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(toQColor(edge), 1));
    p.drawPolygon(shown);
    p.restore();
}

}  // namespace chart
