#include "store/ScriptArguments.h"

#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventManager.h"
#include "platform/appleevents/ScriptArgumentError.h"
#include "store/ScriptEventCodes.h"

#include <initializer_list>

namespace ScriptArguments {

namespace {

using namespace ScriptEventCodes;

enum class Kind {
    Text,        // any text; numbers are read as their digits
    TextOrList,  // "AdDt"'s direct object: a name, or names and values
    Integer,     // a whole number, or a text or number that rounds to one
    Number,
    Date,
};

struct Param {
    QLatin1StringView keyword;
    Kind kind;
    bool needed;
    const char* what;
};

struct EventParams {
    QLatin1StringView id;
    std::initializer_list<Param> params;
};

// "AdDt"'s "Valu" reads as 0 when left out beside a single name.
const EventParams kEvents[] = {
    {kAddData,
     {{kDirectObject, Kind::TextOrList, true, "the unit's name, or a list of names and values"},
      {kValue, Kind::Number, false, "the value"}}},
    {kMotionReport,
     {{kDirectObject, Kind::Text, true, "the unit's name or id"},
      {kStart, Kind::Date, true, "the start date"},
      {kResolution, Kind::Integer, true, "the seconds per bucket"},
      {kCount, Kind::Integer, true, "the number of buckets"}}},
    {kLastRecordDate, {{kDirectObject, Kind::Text, true, "the unit's name or id"}}},
    {kMostRecent,
     {{kFor, Kind::Text, true, "the unit's name"}, {kDirectObject, Kind::Integer, true, "the number of records"}}},
    {kQuery, {{kDirectObject, Kind::Text, true, "the unit's name"}}},
    {kGraphPicture,
     {{kDirectObject, Kind::Text, true, "the graph's name"},
      {kWidth, Kind::Integer, false, "the width"},
      {kHeight, Kind::Integer, false, "the height"}}},
    {kDutyCycle,
     {{kDirectObject, Kind::Text, true, "the unit's name"}, {kFor, Kind::Integer, true, "the number of minutes"}}},
};

DescType typeOf(Kind kind)
{
    switch (kind) {
    case Kind::Text:
    case Kind::TextOrList:
        return typeUnicodeText;
    case Kind::Integer:
        return typeSInt64;
    case Kind::Number:
        return typeIEEE64BitFloatingPoint;
    case Kind::Date:
        return typeLongDateTime;
    }
    return typeWildCard;
}

const char* kindText(Kind kind)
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
    }
    return "";
}

// What the script gave, for the refusal: its text where it has one, else
// its kind.
QString given(const AEDesc& desc)
{
    AEDesc text;
    if (desc.descriptorType != typeLongDateTime && AECoerceDesc(&desc, typeUnicodeText, &text) == noErr) {
        QString t = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data.constData()), text.data.size() / 2);
        if (t.size() > 40)
            t = t.left(40) + QStringLiteral("...");
        return QLatin1Char('"') + t + QLatin1Char('"');
    }
    switch (desc.descriptorType) {
    case typeAEList:
        return QStringLiteral("a list of %1 items").arg(desc.items.size());
    case typeLongDateTime:
        return QStringLiteral("a date");
    case typeFileURL:
    case typeFSS:
        return QStringLiteral("a file");
    case typeObjectSpecifier:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("a value of type \"") + FourCharText(desc.descriptorType) + QLatin1Char('"');
    }
}

QString named(const char* what, QLatin1StringView keyword)
{
    return QString::fromUtf8(what) + QStringLiteral(" (\"") + keyword + QStringLiteral("\")");
}

}  // namespace

void RefuseValue(QLatin1StringView eventID, const QString& what, const QString& why)
{
    throw ScriptArgumentError(eventID + QStringLiteral(": ") + what + QLatin1Char(' ') + why);
}

void Check(const QString& eventID, const AppleEvent& event)
{
    for (const EventParams& row : kEvents) {
        if (eventID.compare(row.id, Qt::CaseInsensitive) != 0)
            continue;
        for (const Param& p : row.params) {
            AEDesc desc;
            if (AEGetParamDesc(event.EventRecord(), FourCharCode(p.keyword), typeWildCard, &desc) != noErr) {
                if (p.needed)
                    throw ScriptArgumentError(row.id + QStringLiteral(": ") + named(p.what, p.keyword) +
                                              QStringLiteral(" is missing"));
                continue;
            }
            if (p.kind == Kind::TextOrList && desc.isList() && desc.items.size() >= 2)
                continue;
            AEDesc read;
            if (AECoerceDesc(&desc, typeOf(p.kind), &read) != noErr)
                RefuseValue(row.id, named(p.what, p.keyword),
                            QStringLiteral("must be ") + QLatin1String(kindText(p.kind)) + QStringLiteral("; ") +
                                given(desc) + QStringLiteral(" is not one"));
        }
        return;
    }
}

}  // namespace ScriptArguments
