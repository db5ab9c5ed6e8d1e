#include "platform/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The decimal digits of |value| split at the decimal point, taken from the
// shortest text that reads back as the same double. Rounding works on these
// digits, so 2.675 (stored as 2.67499999...) rounds to 2.68 as a reader of
// the number expects, and 0.1 + 0.2 does not show a stray ...0004.
struct Decimal {
    std::string whole;  // no sign, at least one digit
    std::string frac;   // possibly empty
};

Decimal toDecimal(double magnitude)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    // s is "d[.ddd]e[+-]xx"
    const auto ePos = s.find('e');
    std::string mant = s.substr(0, ePos);
    const int exp = std::stoi(s.substr(ePos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    // The value is 0.digits * 10^(exp + 1).
    const int point = exp + 1;
    Decimal d;
    if (point <= 0) {
        d.whole = "0";
        d.frac = std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
        d.whole = digits + std::string(size_t(point) - digits.size(), '0');
    } else {
        d.whole = digits.substr(0, size_t(point));
        d.frac = digits.substr(size_t(point));
    }
    return d;
}

// Round to `places` fraction digits, half away from zero (on the magnitude).
void roundDecimal(Decimal& d, int places)
{
    if (int(d.frac.size()) <= places)
        return;
    const bool up = d.frac[size_t(places)] >= '5';
    d.frac.resize(size_t(places));
    if (!up)
        return;
    std::string all = d.whole + d.frac;
    int i = int(all.size()) - 1;
    for (; i >= 0; --i) {
        if (all[size_t(i)] == '9') {
            all[size_t(i)] = '0';
        } else {
            ++all[size_t(i)];
            break;
        }
    }
    if (i < 0)
        all.insert(all.begin(), '1');
    d.whole = all.substr(0, all.size() - d.frac.size());
    d.frac = all.substr(all.size() - d.frac.size());
}

bool isBodyChar(QChar c)
{
    return c == u'#' || c == u'0' || c == u'.' || c == u',';
}

struct Pattern {
    QString prefix, suffix;  // literal text around the number
    int signPos = -1;        // index in prefix+suffix text where a sign goes
    bool signInSuffix = false;
    bool alwaysSign = false;  // '+' given
    bool hasSign = false;     // '-' or '+' given
    bool grouping = false;
    bool hasPoint = false;
    int minWhole = 0;
    int minFrac = 0;
    int maxFrac = 0;
};

Pattern parsePattern(const QString& p)
{
    Pattern pat;
    int i = 0;
    const int n = int(p.size());
    auto takeLiteral = [&](QString& out, bool suffix) {
        while (i < n && (suffix || !isBodyChar(p[i]))) {
            const QChar c = p[i];
            if (c == u'\\' && i + 1 < n) {
                out += p[i + 1];
                i += 2;
                continue;
            }
            if ((c == u'-' || c == u'+') && !pat.hasSign) {
                pat.hasSign = true;
                pat.alwaysSign = (c == u'+');
                pat.signPos = int(out.size());
                pat.signInSuffix = suffix;
                ++i;
                continue;
            }
            out += c;
            ++i;
        }
    };
    takeLiteral(pat.prefix, false);
    // The numeric body: one run of # 0 . ,
    bool inFrac = false;
    int lastFracZero = 0, fracPositions = 0;
    for (; i < n && isBodyChar(p[i]); ++i) {
        const QChar c = p[i];
        if (c == u'.') {
            if (inFrac)
                break;  // a second point ends the body
            inFrac = true;
            pat.hasPoint = true;
        } else if (c == u',') {
            if (!inFrac)
                pat.grouping = true;
        } else if (inFrac) {
            ++fracPositions;
            if (c == u'0')
                lastFracZero = fracPositions;
        } else if (c == u'0') {
            ++pat.minWhole;
        }
    }
    pat.maxFrac = fracPositions;
    pat.minFrac = lastFracZero;
    takeLiteral(pat.suffix, true);
    return pat;
}

QString groupDigits(const QString& digits, const QString& sep)
{
    QString out;
    const int n = int(digits.size());
    for (int k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0)
            out += sep;
        out += digits[k];
    }
    return out;
}

QString nonFiniteText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

// Shared lenient scanner over ASCII text: reads [sign] digits [. digits]
// [e [sign] digits] from position i and returns the number; *consumed tells
// how far it got and *any whether a digit was seen.
double scanNumber(const QString& t, int i, int* consumed, bool* any)
{
    const int n = int(t.size());
    std::string s;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            s += '-';
        ++i;
    }
    std::string intDigits, fracDigits;
    while (i < n && t[i] >= u'0' && t[i] <= u'9')
        intDigits += char(t[i++].unicode());
    int afterMantissa = i;
    if (i < n && t[i] == u'.') {
        int j = i + 1;
        while (j < n && t[j] >= u'0' && t[j] <= u'9')
            fracDigits += char(t[j++].unicode());
        if (!intDigits.empty() || !fracDigits.empty()) {
            i = j;
            afterMantissa = j;
        }
    }
    if (intDigits.empty() && fracDigits.empty()) {
        *consumed = 0;
        *any = false;
        return 0;
    }
    s += intDigits.empty() ? "0" : intDigits;
    if (!fracDigits.empty())
        s += "." + fracDigits;
    i = afterMantissa;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        int j = i + 1;
        std::string e = "e";
        if (j < n && (t[j] == u'+' || t[j] == u'-')) {
            e += char(t[j].unicode());
            ++j;
        }
        std::string ed;
        while (j < n && t[j] >= u'0' && t[j] <= u'9')
            ed += char(t[j++].unicode());
        if (!ed.empty()) {
            s += e + ed;
            i = j;
        }
    }
    *consumed = i;
    *any = true;
    double v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    const bool neg = (*b == '-');
    auto r = std::from_chars(neg ? b + 1 : b, e, v);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone on overflow/underflow. Which one it was
        // follows from the decimal exponent of the first significant digit
        // (leading zeros of the mantissa count, not only the written
        // exponent: "0.000...01" is tiny, "1000...0e-5" huge).
        const auto firstInt = intDigits.find_first_not_of('0');
        long long magnitude = firstInt != std::string::npos
                                  ? static_cast<long long>(intDigits.size() - firstInt) - 1
                                  : -static_cast<long long>(fracDigits.find_first_not_of('0')) - 1;
        const auto ePos = s.find('e');
        if (ePos != std::string::npos) {
            const bool negExp = s[ePos + 1] == '-';
            long long written = 0;
            for (size_t k = ePos + 1; k < s.size(); ++k) {
                if (s[k] >= '0' && s[k] <= '9')
                    written = std::min(written * 10 + (s[k] - '0'), 1000000000LL);
            }
            magnitude += negExp ? -written : written;
        }
        v = magnitude < 0 ? 0.0 : HUGE_VAL;
    }
    return neg ? -v : v;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

QString Format(double value, const QString& pattern, const QLocale& locale)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const Pattern pat = parsePattern(pattern);

    Decimal d = toDecimal(std::fabs(value));
    roundDecimal(d, pat.maxFrac);
    while (d.whole.size() > 1 && d.whole[0] == '0')
        d.whole.erase(0, 1);
    while (int(d.frac.size()) > pat.minFrac && !d.frac.empty() && d.frac.back() == '0')
        d.frac.pop_back();
    while (int(d.frac.size()) < pat.minFrac)
        d.frac += '0';

    const bool isZero = d.whole == "0" && d.frac.find_first_not_of('0') == std::string::npos;
    QString whole = QString::fromStdString(d.whole);
    if (whole == u"0" && pat.minWhole == 0 && pat.hasPoint)
        whole.clear();
    while (whole.size() < pat.minWhole)
        whole.prepend(u'0');
    if (pat.grouping)
        whole = groupDigits(whole, locale.groupSeparator());

    QString body = whole;
    if (pat.hasPoint)
        body += locale.decimalPoint();
    body += QString::fromStdString(d.frac);

    // A negative number always shows its minus sign (see the header); a
    // value that rounds to zero shows none.
    QString sign;
    if (value < 0 && !isZero)
        sign = QStringLiteral("-");
    else if (pat.alwaysSign)
        sign = QStringLiteral("+");

    QString prefix = pat.prefix, suffix = pat.suffix;
    if (pat.hasSign) {
        if (pat.signInSuffix)
            suffix.insert(pat.signPos, sign);
        else
            prefix.insert(pat.signPos, sign);
    } else {
        body.prepend(sign);
    }
    return prefix + body + suffix;
}

QString FormatShown(double value, const QString& pattern, const QLocale& locale)
{
    if (std::isfinite(value) && std::fabs(value) >= kShownExponentFrom)
        return locale.toString(value, 'g', 6);
    return Format(value, pattern, locale);
}

double Val(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i + 1 < n && text[i] == u'&') {
        const QChar kind = text[i + 1].toLower();
        int base = 0;
        if (kind == u'h')
            base = 16;
        else if (kind == u'o')
            base = 8;
        else if (kind == u'b')
            base = 2;
        if (base) {
            double v = 0;
            for (int j = i + 2; j < n; ++j) {
                const int digit = digitValue(text[j]);
                if (digit < 0 || digit >= base)
                    break;
                v = v * base + digit;
            }
            return v;
        }
    }
    int consumed = 0;
    bool any = false;
    return scanNumber(text, i, &consumed, &any);
}

double CDbl(const QString& text, const QLocale& locale, bool* ok)
{
    const QString trimmed = text.trimmed();
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    // Spaces typed as group separators: a locale that groups with a
    // (no-break) space also accepts the plain and the narrow one.
    const bool spaceGroups = grp == u"\u00a0" || grp == u"\u202f" || grp == u" ";
    QString norm;
    norm.reserve(trimmed.size());
    bool seenPoint = false;
    for (qsizetype k = 0; k < trimmed.size();) {
        if (!dec.isEmpty() && QStringView(trimmed).mid(k).startsWith(dec)) {
            norm += u'.';
            seenPoint = true;
            k += dec.size();
            continue;
        }
        const QChar c = trimmed[k];
        qsizetype groupLen = 0;
        if (!grp.isEmpty() && QStringView(trimmed).mid(k).startsWith(grp))
            groupLen = grp.size();
        else if (spaceGroups && (c == u' ' || c == u'\u00a0' || c == u'\u202f'))
            groupLen = 1;
        if (groupLen > 0 && !seenPoint) {
            // A group separator counts only between digits of the whole part.
            const bool digitBefore = !norm.isEmpty() && norm.back().isDigit();
            const bool digitAfter = k + groupLen < trimmed.size() && trimmed[k + groupLen].isDigit();
            if (digitBefore && digitAfter) {
                k += groupLen;
                continue;
            }
        }
        if (c == u'\u2212')  // the typographic minus some locales show
            norm += u'-';
        else
            norm += c;
        ++k;
    }
    // The patterns write zero as the separator alone ("#.##" gives ".").
    if (norm == u".") {
        if (ok)
            *ok = true;
        return 0;
    }
    int consumed = 0;
    bool any = false;
    const double v = scanNumber(norm, 0, &consumed, &any);
    if (ok)
        *ok = any && consumed == norm.size();
    if (!any || consumed != norm.size())
        return 0;
    return v;
}

std::optional<double> ReadNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == u".")
        return 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Str(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers (ids from the microsecond clock, counts) print in full.
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18)
        return QString::number(qint64(value));
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const auto ePos = s.find('e');
    const int exp = std::stoi(s.substr(ePos + 1));
    if (exp >= 15 || exp < -5) {
        // mantissa as given, exponent as e+NN / e-NN
        std::string mant = s.substr(0, ePos);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return QString::fromStdString(mant + e);
    }
    const Decimal d = toDecimal(std::fabs(value));
    QString out = value < 0 ? QStringLiteral("-") : QString();
    out += QString::fromStdString(d.whole);
    if (!d.frac.empty())
        out += u'.' + QString::fromStdString(d.frac);
    return out;
}
