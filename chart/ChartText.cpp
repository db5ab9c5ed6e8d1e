/*
 * Turns label formats and marked-up strings into text the chart can measure and draw. One half
 * expands a format such as "{value|2,.}": each field goes to the date or the number formatter, and
 * a number without a pattern is written by plainNumber. The other half is Block: its constructor
 * splits the markup into pieces, wraps them into lines of runs and stores the unrotated size.
 * boxSize and paint read only that stored layout, so a Block is measured once and can be painted
 * repeatedly.
 */
#include "chart/ChartText.h"

#include "chart/ChartFont.h"
#include "chart/ChartTypes.h"
#include "platform/NumberFormat.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ChartText {

namespace {

// One stretch of text in a single size, in logical pixels. With lineBreak set the text is empty
// and the piece only ends the line.
struct Piece {
    QString text;
    double size;
    bool lineBreak = false;
};

// Split marked-up text into pieces of one size each.
std::vector<Piece> parseMarkup(const QString& text, double baseSize, double scale)
{
    std::vector<Piece> out;
    // A stack of sizes whose bottom entry is baseSize. Closing tags never pop that entry, so
    // sizes.back() stays valid even with more closing tags than opening ones.
    std::vector<double> sizes{baseSize};
    QString cur;
    auto flush = [&] {
        if (!cur.isEmpty())
            out.push_back({cur, sizes.back()});
        cur.clear();
    };
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text[i] == '<' && i + 1 < n && text[i + 1] == '*') {
            const int end = int(text.indexOf(QStringLiteral("*>"), i + 2));
            // A "<*" without its "*>" is no tag: the rest of the text is kept literally.
            if (end < 0) {
                cur += text.mid(i);
                break;
            }
            const QString tag = text.mid(i + 2, end - i - 2).trimmed().toLower();
            i = end + 2;
            if (tag.startsWith(QStringLiteral("size="))) {
                // Text gathered so far belongs to the old size, so it is flushed before the stack
                // changes.
                flush();
                bool ok = false;
                double s = tag.mid(5).toDouble(&ok);
                // An unreadable size repeats the current one. It is multiplied by scale because
                // the division below takes that out again: at scale 2 a current size of 8 becomes
                // 16, then 8, while "size=24" becomes 12.
                if (!ok || !(s > 0))
                    s = sizes.back() * scale;
                // Markup sizes arrive in device pixels.
                sizes.push_back(std::clamp(s / scale, 1.0, 500.0));
            } else if (tag == QStringLiteral("/size") || tag == QStringLiteral("/")) {
                flush();
                if (sizes.size() > 1)
                    sizes.pop_back();
            } else if (tag == QStringLiteral("br")) {
                flush();
                out.push_back({QString(), sizes.back(), true});
            }
            continue;
        }
        if (text[i] == '\n') {
            flush();
            out.push_back({QString(), sizes.back(), true});
            ++i;
            continue;
        }
        cur += text[i];
        ++i;
    }
    flush();
    return out;
}

QString pad2(int v)
{
    return QString::number(v).rightJustified(2, '0');
}

// Splits t into whole days since 0001-01-01 and seconds within the day, then walks fmt and
// replaces each token it recognises. Values that are not plottable, or lie more than four million
// days away, give an empty text.
QString formatDate(const QString& fmt, double t, const QString& am, const QString& pm)
{
    if (!chart::isPlottable(t))
        return QString();
    // Floor rather than truncation keeps the seconds non-negative before day 0: t = -1 is day -1,
    // second 86399.
    const double dayF = std::floor(t / 86400.0);
    if (std::fabs(dayF) > 4e6)
        return QString();
    const QDate date = QDate(1, 1, 1).addDays(qint64(dayF));
    int secs = int(std::floor(t - dayF * 86400.0 + 1e-6));
    // The millionth added above can lift the last instant of a day to 86400, which would read as
    // hour 24. The clamp holds it at 23:59:59.
    secs = std::clamp(secs, 0, 86399);
    const int hour = secs / 3600, minute = (secs / 60) % 60, second = secs % 60;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const QLocale c = QLocale::c();
    QString out;
    int i = 0;
    const int n = int(fmt.size());
    // Moves i past the token only on a match. The chain below must therefore try longer tokens
    // before their own prefixes, or "mmmm" would be read as four times "m". Case matters too: "hh"
    // is the 12-hour clock and "HH" the 24-hour one, while minutes are "nn" because "mm" is the
    // month.
    auto take = [&](const char* tok) {
        const int len = int(strlen(tok));
        if (fmt.mid(i, len) == QLatin1String(tok)) {
            i += len;
            return true;
        }
        return false;
    };
    while (i < n) {
        if (take("yyyy"))
            out += QString::number(date.year());
        else if (take("yy"))
            out += pad2(date.year() % 100);
        else if (take("mmmm"))
            out += c.monthName(date.month());
        else if (take("mmm"))
            out += c.monthName(date.month(), QLocale::ShortFormat);
        else if (take("mm"))
            out += pad2(date.month());
        else if (take("m"))
            out += QString::number(date.month());
        else if (take("dd"))
            out += pad2(date.day());
        else if (take("d"))
            out += QString::number(date.day());
        else if (take("hh"))
            out += pad2(hour12);
        else if (take("h"))
            out += QString::number(hour12);
        else if (take("HH"))
            out += pad2(hour);
        else if (take("H"))
            out += QString::number(hour);
        else if (take("nn"))
            out += pad2(minute);
        else if (take("ss"))
            out += pad2(second);
        else if (take("a"))
            out += hour < 12 ? am : pm;
        else {
            out += fmt[i];
            ++i;
        }
    }
    return out;
}

// A single date letter anywhere makes the pattern a date. Numeric patterns such as "2,." are
// digits and separators, so they hold none.
bool looksLikeDate(const QString& fmt)
{
    for (QChar ch : fmt) {
        if (QStringLiteral("ymdhHnsa").contains(ch))
            return true;
    }
    return false;
}

// Reads the pattern from left to right: digits for the decimals, then one character for thousands,
// then one for the decimal point. With "2,." the value 1234567.891 becomes "1,234,567.89"; with
// "2" alone there is no grouping and the point is ".".
QString formatNumber(const QString& fmt, double v)
{
    if (!chart::isFiniteValue(v))
        return QString();
    // From 1e15 on a pattern would write up to some 300 whole digits,
    // wider than any picture: such a value is written as plainNumber
    // writes it, with an exponent.
    if (fmt.isEmpty() || !(std::fabs(v) < kShownExponentFrom))
        return plainNumber(v);
    int i = 0;
    int decimals = 0;
    while (i < fmt.size() && fmt[i].isDigit()) {
        decimals = decimals * 10 + fmt[i].digitValue();
        ++i;
    }
    decimals = std::min(decimals, 15);
    const QString thousands = i < fmt.size() ? QString(fmt[i++]) : QString();
    const QString point = i < fmt.size() ? QString(fmt[i]) : QStringLiteral(".");
    QString s = QString::number(std::fabs(v), 'f', decimals);
    QString whole = s.section('.', 0, 0);
    const QString frac = s.section('.', 1);
    // "~" holds the thousands place without grouping, so that a decimal point can still follow it.
    if (!thousands.isEmpty() && thousands != QStringLiteral("~")) {
        // Inserting from the right keeps the positions still to come valid: "1234567" gets its
        // separators at 4 and then at 1.
        for (int k = int(whole.size()) - 3; k > 0; k -= 3)
            whole.insert(k, thousands);
    }
    QString out = whole;
    if (!frac.isEmpty())
        out += point + frac;
    // The sign is decided from the rounded digits, so -0.004 with two decimals reads "0.00" and
    // not "-0.00".
    const bool zero = s.count(QRegularExpression(QStringLiteral("[1-9]"))) == 0;
    if (v < 0 && !zero)
        out.prepend('-');
    return out;
}

}  // namespace

namespace {

// plainNumber's decimals for a value of this magnitude: 10 significant
// digits in all.
int plainDecimals(double magnitude)
{
    // 1234.5 gets 6 decimals and 0.05 gets 11. From 1e10 on the result is 0, so all whole digits
    // are written even where they number more than ten.
    return std::max(0, 9 - int(std::floor(std::log10(magnitude))));
}

// The text plainNumber gives by the general route, for what the short route
// leaves out.
QString plainNumberByQt(double v)
{
    const double mag = std::fabs(v);
    if (mag < kShownExponentFrom && mag >= 1e-6) {
        QString s = QString::number(v, 'f', plainDecimals(mag));
        // Zeros are stripped only behind a decimal point; otherwise 1200 would shrink to 12.
        if (s.contains('.')) {
            while (s.endsWith('0'))
                s.chop(1);
            if (s.endsWith('.'))
                s.chop(1);
        }
        if (s == QStringLiteral("-0"))
            s = QStringLiteral("0");
        return s;
    }
    return QString::number(v, 'g', 10);
}

// The weight of the lowest bit set in a finite, non-zero value, as a power
// of two.
int lowestBitExponent(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    int exponent = int((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    // Normal numbers have an implied leading bit that is not stored. Subnormals lack it and use
    // the scale of exponent 1. For 0.75 the stored exponent is 1022 and the lowest set bit is bit
    // 51, giving 1022 - 1075 + 51 = -2, a weight of a quarter.
    if (exponent != 0)
        mantissa |= std::uint64_t(1) << 52;
    else
        exponent = 1;
    return exponent - 1075 + std::countr_zero(mantissa);
}

// plainNumber's text of an ordinary magnitude written into `buf` (at least
// 64 bytes), its length returned; -1 for what only the general route
// writes. std::to_chars rounds exactly as Qt does except on an exact tie,
// which it rounds to even where Qt rounds away from zero: a value is such a
// tie exactly when its lowest bit is worth half the last decimal kept.
int plainNumberChars(double v, char* buf)
{
    const double mag = std::fabs(v);
    if (!(mag < kShownExponentFrom && mag >= 1e-6))
        return -1;
    const int decimals = plainDecimals(mag);
    // 1234567890.5 keeps no decimals and its lowest bit is worth 2^-1, so it is a tie: to_chars
    // would give ...890 where Qt gives ...891.
    if (lowestBitExponent(v) == -(decimals + 1))
        return -1;
    const auto written = std::to_chars(buf, buf + 64, v, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return -1;
    char* end = written.ptr;
    if (decimals > 0) {
        // The loop stops at the decimal point at the latest, which is there because decimals is
        // above 0.
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    return int(end - buf);
}

}  // namespace

QString plainNumber(double v)
{
    QString out;
    appendPlainNumber(out, v);
    return out;
}

void appendPlainNumber(QString& out, double v)
{
    if (!chart::isFiniteValue(v))
        return;
    // Also catches negative zero, which must not read "-0", and keeps zero away from the logarithm
    // and the bit scan, neither of which can take it.
    if (v == 0) {
        out += QLatin1Char('0');
        return;
    }
    char buf[64];
    const int length = plainNumberChars(v, buf);
    if (length >= 0)
        out += QLatin1StringView(buf, length);
    else
        out += plainNumberByQt(v);
}

bool isDateFormat(const QString& format)
{
    const int open = int(format.indexOf(QStringLiteral("{value|")));
    if (open < 0)
        return false;
    // Without a closing brace the search gives -1, which fails the test below. The 7 skips the
    // length of "{value|".
    const int close = int(format.indexOf('}', open));
    return close > open && looksLikeDate(format.mid(open + 7, close - open - 7));
}

QString formatLabel(const QString& format, double value, const QString& am, const QString& pm)
{
    QString out;
    int i = 0;
    const int n = int(format.size());
    while (i < n) {
        if (format[i] == '{') {
            const int close = int(format.indexOf('}', i));
            if (close > i) {
                const QString field = format.mid(i + 1, close - i - 1);
                const QString name = field.section('|', 0, 0).trimmed();
                if (name == QStringLiteral("value") || name == QStringLiteral("label")) {
                    const bool hasFmt = field.contains('|');
                    // Everything after the first bar is the pattern, further bars included, so a
                    // bar can itself serve as a separator.
                    const QString fmt = field.section('|', 1);
                    if (hasFmt && looksLikeDate(fmt))
                        out += formatDate(fmt, value, am, pm);
                    else
                        out += formatNumber(hasFmt ? fmt : QString(), value);
                    i = close + 1;
                    continue;
                }
            }
        }
        // Ordinary characters land here, and so does the brace of an unknown or unclosed field,
        // whose remaining characters then follow literally.
        out += format[i];
        ++i;
    }
    return out;
}

Block::Block(const QString& text, const Style& style, double scale, double maxWidth)
{
    m_angle = style.angle;
    if (text.isEmpty())
        return;
    const ChartFont::Spec spec = ChartFont::parse(style.font, style.fontIndex);
    const double base = std::clamp(style.size, 1.0, 500.0);
    const std::vector<Piece> pieces = parseMarkup(text, base, scale > 0 ? scale : 1.0);
    Line line;
    auto newLine = [&] {
        if (line.runs.empty()) {
            // An empty line still takes the height of the base font.
            QFontMetricsF fm(ChartFont::make(spec, base));
            line.ascent = fm.ascent();
            line.height = fm.height();
        }
        m_lines.push_back(line);
        line = Line();
    };
    // Appends a run and grows the line to fit it. The line keeps the largest ascent, so runs of
    // different sizes share one baseline.
    auto addRun = [&](const QString& s, double size) {
        Run r;
        r.text = s;
        r.font = ChartFont::make(spec, size);
        QFontMetricsF fm(r.font);
        r.width = fm.horizontalAdvance(s);
        r.ascent = fm.ascent();
        r.descent = fm.descent();
        line.width += r.width;
        line.ascent = std::max(line.ascent, r.ascent);
        line.height = std::max(line.height, r.ascent + r.descent);
        line.runs.push_back(r);
    };
    for (const Piece& pc : pieces) {
        if (pc.lineBreak) {
            newLine();
            continue;
        }
        if (maxWidth <= 0) {
            addRun(pc.text, pc.size);
            continue;
        }
        // Word wrap at maxWidth: break between words; a single word wider
        // than the limit stands alone on its line.
        QFontMetricsF fm(ChartFont::make(spec, pc.size));
        const QStringList words = pc.text.split(' ');
        QString acc;
        for (int w = 0; w < words.size(); ++w) {
            const QString candidate = acc.isEmpty() ? words[w] : acc + ' ' + words[w];
            // line.width counts runs already placed on this line, perhaps in another size. The
            // space at a break is dropped, because the next line starts with the bare word.
            if (!acc.isEmpty() && line.width + fm.horizontalAdvance(candidate) > maxWidth) {
                addRun(acc, pc.size);
                newLine();
                acc = words[w];
            } else {
                acc = candidate;
            }
        }
        if (!acc.isEmpty())
            addRun(acc, pc.size);
    }
    // Closes the last line. Text ending in a break thus gains an empty line, while text made only
    // of dropped tags leaves the block empty.
    if (!line.runs.empty() || !m_lines.empty())
        newLine();
    double w = 0, h = 0;
    for (const Line& l : m_lines) {
        w = std::max(w, l.width);
        h += l.height;
    }
    m_size = QSizeF(w, h);
}

// Projects both sides onto the axes: a 100 by 20 text needs 20 by 100 at 90 degrees, and about
// 96.6 by 67.3 at 30.
QSizeF Block::boxSize() const
{
    if (m_angle == 0)
        return m_size;
    const double a = m_angle * M_PI / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return QSizeF(m_size.width() * c + m_size.height() * s, m_size.width() * s + m_size.height() * c);
}

void Block::paint(QPainter& p, QPointF topLeft, const QColor& colour) const
{
    if (m_lines.empty() || colour.alpha() == 0)
        return;
    p.save();
    p.setPen(colour);
    const QSizeF box = boxSize();
    p.translate(topLeft.x() + box.width() / 2, topLeft.y() + box.height() / 2);
    // Positive angles turn clockwise in QPainter, hence the minus. The origin is already at the
    // box's centre, so the text turns about its own middle.
    if (m_angle != 0)
        p.rotate(-m_angle);
    double y = -m_size.height() / 2;
    for (const Line& l : m_lines) {
        // Lines are centred within the block, which is how multi-line
        // labels and titles read best.
        double x = -l.width / 2;
        for (const Run& r : l.runs) {
            p.setFont(r.font);
            // drawText takes the baseline, so the line's ascent is added to its top.
            p.drawText(QPointF(x, y + l.ascent), r.text);
            x += r.width;
        }
        y += l.height;
    }
    p.restore();
}

}  // namespace ChartText
