/*
 * Lays out and draws a legend: a swatch and a text per key, stacked or flowing in rows that wrap
 * at the maximum width. One routine, place, computes the position of every entry relative to the
 * content's corner. The row count, the content size and the painting all come from it, so the
 * measured box and the drawn entries agree. Sizes left negative fall back to defaults, some
 * derived from the font size.
 */
#include "chart/LegendBox.h"

#include "chart/BaseChart.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {
constexpr double kDefaultKeySpacing = 10;
constexpr double kDefaultLineSpacing = 2;
constexpr int kLegendMargin = 4;
}  // namespace

LegendBox::LegendBox(BaseChart* chart, int x, int y, bool vertical, const ChartText::Style& style)
    : TextBox(chart, QString(), style), m_vertical(vertical)
{
    m_x = x;
    m_y = y;
    m_margin = kLegendMargin;
}

// Only the upper end is limited: a negative value is kept and makes place use the default spacing.
void LegendBox::setKeySpacing(int keySpacing, int lineSpacing)
{
    m_keySpacing = std::min(keySpacing, 1000);
    m_lineSpacing = std::min(lineSpacing, 1000);
    changed();
}

void LegendBox::setKeySize(int width, int height, int gap)
{
    m_keyW = std::min(width, 1000);
    m_keyH = std::min(height, 1000);
    m_keyGap = std::min(gap, 1000);
    changed();
}

void LegendBox::addKey(const QString& text, int colour, int lineWidth, const QImage*)
{
    m_keys.push_back({text, colour, lineWidth});
    changed();
}

double LegendBox::keyHeight() const
{
    return m_keyH >= 0 ? m_keyH : std::round(m_style.size);
}

// Without a set width the swatch is a square of the key height.
double LegendBox::keyWidth() const
{
    return m_keyW >= 0 ? m_keyW : keyHeight();
}

double LegendBox::keyGap() const
{
    return m_keyGap >= 0 ? m_keyGap : std::round(m_style.size / 2);
}

std::vector<LegendBox::Placed> LegendBox::place(QSizeF* size, int* rows) const
{
    std::vector<Placed> out;
    const double spacing = m_keySpacing >= 0 ? m_keySpacing : kDefaultKeySpacing;
    const double lineSpacing = m_lineSpacing >= 0 ? m_lineSpacing : kDefaultLineSpacing;
    // The maximum width includes the margins: 100 with a margin of 4 leaves 92 for the entries.
    // With no maximum set the limit is too large to be reached.
    const double limit = m_maxWidth > 0 ? m_maxWidth - 2.0 * m_margin : 1e12;
    const double scale = m_chart ? m_chart->scaleFactorOfChart() : 1.0;
    double x = 0, y = 0, rowH = 0, widest = 0;
    int rowCount = m_keys.empty() ? 0 : 1;
    for (int i = 0; i < int(m_keys.size()); ++i) {
        ChartText::Style st = m_style;
        // Keys are laid out unrotated whatever the style's angle. Paint resets the angle too, and
        // must, or the text would not fit the place measured here.
        st.angle = 0;
        const ChartText::Block b(m_keys[i].text, st, scale);
        const QSizeF ts = b.textSize();
        const double w = keyWidth() + keyGap() + ts.width();
        const double h = std::max(keyHeight(), ts.height());
        // The first key never wraps, so one wider than the limit still stands on the first row.
        if (i > 0) {
            // With a limit of 92, x at 50 and spacing 10, an entry 40 wide would end at 100 and so
            // opens a new row.
            if (m_vertical || x + spacing + w > limit) {
                y += rowH + lineSpacing;
                x = 0;
                rowH = 0;
                ++rowCount;
            } else {
                x += spacing;
            }
        }
        Placed pl;
        pl.key = i;
        // The swatch and the text are each centred in the height of their own entry, not of the
        // row: a swatch 8 high beside text 14 high sits 3 lower than the text's top.
        pl.swatch = QRectF(x, y + (h - keyHeight()) / 2, keyWidth(), keyHeight());
        pl.text = QRectF(x + keyWidth() + keyGap(), y + (h - ts.height()) / 2, ts.width(), ts.height());
        out.push_back(pl);
        x += w;
        rowH = std::max(rowH, h);
        // Taken after the entry's width is added and before the next spacing, so the box has no
        // gap after its last entry.
        widest = std::max(widest, x);
    }
    if (size)
        *size = QSizeF(widest, m_keys.empty() ? 0 : y + rowH);
    if (rows)
        *rows = rowCount;
    return out;
}

int LegendBox::getRowCount() const
{
    int rows = 0;
    place(nullptr, &rows);
    return rows;
}

QSizeF LegendBox::contentSize() const
{
    QSizeF s;
    place(&s, nullptr);
    return s;
}

void LegendBox::paint(QPainter& p) const
{
    QSizeF s;
    const std::vector<Placed> placed = place(&s, nullptr);
    const QRectF r = rect();
    paintFrame(p, r);
    const QPointF origin(r.left() + m_margin, r.top() + m_margin);
    const double scale = m_chart ? m_chart->scaleFactorOfChart() : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const Placed& pl : placed) {
        const Key& k = m_keys[pl.key];
        const QRectF sw = pl.swatch.translated(origin);
        // A key with an invisible colour keeps its swatch space and its text, so the entries stay
        // lined up.
        if (!isInvisibleData(k.colour)) {
            const QColor c = toQColor(k.colour);
            // A positive line width shows the key as a line across the middle of the swatch,
            // otherwise the swatch is filled.
            if (k.lineWidth > 0) {
                p.setPen(QPen(c, k.lineWidth));
                p.drawLine(QPointF(sw.left(), sw.center().y()), QPointF(sw.right(), sw.center().y()));
            } else {
                p.fillRect(sw, c);
            }
        }
        ChartText::Style st = m_style;
        st.angle = 0;
        const ChartText::Block b(k.text, st, scale);
        b.paint(p, pl.text.translated(origin).topLeft(), toQColor(m_style.colour, Color::TextColor));
    }
    p.restore();
}

}  // namespace chart
