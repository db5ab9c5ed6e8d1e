/*
 * Maps values to pixels along one side of the plot and draws the line, ticks, labels, title and
 * mark labels there. The setters record what was asked for and call touch() on the chart;
 * layoutScale later settles the ends of the scale, has chooseTicks place the ticks, and fills
 * m_ticks and m_tickLabels, two lists that run in step. toPixel, labelRect and paint read those
 * results, so a layout must have run before them. getMinValue, getMaxValue and markLabelRect see
 * to that themselves through ensureLayout.
 */
#include "chart/Axis.h"

#include "chart/ChartText.h"
#include "chart/Clip.h"
#include "chart/LabelTable.h"
#include "chart/Mark.h"
#include "chart/TextBox.h"
#include "chart/XYChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

constexpr double kTickLength = 3;
constexpr double kLabelGap = 2;
constexpr double kMinVerticalSpacing = 25;

ChartText::Style defaultLabelStyle()
{
    ChartText::Style st;
    st.size = 8;
    st.colour = Color::TextColor;
    return st;
}

// The smallest of 1, 2, 5 x 10^k not below `raw`.
double niceStep(double raw)
{
    // Written as !(raw > 0) so that NaN is caught too; log10 below needs a positive, finite
    // number.
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    // The power of ten at or below `raw`: 37 gives 10, and the loop then tries 10, 20 and 50 and
    // returns 50.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        // Near the largest doubles the next nice step overflows: the step
        // asked for is the roundest that is left.
        if (!std::isfinite(m * mag))
            return raw;
        // The small tolerance lets a `raw` that rounding left a hair above 20 still give 20
        // instead of jumping to 50.
        if (m * mag >= raw * (1 - 1e-9))
            return m * mag;
    }
    return 10 * mag;
}

// Steps for a time axis, seconds; beyond the table, whole multiples of days.
double timeStep(double raw)
{
    static const double steps[] = {1,    2,    5,    10,    15,    30,    60,    120,   300,    600,    900,
                                   1800, 3600, 7200, 10800, 14400, 21600, 43200, 86400, 172800, 604800, 1209600};
    // The table ascends, so the first entry not below `raw` is the smallest that fits: 5000 s
    // gives 7200.
    for (double s : steps) {
        if (s >= raw)
            return s;
    }
    // For example 1,500,000 s is about 17.4 days, which niceStep rounds up to 20 days.
    return niceStep(raw / 86400.0) * 86400.0;
}

}  // namespace

Axis::Axis(XYChart* chart, Side side, int offset) : m_chart(chart), m_side(side), m_offset(offset)
{
    // Made once and never replaced, so setLabels can hand out its pointer and the layout can use
    // it without a null check.
    m_labelStyle = std::make_unique<TextBox>(chart, QString(), defaultLabelStyle());
}

Axis::~Axis() = default;

void Axis::setLinearScale(double lower, double upper, double majorTick, double)
{
    if (!isFiniteValue(lower) || !isFiniteValue(upper))
        return;  // a scale without usable ends leaves the axis automatic
    m_scaleSet = true;
    m_lower = lower;
    m_upper = upper;
    // The sign of the increment is dropped, as ticks are always stepped upwards; 0 leaves the
    // choice to chooseTicks.
    m_major = isPlottable(majorTick) ? std::fabs(majorTick) : 0;
    m_chart->touch();
}

TextBox* Axis::setLabels(const std::vector<QString>& labels)
{
    m_labels = labels;
    // Each label becomes a tick with a text block of its own to measure, so the list is cut to a
    // bounded length.
    if (m_labels.size() > size_t(kMaxTextLabels))
        m_labels.resize(size_t(kMaxTextLabels));
    m_labelsSet = true;
    m_chart->touch();
    return m_labelStyle.get();
}

void Axis::setLabelFormat(const QString& format)
{
    m_format = format;
    m_formatSet = true;
    m_chart->touch();
}

LabelTable* Axis::makeLabelTable()
{
    if (!m_table)
        m_table = std::make_unique<LabelTable>(m_chart, this);
    m_chart->touch();
    return m_table.get();
}

// Also writes the label colour into the label style box, which is where paint reads it, so the
// later of this call and a colour set on that box wins.
void Axis::setColors(int axisColour, int labelColour, int titleColour, int tickColour)
{
    m_axisColour = axisColour;
    m_labelColour = labelColour;
    m_titleColour = titleColour;
    m_tickColour = tickColour;
    m_labelStyle->setFontColor(labelColour);
    m_chart->touch();
}

TextBox* Axis::setTitle(const QString& text, const QString& font, double fontSize, int fontColour)
{
    ChartText::Style st;
    st.font = font;
    // A size that is not a positive number falls back to 8, and a huge one is held to 500.
    st.size = isPlottable(fontSize) && fontSize > 0 ? std::min(fontSize, 500.0) : 8;
    st.colour = fontColour;
    // The title of a vertical axis is turned to run along it, in opposite directions on the two
    // sides.
    st.angle = m_side == Side::Left ? 90 : m_side == Side::Right ? 270 : 0;
    // The axis owns a single title: a second call destroys the first box, and pointers to it must
    // not be used afterwards.
    m_title = std::make_unique<TextBox>(m_chart, text, st);
    m_chart->touch();
    return m_title.get();
}

Mark* Axis::addMark(double value, int lineColour, const QString& text, const QString& font, double fontSize)
{
    ChartText::Style st = defaultLabelStyle();
    st.font = font;
    if (isPlottable(fontSize) && fontSize > 0)
        st.size = std::min(fontSize, 500.0);
    // Marks are held by pointer, so those returned earlier stay valid when the vector grows.
    m_marks.push_back(std::make_unique<Mark>(m_chart, this, value, lineColour, text, st));
    m_chart->touch();
    return m_marks.back().get();
}

void Axis::addZone(double start, double end, int colour)
{
    m_zones.push_back({start, end, colour, m_chart->nextOrder()});
    m_chart->touch();
}

// An axis counts as used when a layer has marked it or when it was given a scale, labels, a title,
// a zone or a mark. Colours or a label format alone do not make it appear.
bool Axis::isUsed() const
{
    return m_used || m_scaleSet || m_labelsSet || m_title || !m_zones.empty() || !m_marks.empty();
}

double Axis::getMinValue() const
{
    m_chart->ensureLayout();
    return m_min;
}

double Axis::getMaxValue() const
{
    m_chart->ensureLayout();
    return m_max;
}

double Axis::toPixel(double v) const
{
    // Far-off values keep their side but stay within what a painter can take.
    return std::clamp(toPixelFar(v), -1e6, 1e6);
}

double Axis::toPixelFar(double v) const
{
    // Equal ends would mean dividing by a span of zero. After layoutScale this holds only for a
    // scale too narrow or too large for half a unit to move its ends.
    if (isNoValue(v) || m_max == m_min)
        return std::nan("");
    const double frac = fractionAlong(v, m_min, m_max);
    // Pixel y grows downwards, so a vertical axis starts at the bottom and subtracts: from 200
    // with a length of 100, a fraction of 0.25 lands on 175. A reversed scale needs no case of its
    // own, because m_min is then the larger end.
    const double px = isVertical() ? m_pixStart - frac * m_pixLength : m_pixStart + frac * m_pixLength;
    // An infinity lies at an infinite fraction and keeps its side. NaN (a
    // scale so narrow that its halves meet, or an infinity on an axis of no
    // length) has no place.
    if (std::isnan(px))
        return std::nan("");
    return std::clamp(px, -Clip::kFar, Clip::kFar);
}

QString Axis::formatValue(double v) const
{
    if (m_formatSet)
        return ChartText::formatLabel(m_format, v, m_chart->amText(), m_chart->pmText());
    return ChartText::plainNumber(v);
}

// Estimates how wide labels will be before there are ticks to measure, from both ends and the
// middle of the scale. The middle is taken in halves so that lo + hi cannot overflow.
double Axis::labelWidthEstimate(double lo, double hi) const
{
    double w = 0;
    for (double v : {lo, hi, lo / 2 + hi / 2}) {
        const ChartText::Block b(formatValue(v), m_labelStyle->style(), m_chart->scaleFactorOfChart());
        w = std::max(w, b.boxSize().width());
    }
    return w;
}

// Fills m_ticks with ascending multiples of one step inside lo .. hi, which must be passed in
// ascending order. On a scale that is empty or not finite it leaves no ticks.
void Axis::chooseTicks(double lo, double hi, double pixelLength, double minSpacing)
{
    m_ticks.clear();
    const double half = halfSpan(lo, hi);
    if (!(half > 0) || !std::isfinite(half))
        return;
    const bool time = m_formatSet && ChartText::isDateFormat(m_format);
    double step = 0;
    // A fixed increment is used only while it gives at most kMaxTicks steps. The span is handled
    // as its half throughout, hence kMaxTicks / 2.
    if (m_major > 0 && half / m_major <= kMaxTicks / 2) {
        step = m_major;
    } else {
        // The number of steps that fit at minSpacing pixels each, at least one: 200 pixels at a
        // spacing of 25 allow 8. Rounding the resulting step up keeps the ticks no closer than
        // asked.
        const double maxCount = std::max(1.0, std::floor(std::max(pixelLength, 0.0) / std::max(minSpacing, 1.0)));
        const double raw = spanShare(half, maxCount);
        step = time ? timeStep(raw) : niceStep(raw);
    }
    // Holds for the automatic step as well, so a step that is too small or has overflowed gives no
    // ticks at all rather than a partial set.
    if (!(step > 0) || !std::isfinite(step) || half / step > kMaxTicks / 2)
        return;
    // The first multiple of the step not below lo: 7 with a step of 5 gives 10. Without the
    // tolerance, a quotient of 3.0000000000000004 would round up to 4 and lose the tick at the
    // very end.
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i <= kMaxTicks; ++i) {
        // In halves, so that i * step cannot overflow on a scale that runs
        // across most of the doubles (doubling back is exact).
        const double v = (first / 2 + i * (step / 2)) * 2;
        // Past the end by more than rounding; beyond the largest double the
        // end and its margin add up to an infinity, so the two are compared
        // by their difference.
        if (!std::isfinite(v) || v - hi > step * 1e-9)
            break;
        // Snap away floating noise so labels read "0.3", not "0.30000000000000004".
        m_ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
}

// Settles position, scale, ticks and labels in that order: the ticks need m_pixLength, and
// measuring the labels needs the finished scale. The first source that applies sets the ends: a
// fixed scale, then text labels, then data.
void Axis::layoutScale(const QRectF& plot, bool hasData, double dataMin, double dataMax, bool indexed)
{
    if (m_side == Side::Bottom) {
        m_pixStart = plot.left();
        m_pixLength = plot.width();
        m_pos = plot.bottom();
    } else {
        m_pixStart = plot.bottom();
        m_pixLength = plot.height();
        m_pos = m_side == Side::Left ? plot.left() - m_offset : plot.right() + m_offset;
    }
    m_ticks.clear();
    m_tickLabels.clear();
    bool autoTicks = true;
    if (m_scaleSet) {
        m_min = m_lower;
        m_max = m_upper;
        // Half a unit each way gives a scale at a single value some length, so 5 .. 5 becomes 4.5
        // .. 5.5.
        if (m_min == m_max) {
            m_min -= 0.5;
            m_max += 0.5;
        }
    } else if (m_labelsSet) {
        // Each label gets a slot one unit wide centred on its index, so three labels span -0.5 ..
        // 2.5. An empty list is treated as one slot.
        m_min = -0.5;
        m_max = std::max<double>(1, double(m_labels.size())) - 0.5;
    } else if (hasData && indexed) {
        // Half a slot is added at both ends so that the first and last items are not cut in two.
        m_min = dataMin - 0.5;
        m_max = dataMax + 0.5;
    } else if (hasData && m_side == Side::Bottom) {
        m_min = dataMin;
        m_max = dataMax;
        if (m_min == m_max) {
            m_min -= 0.5;
            m_max += 0.5;
        }
    } else if (hasData) {
        // Automatic value axis: round outwards to whole ticks. Near the
        // largest doubles the rounding stops at the data: an end that
        // overflowed would leave no scale to draw on.
        const double half = dataMax > dataMin ? halfSpan(dataMin, dataMax) : std::max(std::fabs(dataMax), 1.0) / 2;
        // Aims for at least kMinVerticalSpacing pixels per step, and one step on a very short
        // axis.
        const double count = std::max(1.0, std::floor(m_pixLength / kMinVerticalSpacing));
        const double step = niceStep(spanShare(half, count));
        auto within = [](double rounded, double data) { return std::isfinite(rounded) ? rounded : data; };
        // With data from 3 to 97 and a step of 20 the axis runs from 0 to 100.
        m_min = within(std::floor(dataMin / step) * step, dataMin);
        m_max = within(std::ceil(dataMax / step) * step, dataMax);
        // Data that are all equal and lie on a whole step round to the same number both ways. A
        // constant 40 with a step of 5 becomes 40 .. 45; where adding the step would overflow, the
        // lower end moves down instead.
        if (m_max <= m_min) {
            if (std::isfinite(m_min + step))
                m_max = m_min + step;
            else
                m_min = m_max - step;
        }
    } else {
        m_min = 0;
        m_max = 1;
        autoTicks = false;  // nothing to show on an axis without data or scale
    }

    // A reversed scale has m_min above m_max; the tick search needs the ends in order.
    const double lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    if (m_labelsSet) {
        for (int i = 0; i < int(m_labels.size()); ++i) {
            // A fixed scale may show only some of the labels. With ends 2 and 5 the first tick is
            // label 2, so a tick's index is not the index into m_labels.
            if (i >= lo && i <= hi) {
                m_ticks.push_back(i);
                m_tickLabels.push_back(m_labels[size_t(i)]);
            }
        }
    } else if (autoTicks) {
        // Labels on a horizontal axis stand side by side, so their estimated width plus 10 pixels
        // of air sets the spacing; on a vertical axis their height is covered by a constant.
        const double spacing = isVertical() ? kMinVerticalSpacing : labelWidthEstimate(lo, hi) + 10;
        chooseTicks(lo, hi, m_pixLength, spacing);
        for (double v : m_ticks)
            m_tickLabels.push_back(formatValue(v));
    }
    // Measured last, once the ticks are known; paint uses it to put the title clear of the labels.
    m_labelExtent = 0;
    for (int i = 0; i < int(m_ticks.size()); ++i) {
        const QRectF r = labelRect(i);
        m_labelExtent = std::max(m_labelExtent, isVertical() ? r.width() : r.height());
    }
}

QString Axis::labelAt(int i) const
{
    return i >= 0 && i < int(m_tickLabels.size()) ? m_tickLabels[size_t(i)] : QString();
}

// The index must be that of an existing tick. On the left side the text ends 5 pixels before the
// axis line: with the line at 50 and a text 20 wide it covers 25 to 45, before the style box's
// offset.
QRectF Axis::labelRect(int i) const
{
    const ChartText::Block b(m_tickLabels[size_t(i)], m_labelStyle->style(), m_chart->scaleFactorOfChart());
    const QSizeF s = b.boxSize();
    // The label style box's position is an offset from the default place.
    const double dx = m_labelStyle->getLeftX(), dy = m_labelStyle->getTopY();
    const double at = toPixel(m_ticks[size_t(i)]);
    switch (m_side) {
    case Side::Left:
        return QRectF(m_pos - kTickLength - kLabelGap - s.width() + dx, at - s.height() / 2 + dy, s.width(),
                      s.height());
    case Side::Right:
        return QRectF(m_pos + kTickLength + kLabelGap + dx, at - s.height() / 2 + dy, s.width(), s.height());
    case Side::Bottom:
    default:
        return QRectF(at - s.width() / 2 + dx, m_pos + kTickLength + kLabelGap + dy, s.width(), s.height());
    }
}

QRectF Axis::markLabelRect(const Mark& mark) const
{
    m_chart->ensureLayout();
    const QSizeF s = mark.block().boxSize();
    double at = toPixel(mark.getValue());
    // A value without a place gets a finite position far outside any picture, so the rectangle
    // never carries NaN.
    if (std::isnan(at))
        at = -1e6;
    switch (m_side) {
    case Side::Left:
        return QRectF(m_pos - kTickLength - s.width(), at - s.height() / 2, s.width(), s.height());
    case Side::Right:
        return QRectF(m_pos + kTickLength, at - s.height() / 2, s.width(), s.height());
    case Side::Bottom:
    default:
        return QRectF(at - s.width() / 2, m_pos + kTickLength, s.width(), s.height());
    }
}

void Axis::paint(QPainter& p, const QRectF& plot) const
{
    if (!isUsed())
        return;
    const int tickColour = m_tickColour == -1 ? m_axisColour : m_tickColour;
    p.save();
    // Without smoothing, the one-pixel axis line and ticks stay sharp; it is turned on again below
    // for text.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!isInvisible(m_axisColour)) {
        p.setPen(QPen(toQColor(m_axisColour), 1));
        if (isVertical())
            p.drawLine(QPointF(m_pos, plot.top()), QPointF(m_pos, plot.bottom()));
        else
            p.drawLine(QPointF(plot.left(), m_pos), QPointF(plot.right(), m_pos));
    }
    if (!isInvisible(tickColour)) {
        p.setPen(QPen(toQColor(tickColour), 1));
        for (double v : m_ticks) {
            const double at = toPixel(v);
            if (std::isnan(at))
                continue;
            switch (m_side) {
            case Side::Left:
                p.drawLine(QPointF(m_pos - kTickLength, at), QPointF(m_pos, at));
                break;
            case Side::Right:
                p.drawLine(QPointF(m_pos, at), QPointF(m_pos + kTickLength, at));
                break;
            case Side::Bottom:
                p.drawLine(QPointF(at, m_pos), QPointF(at, m_pos + kTickLength));
                break;
            }
        }
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor labelColour = toQColor(m_labelStyle->fontColour(), Color::TextColor);
    if (m_table)
        m_table->paint(p);
    // A mark's label stands where the axis would label its value: the axis
    // labels it would cover are left out rather than drawn over each other.
    std::vector<QRectF> markLabels;
    for (const auto& mark : m_marks) {
        if (!mark->getText().isEmpty() && !std::isnan(toPixel(mark->getValue())))
            markLabels.push_back(mark->rect());
    }
    // A label table takes the place of the plain labels, so none are drawn when there is one.
    for (int i = 0; i < int(m_ticks.size()) && !m_table; ++i) {
        if (m_tickLabels[size_t(i)].isEmpty())
            continue;
        const QRectF at = labelRect(i);
        if (std::any_of(markLabels.begin(), markLabels.end(), [&](const QRectF& r) { return r.intersects(at); }))
            continue;
        const ChartText::Block b(m_tickLabels[size_t(i)], m_labelStyle->style(), m_chart->scaleFactorOfChart());
        b.paint(p, at.topLeft(), labelColour);
    }
    if (m_title && !m_title->getText().isEmpty()) {
        const QSizeF s = m_title->block().boxSize();
        // Clears the tick, the label gap and the widest or tallest label, then 4 more pixels:
        // labels 20 wide put the title 29 pixels from the axis line.
        const double gap = kTickLength + kLabelGap + m_labelExtent + 4;
        QRectF r;
        switch (m_side) {
        case Side::Left:
            r = QRectF(m_pos - gap - s.width(), plot.center().y() - s.height() / 2, s.width(), s.height());
            break;
        case Side::Right:
            r = QRectF(m_pos + gap, plot.center().y() - s.height() / 2, s.width(), s.height());
            break;
        case Side::Bottom:
            r = QRectF(plot.center().x() - s.width() / 2, m_pos + gap - 1, s.width(), s.height());
            break;
        }
        const int colour = m_titleColour == -1 ? m_title->fontColour() : m_titleColour;
        m_title->block().paint(p, r.topLeft(), toQColor(colour, Color::TextColor));
    }
    for (const auto& mark : m_marks) {
        // The same test as for markLabels above. The two must agree, or axis labels would be left
        // out for a mark that is not drawn.
        if (!mark->getText().isEmpty() && !std::isnan(toPixel(mark->getValue())))
            mark->paint(p);
    }
    p.restore();
}

}  // namespace chart
