/*
 * Checks the parameters of a script's event against the event's row in ScriptEventTable and words
 * what is wrong with them. Check throws at the first bad parameter, while Problem returns the same
 * wording for one parameter and leaves the decision to its caller. Both rest on problemOf, which
 * gives the end of a sentence that the parameter's name begins.
 */
#include "store/ScriptArguments.h"

#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventManager.h"
#include "platform/appleevents/ScriptArgumentError.h"
#include "store/ScriptEventTable.h"

#include <cstring>

namespace ScriptArguments {

namespace {

using ScriptEventTable::Kind;
using ScriptEventTable::Param;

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
    case Kind::File:
        return typeFileURL;
    }
    return typeWildCard;
}

// What the script gave, for the refusal: its text where it has one, else
// its kind.
QString given(const AEDesc& desc)
{
    AEDesc text;
    // Dates are kept from the text coercion so that they are told as "a date" below.
    if (desc.descriptorType != typeLongDateTime && AECoerceDesc(&desc, typeUnicodeText, &text) == noErr) {
        // The data is UTF-16, two bytes a unit, hence half the byte size.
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

// The end of the sentence about `p` when the event's value of it cannot be
// used; empty when it can (or is absent and not needed).
QString problemOf(const Param& p, const AppleEvent& event)
{
    AEDesc desc;
    // Asked for as a wild card, so that a value of the wrong type is still fetched and told as
    // wrong, not as missing.
    if (AEGetParamDesc(event.EventRecord(), FourCharCode(p.keyword), typeWildCard, &desc) != noErr)
        return p.needed ? QStringLiteral("is missing") : QString();
    // A list of two or more items passes here without a look at the items. A shorter one goes on
    // to the text coercion like any single value.
    if (p.kind == Kind::TextOrList && desc.isList() && desc.items.size() >= 2)
        return QString();
    // A file is a file reference as it came: a text is no path to write to.
    AEDesc read;
    const bool readable = p.kind == Kind::File ? desc.descriptorType == typeFileURL || desc.descriptorType == typeFSS
                                               : AECoerceDesc(&desc, typeOf(p.kind), &read) == noErr;
    if (!readable)
        return QStringLiteral("must be ") + QLatin1String(ScriptEventTable::KindText(p.kind)) + QStringLiteral("; ") +
               given(desc) + QStringLiteral(" is not one");
    // The size is tested before eight bytes are copied out. Both bounds are allowed values: with 1
    // to 10, 10 passes and 11 is refused.
    if (p.kind == Kind::Integer && p.bounded() && read.data.size() == qsizetype(sizeof(qint64))) {
        qint64 value = 0;
        std::memcpy(&value, read.data.constData(), sizeof(value));
        if (value < p.lowest || value > p.highest)
            return QStringLiteral("must be ") + ScriptEventTable::RangeText(p) +
                   QStringLiteral("; %1 is not").arg(value);
    }
    return QString();
}

}  // namespace

// Does not return: it throws "<event>: <what> <why>", so `why` must read on from `what`, as in "is
// missing".
void RefuseValue(QLatin1StringView eventID, const QString& what, const QString& why)
{
    throw ScriptArgumentError(eventID + QStringLiteral(": ") + what + QLatin1Char(' ') + why);
}

void Refuse(QLatin1StringView eventID, const QString& why)
{
    throw ScriptArgumentError(eventID + QStringLiteral(": ") + why);
}

void Check(const QString& eventID, const AppleEvent& event)
{
    const ScriptEventTable::Event* row = ScriptEventTable::Find(eventID);
    // An event without a row passes unchecked.
    if (!row)
        return;
    for (const Param& p : row->params) {
        // Parameters marked for another checker are passed over here; Problem does not look at
        // that mark and can be asked about them.
        if (p.checkedBy != ScriptEventTable::CheckedBy::Suite)
            continue;
        const QString problem = problemOf(p, event);
        if (!problem.isEmpty())
            RefuseValue(row->id, ScriptEventTable::Named(p), problem);
    }
}

// An empty text does not prove that a usable value is there: it also comes back for an unknown
// event, a keyword its row lacks, or an absent parameter that is not needed.
QString Problem(const QString& eventID, QLatin1StringView keyword, const AppleEvent& event)
{
    const ScriptEventTable::Event* row = ScriptEventTable::Find(eventID);
    const Param* p = row ? ScriptEventTable::FindParam(*row, keyword) : nullptr;
    if (!p)
        return QString();
    const QString problem = problemOf(*p, event);
    return problem.isEmpty() ? QString() : ScriptEventTable::Named(*p) + QLatin1Char(' ') + problem;
}

}  // namespace ScriptArguments
