#include "chart/ChartFont.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace ChartFont {

namespace {

// Family names a caller may give, mapped to what the installed font
// packages provide (URW base 35 and DejaVu). Anything else is handed to
// fontconfig as written, which substitutes its own best match.
QString installedFamily(const QString& requested)
{
    const QString key = requested.toLower().remove(' ').remove('-');
    if (key.isEmpty() || key.startsWith("helvetica") || key.startsWith("arial"))
        return QStringLiteral("Nimbus Sans");
    if (key.startsWith("verdana") || key.startsWith("tahoma") || key.startsWith("lucidagrande"))
        return QStringLiteral("DejaVu Sans");
    if (key.startsWith("times"))
        return QStringLiteral("Nimbus Roman");
    if (key.startsWith("courier"))
        return QStringLiteral("Nimbus Mono PS");
    if (key.startsWith("menlo") || key.startsWith("monaco"))
        return QStringLiteral("DejaVu Sans Mono");
    return requested;
}

}  // namespace

Spec parse(const QString& name, int faceIndex)
{
    QString family = name.trimmed();
    int face = faceIndex;
    const int bar = int(family.lastIndexOf('|'));
    if (bar >= 0) {
        bool ok = false;
        const int f = family.mid(bar + 1).trimmed().toInt(&ok);
        if (ok)
            face = f;
        family = family.left(bar).trimmed();
    }
    // A font file name: drop the folder and the extension, and split a
    // run-together name ("HelveticaNeue") into words.
    const int slash = int(family.lastIndexOf('/'));
    if (slash >= 0)
        family = family.mid(slash + 1);
    static const QRegularExpression ext(QStringLiteral("\\.(dfont|ttf|ttc|otf|pfb|afm)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    family.remove(ext);
    static const QRegularExpression camel(QStringLiteral("([a-z])([A-Z])"));
    family.replace(camel, QStringLiteral("\\1 \\2"));
    Spec s;
    s.family = installedFamily(family);
    s.face = (face >= 0 && face <= 3) ? face : 0;
    return s;
}

QFont make(const Spec& spec, double pixelSize)
{
    // A chart makes the same few fonts for every label it lays out and
    // draws; a fresh QFont resolves its font engine again each time, so the
    // fonts are kept per thread (Qt's font objects are not to be shared
    // between threads while in use) and handed out as shared copies.
    constexpr int kKeptFonts = 64;
    thread_local QHash<QString, QFont> made;
    const int pixels = std::max(1, int(std::lround(pixelSize)));
    const QString key = spec.family + QChar(0) + QChar(u'0' + spec.face) + QString::number(pixels);
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    if (made.size() >= kKeptFonts)
        made.clear();
    QFont f(spec.family);
    // Logical pixels; the painter's device pixel ratio scales them.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(spec.face == 1 || spec.face == 3);
    f.setItalic(spec.face == 2 || spec.face == 3);
    f.setStyleStrategy(QFont::PreferAntialias);
    made.insert(key, f);
    return f;
}

}  // namespace ChartFont
