#pragma once
// The events of the program's own suite and the parameters each takes: the
// keyword, the kind it is read as, whether the event needs it, what it
// stands for and, for whole numbers, the values answered. The suite checks
// every request against its event's row before any work
// (store/ScriptArguments.h), and the scripts' client prints the same rows
// as its help (vemo-event --help), so the two cannot tell a script
// different things.
//
// Header only, with no code of the store behind it: the client, which
// links nothing of the store, includes it too.

#include "store/AppleScriptSupport.h"
#include "store/MotionReportData.h"
#include "store/ScriptEventCodes.h"
#include "store/UnitStatistics.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <limits>

namespace ScriptEventTable {

// The kind a parameter is read as. The client's names for them (its
// KEY:TYPE) are given by TypeName.
enum class Kind : quint8 {
    Text,        // any text; numbers are read as their digits
    TextOrList,  // "AdDt"'s direct object: a name, or names and values
    Integer,     // a whole number, or a text or number that rounds to one
    Number,
    Date,
    File,
};

// Who tells a script of a parameter that is missing or cannot be used.
enum class CheckedBy : quint8 {
    // The check before any work: the request fails, with the parameter
    // named, and nothing is done.
    Suite,
    // The event itself, which then answers "not handled" with the reason:
    // the query's dates and its file, whose absence the event has always
    // answered so, with a log line of its own.
    Event,
};

// Longest bucket of a motion report: a thousand years of seconds. With at
// most MotionReportData::kMaxSlots buckets the window's length stays far
// inside 64-bit seconds.
inline constexpr qint64 kMaxBucketSeconds = qint64(1000) * 366 * 24 * 3600;

inline constexpr qint64 kNoLowest = std::numeric_limits<qint64>::min();
inline constexpr qint64 kNoHighest = std::numeric_limits<qint64>::max();

struct Param {
    QLatin1StringView keyword;
    Kind kind;
    bool needed;
    const char* what;  // "the start date": names it in refusals and in the help
    // Whole numbers only: the values answered, both included.
    qint64 lowest = kNoLowest;
    qint64 highest = kNoHighest;
    CheckedBy checkedBy = CheckedBy::Suite;
    const char* note = nullptr;  // more for the help: what a value means

    bool bounded() const { return lowest != kNoLowest || highest != kNoHighest; }
};

struct Event {
    QLatin1StringView id;
    const char* asks;     // what a script asks with it
    const char* answers;  // what the reply holds
    std::initializer_list<Param> params;
};

using namespace ScriptEventCodes;

// In the order the suite tries them. "AdDt"'s "Valu" reads as 0 when left
// out beside a single name; "GGDa"'s sizes as the picture's own.
inline const Event kEvents[] = {
    {kAddData,
     "stores values for units by name, making units it does not know",
     "nothing",
     {{kDirectObject, Kind::TextOrList, true, "the unit's name, or a list of names and values"},
      {kValue, Kind::Number, false, "the value", kNoLowest, kNoHighest, CheckedBy::Suite,
       "with a single name; none: 0"}}},
    {kMotionReport,
     "counts a unit's on-records (value above 0) in equal buckets from a start date",
     "one count per bucket, and one for the records just past the last",
     {{kDirectObject, Kind::Text, true, "the unit's name or id"},
      {kStart, Kind::Date, true, "the start date"},
      {kResolution, Kind::Integer, true, "the seconds per bucket", 1, kMaxBucketSeconds},
      {kCount, Kind::Integer, true, "the number of buckets", -1, MotionReportData::kMaxSlots - 1, CheckedBy::Suite,
       "-1: an empty report"}}},
    {kLastRecordDate,
     "asks for the date of a unit's last record",
     "the date; nothing when the unit has no record",
     {{kDirectObject, Kind::Text, true, "the unit's name or id"}}},
    {kMostRecent,
     "asks for a unit's most recent records",
     "the records, oldest first, each a date and a value",
     {{kFor, Kind::Text, true, "the unit's name"},
      {kDirectObject, Kind::Integer, true, "the number of records", kNoLowest, kNoHighest, CheckedBy::Suite,
       "0 or less: none"}}},
    {kQuery,
     "asks for a unit's records from one date to another, or writes them to a text file",
     "the records, each a date and a value; with a file, the index of the last line written (-1 for none)",
     {{kDirectObject, Kind::Text, true, "the unit's name"},
      {kStart, Kind::Date, true, "the start date", kNoLowest, kNoHighest, CheckedBy::Event},
      {kEnd, Kind::Date, true, "the end date", kNoLowest, kNoHighest, CheckedBy::Event},
      {kSaveFile, Kind::File, false, "the text file to write", kNoLowest, kNoHighest, CheckedBy::Event,
       "in a folder that exists; replaced when it exists"}}},
    {kGraphPicture,
     "asks for a graph's picture, scaled to fit a width and a height",
     "the PNG picture",
     {{kDirectObject, Kind::Text, true, "the graph's name"},
      {kWidth, Kind::Integer, false, "the width", 0, AppleScriptSupport::kMaxPictureSide, CheckedBy::Suite,
       "in pixels; 0 or none: the picture's own"},
      {kHeight, Kind::Integer, false, "the height", 0, AppleScriptSupport::kMaxPictureSide, CheckedBy::Suite,
       "in pixels; 0 or none: the picture's own"}}},
    {kGraphList, "asks for the names of all graphs", "the names", {}},
    {kDutyCycle,
     "asks for the share of the last minutes during which a unit's value was above 0",
     "the percentage",
     {{kDirectObject, Kind::Text, true, "the unit's name"},
      {kFor, Kind::Integer, true, "the number of minutes", -UnitStatistics::kMaxWindowMinutes,
       UnitStatistics::kMaxWindowMinutes, CheckedBy::Suite, "a negative number: a window after now, with no record"}}},
};

// The event of that id (letter case ignored), or null.
inline const Event* Find(const QString& id)
{
    for (const Event& event : kEvents)
        if (id.compare(event.id, Qt::CaseInsensitive) == 0)
            return &event;
    return nullptr;
}

// Every event's id, in the table's order: "AdDt, Qury, ...".
inline QString EventIds()
{
    QString ids;
    for (const Event& event : kEvents)
        ids += (ids.isEmpty() ? QString() : QStringLiteral(", ")) + event.id;
    return ids;
}

// The parameter of that keyword in the event's row (exactly), or null.
inline const Param* FindParam(const Event& event, const QString& keyword)
{
    for (const Param& p : event.params)
        if (keyword == p.keyword)
            return &p;
    return nullptr;
}

// The client's TYPE for the kind.
inline const char* TypeName(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return "text";
    case Kind::TextOrList:
        return "text|list";
    case Kind::Integer:
        return "int";
    case Kind::Number:
        return "double";
    case Kind::Date:
        return "date";
    case Kind::File:
        return "file";
    }
    return "";
}

// "a whole number" and so on, for refusals.
inline const char* KindText(Kind kind)
{
    switch (kind) {
    case Kind::Text:
    case Kind::TextOrList:
        return "a text";
    case Kind::Integer:
        return "a whole number";
    case Kind::Number:
        return "a number";
    case Kind::Date:
        return "a date";
    case Kind::File:
        return "a file";
    }
    return "";
}

// "the start date (\"Strt\")".
inline QString Named(const Param& p)
{
    return QString::fromUtf8(p.what) + QStringLiteral(" (\"") + p.keyword + QStringLiteral("\")");
}

// The parameter `keyword` of event `eventId` named as Named() names it;
// the keyword alone for one the table does not have.
inline QString Named(const QString& eventId, QLatin1StringView keyword)
{
    const Event* event = Find(eventId);
    const Param* p = event ? FindParam(*event, keyword) : nullptr;
    return p ? Named(*p) : QStringLiteral("\"") + keyword + QLatin1Char('"');
}

// The values a bounded whole number may take, for refusals and the help:
// "from 1 to 31622400000", "at least 0".
inline QString RangeText(const Param& p)
{
    if (p.lowest != kNoLowest && p.highest != kNoHighest)
        return QStringLiteral("from %1 to %2").arg(p.lowest).arg(p.highest);
    if (p.lowest != kNoLowest)
        return QStringLiteral("at least %1").arg(p.lowest);
    if (p.highest != kNoHighest)
        return QStringLiteral("at most %1").arg(p.highest);
    return QString();
}

}  // namespace ScriptEventTable
