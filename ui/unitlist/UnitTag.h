#pragma once
// A unit held in a list cell's tag. The tag does not keep the unit alive: a
// unit deleted elsewhere reads back as null, so a row left behind can never
// act on a unit that is gone.

#include "store/cDatabase.h"

#include <QVariant>
#include <memory>

using UnitTag = std::weak_ptr<cDatabase>;
Q_DECLARE_METATYPE(UnitTag)

inline QVariant makeUnitTag(const std::shared_ptr<cDatabase>& unit)
{
    return QVariant::fromValue(UnitTag(unit));
}

inline std::shared_ptr<cDatabase> unitFromTag(const QVariant& tag)
{
    return tag.canConvert<UnitTag>() ? tag.value<UnitTag>().lock() : nullptr;
}
