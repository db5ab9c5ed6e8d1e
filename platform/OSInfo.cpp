#include "platform/OSInfo.h"

#include <QFile>
#include <QFontDatabase>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_overrideMutex;
std::optional<OSInfo::MacVersion> g_override;
bool g_overridden = false;

bool atLeast(const OSInfo::MacVersion& v, int major, int minor)
{
    return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace

namespace OSInfo {

std::optional<MacVersion> macOSVersion()
{
    std::lock_guard lock(g_overrideMutex);
    if (g_overridden)
        return g_override;
    // This program runs on Linux: there is no macOS version to report.
    return std::nullopt;
}

void setMacOSVersionOverride(std::optional<MacVersion> v)
{
    std::lock_guard lock(g_overrideMutex);
    g_overridden = v.has_value();
    g_override = v;
}

ScopedMacOSVersion::ScopedMacOSVersion(std::optional<MacVersion> v)
{
    {
        std::lock_guard lock(g_overrideMutex);
        m_previous = g_overridden ? g_override : std::nullopt;
    }
    setMacOSVersionOverride(v);
}

ScopedMacOSVersion::~ScopedMacOSVersion()
{
    setMacOSVersionOverride(m_previous);
}

bool isMacOSAtLeast(int major, int minor)
{
    const auto v = macOSVersion();
    return v && atLeast(*v, major, minor);
}

bool isMacOS(int major, int minor)
{
    const auto v = macOSVersion();
    return v && v->major == major && v->minor == minor;
}

bool isMavericks()
{
    return isMacOSAtLeast(10, 9);
}

bool isHighSierra(bool orHigher)
{
    return orHigher ? isMacOSAtLeast(10, 13) : isMacOS(10, 13);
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

QStringList InstalledFontFamilies()
{
    return QFontDatabase::families();
}

}  // namespace OSInfo
