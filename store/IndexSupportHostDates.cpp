// What the catalogue keeps of whose clock dated its units' records: the
// newest date of a value the host reported, and the units scripts stored
// values in. The reap reads both (store/maintenance/cReapThread.cpp).

#include "store/IndexSupport.h"
#include "store/UnitFileFormat.h"

#include <cmath>

void IndexSupport::HostValueDated(double date)
{
    if (!std::isfinite(date) || date > UnitFileFormat::LatestPlausibleDate())
        return;
    if (!mNewestHostValueDate || date > *mNewestHostValueDate)
        mNewestHostValueDate = date;
}

void IndexSupport::ScriptValueFor(const cDatabase& unit)
{
    mUnitsScriptsWrote.insert(unit.UniqueID);
}

bool IndexSupport::TookScriptValue(const cDatabase& unit) const
{
    return mUnitsScriptsWrote.contains(unit.UniqueID);
}
