#pragma once
// The four-character codes of the program's own suite of Apple events, as
// scripts send them through the vemo-event client: the suite's event class,
// its event ids and the parameter keywords its events read. The generic
// codes of the event layer (descriptor types, keyDirectObject as a number)
// are in platform/appleevents/AppleEventManager.h.
//
// The strings are the wire bytes and must not change. Event ids are
// compared without regard to letter case; keywords exactly.

#include <QLatin1StringView>

namespace ScriptEventCodes {

// ---- the suite's event class ----
inline constexpr QLatin1StringView kSuiteClass{"Vemo"};

// ---- event ids ----
inline constexpr QLatin1StringView kAddData{"AdDt"};         // store values for units by name
inline constexpr QLatin1StringView kMotionReport{"MRpt"};    // a unit's on-state counts per time bucket
inline constexpr QLatin1StringView kLastRecordDate{"MRnt"};  // a unit's last record date
inline constexpr QLatin1StringView kMostRecent{"Rcnt"};      // a unit's most recent records
inline constexpr QLatin1StringView kQuery{"Qury"};           // a unit's records between two dates
inline constexpr QLatin1StringView kGraphPicture{"GGDa"};    // a graph's picture
inline constexpr QLatin1StringView kGraphList{"GGLs"};       // the graph names
inline constexpr QLatin1StringView kDutyCycle{"Dtcy"};       // a unit's duty cycle over recent minutes

// ---- parameter keywords ----
inline constexpr QLatin1StringView kDirectObject{"----"};  // the event's main parameter (keyDirectObject)
inline constexpr QLatin1StringView kValue{"Valu"};         // kAddData: the value for one unit
inline constexpr QLatin1StringView kStart{"Strt"};         // a date: where a report or query starts
inline constexpr QLatin1StringView kEnd{"EndD"};           // a date: where a query ends
inline constexpr QLatin1StringView kResolution{"Resl"};    // kMotionReport: seconds per bucket
inline constexpr QLatin1StringView kCount{"Cont"};         // kMotionReport: number of buckets
inline constexpr QLatin1StringView kFor{"kFor"};           // kMostRecent: the unit; kDutyCycle: the minutes
inline constexpr QLatin1StringView kSaveFile{"SavF"};      // kQuery: the text file to write instead of a reply
inline constexpr QLatin1StringView kWidth{"MWdt"};         // kGraphPicture: width in pixels, 0 for the graph's own
inline constexpr QLatin1StringView kHeight{"MHgt"};        // kGraphPicture: height in pixels, 0 for the graph's own

}  // namespace ScriptEventCodes
