/*
 * A set counts each unit once, while a short list keeps the meeting order that the set loses.
 */
#include "store/UnitsMet.h"

void UnitsMet::Meet(const QString& unit)
{
    if (mUnits.contains(unit))
        return;
    mUnits.insert(unit);
    if (mFirstUnits.size() < kUnitsNamed)
        mFirstUnits.append(unit);
}

void UnitsMet::Restart(const QString& unit)
{
    mUnits = {unit};
    mFirstUnits = {unit};
}

void UnitsMet::Clear()
{
    mUnits.clear();
    mFirstUnits.clear();
}

QString UnitsMet::Text() const
{
    QString named = mFirstUnits.join(QStringLiteral(", "));
    if (mUnits.size() <= mFirstUnits.size())
        return named;
    // Each number is filled in before the names are joined, so a unit name containing %1 stays
    // intact.
    return QStringLiteral("%1 units: ").arg(mUnits.size()) + named +
           QStringLiteral(" and %1 more").arg(mUnits.size() - mFirstUnits.size());
}
