#pragma once

#include <QStringList>
#include <QtGlobal>
#include <optional>

// Operating-system queries. The macOS version tests answer truthfully: on
// Linux there is no version, so every one is false and code that only runs on
// a given macOS release stays idle. The version is asked for once and handed
// to the tests, so a test reaches those branches by handing in a pretended one.
namespace OSInfo {

struct MacVersion {
    int major = 0;
    int minor = 0;
};

// The macOS version the program runs on; nullopt when not on macOS (always,
// here).
std::optional<MacVersion> macOSVersion();

// True when `v` is macOS 10.9 or later.
bool isMavericks(const std::optional<MacVersion>& v);
// orHigher true: macOS 10.13 or later; false: macOS 10.13 exactly.
bool isHighSierra(const std::optional<MacVersion>& v, bool orHigher = true);
// General form: macOS major.minor or later (orHigher) or exactly.
bool isMacOSAtLeast(const std::optional<MacVersion>& v, int major, int minor);
bool isMacOS(const std::optional<MacVersion>& v, int major, int minor);

// Resident memory of this process in bytes (from /proc/self/statm); 0 when
// it cannot be read.
qint64 MemoryInUse();

// The font families the font system offers, each once by its own name.
// Needs a QGuiApplication.
QStringList InstalledFontFamilies();
// A family's name without the foundry tag the font system adds where
// several foundries make it ("C059 [UKWN]" is "C059").
QString FamilyName(QString family);

}  // namespace OSInfo
