#include "core/DatabaseLocationFormat.h"

#include <QFileInfo>

namespace DatabaseLocationFormat {

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Whether the character at `index` is preceded by an odd number of
// backslashes, so that it is escaped.
bool escapedAt(const QString& text, qsizetype index)
{
    qsizetype backslashes = 0;
    for (qsizetype i = index - 1; i >= 0 && text[i] == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

}  // namespace

bool NeedsEscape(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x80)
        return false;
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return false;
    switch (u) {
    case u'/':
    case u'.':
    case u'_':
    case u'-':
    case u'+':
    case u',':
    case u':':
    case u'@':
    case u'%':
        return false;
    default:
        return true;
    }
}

QString Encode(const QString& path)
{
    QString text;
    text.reserve(path.size() + path.size() / 8);
    for (const QChar c : path) {
        if (NeedsEscape(c))
            text += QLatin1Char('\\');
        text += c;
    }
    return text;
}

std::optional<QString> Decode(const QString& text)
{
    QString path;
    path.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            // Only the characters the writer escapes follow a backslash.
            if (i + 1 == text.size() || !NeedsEscape(text[i + 1]))
                return std::nullopt;
            path += text[++i];
        } else if (NeedsEscape(c)) {
            return std::nullopt;
        } else {
            path += c;
        }
    }
    return path;
}

QString FolderPath(const QString& text, const std::function<bool(const QString&)>& exists)
{
    // A plain path as earlier builds read it: trailing line breaks off.
    QString plain = text;
    while (!plain.isEmpty() && isLineBreak(plain.back()))
        plain.chop(1);
    // The escaped form keeps a line break that is escaped: it is part of a
    // folder's name.
    QString escaped = text;
    while (!escaped.isEmpty() && isLineBreak(escaped.back()) && !escapedAt(escaped, escaped.size() - 1))
        escaped.chop(1);

    const std::optional<QString> decoded = Decode(escaped);
    if (!decoded)
        return plain;
    if (*decoded == plain)
        return plain;
    const std::function<bool(const QString&)> present =
        exists ? exists : [](const QString& path) { return QFileInfo(path).isDir(); };
    if (present(*decoded))
        return *decoded;
    if (present(plain))
        return plain;
    // Neither is there yet (start-up makes the folder): the form every
    // writer writes now.
    return *decoded;
}

}  // namespace DatabaseLocationFormat
