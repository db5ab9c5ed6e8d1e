// Typed values of a keyed document: fixed text forms written by the setters
// and read back by the getters.

#include "core/Base64Lines.h"
#include "core/CXML.h"

#include "platform/NumberFormat.h"
#include "platform/Saturate.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Reading a boolean tests the stored text against kTrue alone, with letter case ignored: "true"
// reads as true, while "1" and "yes" read as false.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
// The double's text form. Written and read with a '.' separator whatever the
// user's number settings, so a file moves between machines unchanged.
const QString kDoublePattern = QStringLiteral("-#.##########");

// Markers of a marked text.
const QString kMarkPlain = QStringLiteral("en");  // followed by one 0x00 character
// These markers are ordinary printable text, unlike the 0x00 character after kMarkPlain, which XML
// 1.0 cannot hold.
const QString kMarkPlistStart = QStringLiteral("en111");
const QString kMarkPlistEnd = QStringLiteral("en000");

double readNumber(const QString& text)
{
    return Val(text);
}

// Integers are read digit by digit so that values beyond 2^53 survive a
// round trip; anything that is not a plain whole number (a fraction, an
// exponent, a "&h" form) goes through the general number reader.
qint64 readInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    const qsizetype digitsStart = i;
    quint64 magnitude = 0;
    bool overflow = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const quint64 digit = quint64(text[i].unicode() - u'0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 in hand, a next digit of 5 just fits and a 6 sets overflow. Once
        // set, the flag stays, and the magnitude is no longer used.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Reading stops at the first character that is not a digit, so "12abc" gives 12. "1.5" and
    // "1e3" go to readNumber, as does a text with no digit at the start, such as "&h1F" or an
    // empty one.
    const bool plain = i > digitsStart && (i == n || (text[i] != u'.' && text[i] != u'e' && text[i] != u'E'));
    if (!plain)
        return Saturate::truncate<qint64>(readNumber(text));
    constexpr quint64 kMaxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        // The lowest qint64 has the magnitude 9223372036854775808, one more than the highest. It
        // is returned by name because that magnitude does not fit a qint64 to be negated; anything
        // larger stops at the same limit.
        if (overflow || magnitude > kMaxPositive + 1)
            return std::numeric_limits<qint64>::min();
        return magnitude == kMaxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (overflow || magnitude > kMaxPositive)
        return std::numeric_limits<qint64>::max();
    return qint64(magnitude);
}

// A whole field of a colour or date text, cut toward zero and kept in the
// range of an int.
int readField(const QStringList& fields, qsizetype index)
{
    // A missing field counts as 0, so the colour text "12, 200" has no blue and a date without a
    // time falls on midnight.
    if (index >= fields.size())
        return 0;
    return Saturate::truncate<int>(readNumber(fields[index]));
}

// Undoes both forms that setEncryptedStringValue writes, whatever IsPlist says now; a text without
// markers comes back as it is.
QString unwrapMarked(const QString& stored)
{
    if (stored.size() >= 3 && stored.startsWith(kMarkPlain, Qt::CaseInsensitive) && stored[2] == QChar(0)) {
        return QString::fromUtf8(Base64Lines::Decode(stored.mid(3).toUtf8()));
    }
    const qsizetype markers = kMarkPlistStart.size() + kMarkPlistEnd.size();
    if (stored.size() >= markers && stored.startsWith(kMarkPlistStart, Qt::CaseInsensitive) &&
        stored.endsWith(kMarkPlistEnd, Qt::CaseInsensitive)) {
        // Cuts off five marker characters at each end: "en111SGk=en000" has 14 characters, so the
        // 4 from position 5 remain, "SGk=", which decode to "Hi".
        const QString inner = stored.mid(kMarkPlistStart.size(), stored.size() - markers);
        return QString::fromUtf8(Base64Lines::Decode(inner.toUtf8()));
    }
    return stored;
}

}  // namespace

// ---- Setters ----

void CXML::SetStringValue(const QString& key, const QString& value)
{
    storeValue(key, value);
}

void CXML::SetBooleanValue(const QString& key, bool value)
{
    storeValue(key, value ? kTrue : kFalse);
}

void CXML::SetIntegervalue(const QString& key, qint64 value)
{
    storeValue(key, QString::number(value));
}

void CXML::SetDoubleValue(const QString& key, double value)
{
    storeValue(key, Format(value, kDoublePattern, QLocale::c()));
}

// The colour is packed as 0xRRGGBB and stored as decimal channels: 0xFF8000 becomes "255, 128, 0".
// Bits above the lowest 24 are dropped.
void CXML::SetColorValue(const QString& key, Color colour)
{
    const int red = int((colour >> 16) & 0xFF);
    const int green = int((colour >> 8) & 0xFF);
    const int blue = int(colour & 0xFF);
    storeValue(key, QStringLiteral("%1, %2, %3").arg(red).arg(green).arg(blue));
}

// No date means no entry: the key is removed, because getDate would turn even an empty stored text
// into a date.
void CXML::SetDate(const QString& key, const std::optional<DateValue>& date)
{
    if (!date) {
        removeObject(key);
        return;
    }
    storeValue(key, QStringLiteral("%1/%2/%3 %4:%5:%6")
                        .arg(date->Month())
                        .arg(date->Day())
                        .arg(date->Year())
                        .arg(date->Hour())
                        .arg(date->Minute())
                        .arg(date->Second()));
}

// Stores the Base64 of the text's UTF-8 bytes behind markers, by which GetStringValue recognises
// and decodes it. The getters that take the stored text directly, such as GetIntegerValue, do not
// unwrap it.
void CXML::setEncryptedStringValue(const QString& key, const QString& value)
{
    const QString base64 = QString::fromLatin1(Base64Lines::Encode(value.toUtf8()));
    if (IsPlist)
        storeValue(key, kMarkPlistStart + base64 + kMarkPlistEnd);
    else
        storeValue(key, kMarkPlain + QChar(0) + base64);
}

// ---- Readers ----

QString CXML::GetStringValue(const QString& key) const
{
    const QString* stored = findValue(key);
    return stored ? unwrapMarked(*stored) : QString();
}

QString CXML::GetStringValue(const QString& key, const QString& defaultValue) const
{
    const QString* stored = findValue(key);
    return stored ? unwrapMarked(*stored) : defaultValue;
}

bool CXML::GetBooleanValue(const QString& key) const
{
    return getBooleanValue(key, false);
}

// The default stands in for a missing key only; a stored text other than "True" gives false even
// when the default is true.
bool CXML::getBooleanValue(const QString& key, bool defaultValue) const
{
    const QString* stored = findValue(key);
    if (!stored)
        return defaultValue;
    return stored->compare(kTrue, Qt::CaseInsensitive) == 0;
}

qint64 CXML::GetIntegerValue(const QString& key) const
{
    return GetIntegerValue(key, 0);
}

// A stored text that holds no number does not bring the default back; it goes through readInteger
// like any other.
qint64 CXML::GetIntegerValue(const QString& key, qint64 defaultValue) const
{
    const QString* stored = findValue(key);
    return stored ? readInteger(*stored) : defaultValue;
}

double CXML::GetDoubleValue(const QString& key) const
{
    return GetDoubleValue(key, 0.0);
}

double CXML::GetDoubleValue(const QString& key, double defaultValue) const
{
    const QString* stored = findValue(key);
    return stored ? readNumber(*stored) : defaultValue;
}

CXML::Color CXML::GetColorValue(const QString& key) const
{
    return GetColorValue(key, kTextColor);
}

// Reads through GetStringValue, so a marked text is unwrapped first, and an empty text gives the
// default just as a missing key does. Each channel is held to 0..255: "300,-5,12.9" gives
// 0xFF000C.
CXML::Color CXML::GetColorValue(const QString& key, Color defaultValue) const
{
    const QString text = GetStringValue(key);
    if (text.isEmpty())
        return defaultValue;
    const QStringList fields = text.split(u',');
    const auto channel = [&](qsizetype index) { return Color(qBound(0, readField(fields, index), 255)); };
    return (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

std::optional<DateValue> CXML::getDate(const QString& key) const
{
    const QString* stored = findValue(key);
    if (!stored)
        return std::nullopt;
    // The first space parts date from time. The text runs month/day/year while DateValue takes the
    // year first, hence the indexes 2, 0, 1 below: "3/9/2024" is 9 March 2024 at midnight.
    const qsizetype space = stored->indexOf(u' ');
    const QString datePart = space < 0 ? *stored : stored->left(space);
    const QString timePart = space < 0 ? QString() : stored->mid(space + 1);
    const QStringList date = datePart.split(u'/');
    const QStringList time = timePart.split(u':');
    // Out-of-range fields roll over as the date's own setters do.
    return DateValue(readField(date, 2), readField(date, 0), readField(date, 1), readField(time, 0), readField(time, 1),
                     readField(time, 2));
}

DateValue CXML::getDate(const QString& key, const DateValue& defaultValue) const
{
    const std::optional<DateValue> date = getDate(key);
    return date ? *date : defaultValue;
}
