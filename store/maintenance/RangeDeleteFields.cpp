/*
 * Reads two typed bounds and hands them to the unit's range delete. Two blank fields end the call
 * with a log line, and two readable numbers go straight to the delete. With at least one
 * unreadable, the user is shown the bounds as they were read and has to agree first.
 */
#include "store/maintenance/RangeDeleteFields.h"

#include "core/Log.h"
#include "platform/NumberFormat.h"
#include "platform/Prompts.h"
#include "store/cDatabase.h"

#include <QLocale>

namespace RangeDeleteFields {

bool DeleteOutOfRange(cDatabase& unit, const QString& maxText, const QString& minText, Prompts& prompts)
{
    const bool noMax = maxText.trimmed().isEmpty();
    const bool noMin = minText.trimmed().isEmpty();
    if (noMax && noMin) {
        Globals::WriteLog(QStringLiteral("no range given for ") + unit.name + QStringLiteral(": nothing removed"),
                          Globals::kOrdinary);
        return false;
    }
    // Typed by the user: the user's decimal and grouping separators apply.
    bool maxRead = false;
    bool minRead = false;
    const double maximum = CDbl(maxText, QLocale::system(), &maxRead);
    const double minimum = CDbl(minText, QLocale::system(), &minRead);
    if (!maxRead || !minRead) {
        // A typo ("1OO" for 100) reads as 0 just as an empty field does, and
        // removes as much: both are asked about.
        auto unread = [](const QString& field, const QString& text) {
            if (text.trimmed().isEmpty())
                return QStringLiteral("the ") + field + QStringLiteral(" field is empty");
            return QStringLiteral("the ") + field + QStringLiteral(" field holds \"") + text +
                   QStringLiteral("\", which is not a number,");
        };
        QString said;
        // Just one field failed in this branch, so a maximum that was read means the minimum is
        // the one to name.
        if (maxRead || minRead) {
            said = (maxRead ? unread(QStringLiteral("minimum"), minText) : unread(QStringLiteral("maximum"), maxText)) +
                   QStringLiteral(" and counts as 0.");
        } else {
            QString second = unread(QStringLiteral("minimum"), minText);
            // The clause for a non-number ends in a comma, which must go before the semicolon. An
            // empty maximum and a minimum of "abc" give: The maximum field is empty and the
            // minimum field holds "abc", which is not a number; both count as 0.
            if (second.endsWith(QLatin1Char(',')))
                second.chop(1);
            said = unread(QStringLiteral("maximum"), maxText) + QStringLiteral(" and ") + second +
                   QStringLiteral("; both count as 0.");
        }
        said[0] = said[0].toUpper();
        const QString question = said + QStringLiteral(" Remove every record of \"") + unit.name +
                                 QStringLiteral("\" whose value is not between ") + Str(minimum) +
                                 QStringLiteral(" and ") + Str(maximum) + QStringLiteral("?");
        if (!prompts.askYesNo(nullptr, question))
            return false;
    }
    // The maximum goes first. True means that the delete was asked for, not that records were
    // removed.
    unit.DeleteDataOutOfRange(maximum, minimum, prompts);
    return true;
}

}  // namespace RangeDeleteFields
