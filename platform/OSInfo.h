#pragma once

#include <QStringList>
#include <QtGlobal>
#include <optional>

// Operating-system queries. The macOS version tests answer truthfully: on
// Linux every one is false, so code that only runs on a given macOS release
// stays idle. Tests reach those branches by setting a pretended version.
namespace OSInfo {

struct MacVersion {
    int major = 0;
    int minor = 0;
};

// The macOS version the program runs on; nullopt when not on macOS (always,
// here, unless overridden).
std::optional<MacVersion> macOSVersion();

// Pretend to run on the given macOS version (tests); nullopt restores the
// truth.
void setMacOSVersionOverride(std::optional<MacVersion> v);

// RAII form of the override for tests.
class ScopedMacOSVersion {
public:
    explicit ScopedMacOSVersion(std::optional<MacVersion> v);
    ~ScopedMacOSVersion();
    ScopedMacOSVersion(const ScopedMacOSVersion&) = delete;
    ScopedMacOSVersion& operator=(const ScopedMacOSVersion&) = delete;
private:
    std::optional<MacVersion> m_previous;
};

// True when the system is macOS 10.9 or later.
bool isMavericks();
// orHigher true: macOS 10.13 or later; false: macOS 10.13 exactly.
bool isHighSierra(bool orHigher = true);
// General form: macOS major.minor or later (orHigher) or exactly.
bool isMacOSAtLeast(int major, int minor);
bool isMacOS(int major, int minor);

// Resident memory of this process in bytes (from /proc/self/statm); 0 when
// it cannot be read.
qint64 MemoryInUse();

// The font families the font system offers. Needs a QGuiApplication.
QStringList InstalledFontFamilies();

}  // namespace OSInfo
