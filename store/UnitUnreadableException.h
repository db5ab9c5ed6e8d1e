#pragma once
// The store could not set a reader at a date of one unit's records (its
// data file cannot be read, or read where the index points): the store
// has logged why. Raised by the queries and statistics that need such a
// reader; a NilObjectException, as it always was, for callers that catch
// those. A script is told that the unit's records cannot be read now.

#include "core/CXMLErrors.h"

#include <QString>

class UnitUnreadableException : public NilObjectException {
public:
    UnitUnreadableException(const std::string& what, const QString& unitName)
        : NilObjectException(what), mUnitName(unitName)
    {}
    const QString& UnitName() const { return mUnitName; }

private:
    QString mUnitName;
};
