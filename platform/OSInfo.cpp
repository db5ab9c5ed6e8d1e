#include "platform/OSInfo.h"

#include <QFile>
#include <QFontDatabase>
#include <QSet>
#include <unistd.h>

namespace {

bool atLeast(const OSInfo::MacVersion& v, int major, int minor)
{
    return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace

namespace OSInfo {

std::optional<MacVersion> macOSVersion()
{
    // This program runs on Linux: there is no macOS version to report.
    return std::nullopt;
}

bool isMacOSAtLeast(const std::optional<MacVersion>& v, int major, int minor)
{
    return v && atLeast(*v, major, minor);
}

bool isMacOS(const std::optional<MacVersion>& v, int major, int minor)
{
    return v && v->major == major && v->minor == minor;
}

bool isMavericks(const std::optional<MacVersion>& v)
{
    return isMacOSAtLeast(v, 10, 9);
}

bool isHighSierra(const std::optional<MacVersion>& v, bool orHigher)
{
    return orHigher ? isMacOSAtLeast(v, 10, 13) : isMacOS(v, 10, 13);
}

qint64 MemoryInUse()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    if (!ok)
        return 0;
    return pages * qint64(sysconf(_SC_PAGESIZE));
}

QString FamilyName(QString family)
{
    if (family.endsWith(QLatin1Char(']'))) {
        const qsizetype tag = family.lastIndexOf(QStringLiteral(" ["));
        if (tag > 0)
            family.truncate(tag);
    }
    return family;
}

QStringList InstalledFontFamilies()
{
    // The font system lists a family that several foundries make once per
    // foundry, tagged: "C059 [UKWN]", "C059 [Urw]". Users, and the font
    // names that graphs store, know it as "C059", which finds either.
    QStringList families;
    QSet<QString> seen;
    for (const QString& tagged : QFontDatabase::families()) {
        const QString family = FamilyName(tagged);
        if (!seen.contains(family)) {
            seen.insert(family);
            families.append(family);
        }
    }
    return families;
}

}  // namespace OSInfo
