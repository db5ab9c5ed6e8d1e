#pragma once
// Every four-character code of the host link's packets: the target classes,
// the commands of each class in both directions, the payload types and the
// target name form. The byte layout that carries them is in
// hostlink/RawTargetCommand.h.
//
// The strings are the wire bytes and must not change. Codes are compared
// without regard to letter case (cTargetCommand::SameCode), so a code is
// written here in the case this program sends it.

#include <QLatin1StringView>

namespace HostCommandCodes {

// ---- target classes ----
inline constexpr QLatin1StringView kClassSystem{"Sysm"};   // the link itself: handshake, unit list, log, ping
inline constexpr QLatin1StringView kClassProgram{"Vemo"};  // this program: motion reports, remote queries
inline constexpr QLatin1StringView kClassGraph{"Grph"};    // the graph service
inline constexpr QLatin1StringView kClassUnit{"Unit"};     // one unit, named by the packet's target id

// ---- "Sysm", host to program ----
inline constexpr QLatin1StringView kUnitList{"SULs"};          // the unit list or changes to units (keyed document)
inline constexpr QLatin1StringView kPasswordRequest{"Apas"};   // the host asks for the password
inline constexpr QLatin1StringView kReady{"Asys"};             // the host takes the link as ready, no password asked
inline constexpr QLatin1StringView kPasswordAccepted{"PsOK"};  // the password was right; the link is ready
inline constexpr QLatin1StringView kUnitGone{"UntD"};          // a unit left the host; payload: its id
inline constexpr QLatin1StringView kHostNotice{"VemR"};        // a notice this program has no use for; recognised

// ---- "Sysm", both ways ----
inline constexpr QLatin1StringView kPing{"Ping"};  // keep-alive; no payload, no answer

// ---- "Sysm", program to host ----
inline constexpr QLatin1StringView kUnitListRequest{"RULs"};  // asks for the whole unit list
inline constexpr QLatin1StringView kPasswordReply{"Spas"};    // answers kPasswordRequest; payload: the password
inline constexpr QLatin1StringView kSystemInfo{"Rsys"};       // this program's identity (keyed document)
inline constexpr QLatin1StringView kWriteLog{"WLog"};         // one log line: colour code then text

// ---- "Grph" (the list commands are taken under "Vemo" as well) ----
inline constexpr QLatin1StringView kSubscribeGraphList{"GGls"};    // the sender wants the graph list and its changes
inline constexpr QLatin1StringView kUnsubscribeGraphList{"UGls"};  // ends kSubscribeGraphList
inline constexpr QLatin1StringView kSubscribeGraph{"GGph"};        // the sender wants one graph's pictures
inline constexpr QLatin1StringView kUnsubscribeGraph{"UGph"};      // ends kSubscribeGraph
inline constexpr QLatin1StringView kRequestGraph{"RGph"};          // one picture of a graph
inline constexpr QLatin1StringView kEditGraph{"Edit"};             // opens the graph's editor
// program to host
inline constexpr QLatin1StringView kGraphPicture{"SGph"};  // a graph's picture ("bnry" GraphPictureData)
inline constexpr QLatin1StringView kGraphList{"SGls"};     // the graph list (keyed document "graphlist")

// ---- "Vemo" ----
inline constexpr QLatin1StringView kMotionReportRequest{"RMRp"};  // host to program: a motion report ("bnry")
inline constexpr QLatin1StringView kMotionReportReply{"SMRp"};    // program to host: its answer ("bnry")
inline constexpr QLatin1StringView kRunQuery{"QSQr"};             // host to program: a remote query
inline constexpr QLatin1StringView kQueryReply{"QSRq"};           // program to host: its answer

// ---- "Unit", host to program ----
inline constexpr QLatin1StringView kSetKeyedData{"SKDt"};  // new settings for the unit (keyed document)

// ---- "Unit", program to host: this program's meta units ----
inline constexpr QLatin1StringView kUnitValue{"UCsv"};  // a meta unit's new value ("Doub")
inline constexpr QLatin1StringView kNoOp{"NoOp"};       // no command; carries the unit's shown properties (keyed data)

// ---- payload types ----
inline constexpr QLatin1StringView kTypeString{"Stng"};     // UTF-8 text
inline constexpr QLatin1StringView kTypePlist{"plst"};      // a keyed document in its XML form
inline constexpr QLatin1StringView kTypeBinary{"bnry"};     // bytes passed on as they are
inline constexpr QLatin1StringView kTypeJPEG{"jpeg"};       // a JPEG picture
inline constexpr QLatin1StringView kTypeImageFile{"ImFl"};  // a picture file: length byte, name, file bytes
inline constexpr QLatin1StringView kTypeDouble{"Doub"};     // an IEEE-754 double
inline constexpr QLatin1StringView kTypeInteger{"Inte"};    // a signed 32-bit integer
inline constexpr QLatin1StringView kTypeBoolean{"bool"};    // one byte, 0 for false

// ---- target name forms ----
inline constexpr QLatin1StringView kNameFormID{"ID  "};  // the addressee named by its id (every reply)

}  // namespace HostCommandCodes
