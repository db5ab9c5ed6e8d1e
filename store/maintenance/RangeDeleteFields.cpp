#include "store/maintenance/RangeDeleteFields.h"

#include "core/Log.h"
#include "platform/NumberFormat.h"
#include "platform/Prompts.h"
#include "store/cDatabase.h"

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
    const double maximum = CDbl(maxText);
    const double minimum = CDbl(minText);
    if (noMax || noMin) {
        const QString question = QStringLiteral("The ") +
                                 (noMax ? QStringLiteral("maximum") : QStringLiteral("minimum")) +
                                 QStringLiteral(" field is empty and counts as 0. Remove every record of \"") +
                                 unit.name + QStringLiteral("\" whose value is not between ") + Str(minimum) +
                                 QStringLiteral(" and ") + Str(maximum) + QStringLiteral("?");
        if (!prompts.askYesNo(nullptr, question))
            return false;
    }
    unit.DeleteDataOutOfRange(maximum, minimum, prompts);
    return true;
}

}  // namespace RangeDeleteFields
