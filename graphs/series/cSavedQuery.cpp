/*
 * Binds a series to its settings element and its unit, and measures the range of its loaded
 * values. LoadFromXML or SetupForNew has to succeed before a setting is used, since element raises
 * without one. The unit may still be null after loading, when the catalogue does not know the id.
 */
#include "graphs/series/cSavedQuery.h"

#include "core/CXMLErrors.h"
#include "graphs/series/SavedQueryKeys.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"

#include <cmath>

cSavedQuery::cSavedQuery()
{
    constructor();
}

cSavedQuery::~cSavedQuery() = default;

void cSavedQuery::constructor()
{
    DataAccessSemaphore = std::make_unique<cSemaphore>(1);
}

CXML& cSavedQuery::element(const char* operation) const
{
    if (!MyXML)
        throw NilObjectException(std::string("cSavedQuery.") + operation + ": the series has no SavedQuery element");
    return *MyXML;
}

void cSavedQuery::LoadFromXML(const CXMLRef& element, IndexSupport* catalogue)
{
    // Stored before the check, so a null element unbinds the old one while the former unit stays
    // bound.
    MyXML = element;
    if (!element)
        throw NilObjectException("cSavedQuery.LoadFromXML: no element");
    const double id = element->GetDoubleValue(SavedQueryKeys::kUniqueID, 0);
    MyUnit = catalogue ? catalogue->GetDatabaseByID(id) : nullptr;
    // The stored name follows renames of the unit; a missing unit keeps its
    // last known name for the graph's message.
    if (MyUnit)
        element->SetStringValue(SavedQueryKeys::kName, MyUnit->name);
}

void cSavedQuery::SetupForNew(const std::shared_ptr<cDatabase>& unit)
{
    if (!MyXML) {
        MyXML = std::make_shared<CXML>();
        MyXML->Name = SavedQueryKeys::kElementName;
    }
    MyUnit = unit;
    if (!unit)
        throw NilObjectException("cSavedQuery.SetupForNew: no unit");
    MyXML->SetDoubleValue(SavedQueryKeys::kUniqueID, unit->UniqueID);
    MyXML->SetStringValue(SavedQueryKeys::kName, unit->name);
    // Cached points may belong to the previous unit, so the next live query must read the store
    // instead of rolling them forward.
    DataValidForAdjustment = false;
}

// The caller's max must not start below its min, because a value that raises max is not tested
// against min. Starting from max 10 and min 0, the values 12 and -3 give 12 and -3.
void cSavedQuery::CalculateRanges(double& max, double& min)
{
    if (ValueCache.empty())
        return;
    MaxValue = ValueCache.front();
    MinValue = ValueCache.front();
    // The count is read again each step: other threads run at the yields.
    for (size_t i = 0; i < ValueCache.size(); ++i) {
        const double v = ValueCache[i];
        if (v > max)
            max = v;
        else if (v < min)
            min = v;
        if (v > MaxValue)
            MaxValue = v;
        else if (v < MinValue)
            MinValue = v;
        YieldToNextThread();
    }
}

void cSavedQuery::SetMultipliers(double xMult, double yMult, double yOffset)
{
    xMultiplier = xMult;
    yMultiplier = yMult;
    yAxisOffset = yOffset;
}

void cSavedQuery::setDEBUGAddDatapoint(bool on)
{
    mDEBUGAddDatapoint = on;
    if (MyUnit)
        MyUnit->DEBUGAddDatapoint = on;
}

bool cSavedQuery::isLiveReportType(const QString& reportType)
{
    return reportType.compare(QLatin1String("24"), Qt::CaseInsensitive) == 0 ||
           reportType.compare(QLatin1String("LastHour"), Qt::CaseInsensitive) == 0;
}

QString cSavedQuery::unitNameForLog() const
{
    return MyUnit ? MyUnit->name : QString();
}
