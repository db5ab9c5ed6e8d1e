#pragma once
// The keys of a "zone" child of a graph's or gauge's settings document, and
// the defaults the editors show for a missing key. Zones are children of
// the "GRAPH" document in document order; a zone carries no id, so the
// editors find one again by the element itself.

#include "core/CXML.h"

#include <QString>

namespace ZoneKeys {

inline const QString kZoneNode = QStringLiteral("zone");

inline const QString kStart = QStringLiteral("zoneStart");            // number stored as text
inline const QString kEnd = QStringLiteral("zoneEnd");                // number stored as text
inline const QString kColor = QStringLiteral("zoneColor");            // colour "r, g, b"
inline const QString kOpacity = QStringLiteral("zoneOpacity");        // whole percent, 100 opaque
inline const QString kLabel = QStringLiteral("zoneLabel");            // text
inline const QString kLabelColor = QStringLiteral("zoneLabelColor");  // colour "r, g, b"
inline const QString kOnTop = QStringLiteral("zoneOnTop");            // Boolean
inline const QString kMark = QStringLiteral("zoneMark");              // Boolean, line graphs only

inline const QString kShownStart = QStringLiteral("0");
inline const QString kShownEnd = QStringLiteral("100");
inline const QString kShownOpacity = QStringLiteral("100");
constexpr CXML::Color kDefaultColor = 0x4455FF;
constexpr CXML::Color kDefaultLabelColor = 0x000000;
constexpr qint64 kDefaultOpacity = 100;

}  // namespace ZoneKeys
