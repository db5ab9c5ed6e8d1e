// One meta unit: applying the host's definition, computing its statistic on
// schedule, reporting values, creating it in the host.

#include "store/cMetaDataUnit.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "core/TimeHelpers.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "store/UnitStatistics.h"
#include "store/metadata.h"

#include <cmath>

namespace {

// Computes one derived value for the host, a statistic of a source unit or the program's own
// memory use, and reports it when it changes. Values arrive by two paths: calculate works one out
// when its interval has passed, and updateValue takes one worked out elsewhere. Both write value
// and mLastCalculateTime, so a pushed value also delays the next timed one. Reports leave through
// raise, which reaches the host link by way of the catalogue. An object must already be owned by a
// shared_ptr before loadFromTargetXML or setupAsNew runs, because both may call shared_from_this.
const QString kDutyCycle = QStringLiteral("Duty Cycle");
const QString kRuntime = QStringLiteral("Runtime");
const QString kAverage = QStringLiteral("Average Value");
const QString kHitCount = QStringLiteral("Hit Count");
const QString kMinValue = QStringLiteral("Min Value");
const QString kMaxValue = QStringLiteral("Max Value");
const QString kLastCycle = QStringLiteral("Duty Cycle Of Last Cycle");
const QString kMemoryUsage = QStringLiteral("Memory Usage");

bool isKind(const QString& kind, const QString& which)
{
    return kind.compare(which, Qt::CaseInsensitive) == 0;
}

// The kinds that follow their source unit's stored values.
bool followsSource(const QString& kind)
{
    return isKind(kind, kLastCycle) || isKind(kind, kHitCount);
}

// Tells the host link through the catalogue's unit events; nothing once the
// catalogue is gone.
void raise(const std::weak_ptr<IndexSupport*>& catalogue, const metadata::Report& report)
{
    // The weak pointer is locked for the length of the call, so a meta unit that outlives the
    // catalogue drops its report and never follows a dead pointer.
    if (const auto owner = catalogue.lock())
        (*owner)->events().RaiseMetaUnitReport(report);
}

}  // namespace

cMetaDataUnit::cMetaDataUnit(metadata& owner) : mOwner(owner), mCatalogue(owner.catalogue()) {}

// Looks the unit up afresh on each call and keeps no reference to it, so a source that has gone
// shows up as null. The result is also null while the catalogue has no index by id, and callers
// have to test for it.
IndexSupport::UnitRef cMetaDataUnit::sourceUnit(double id) const
{
    const auto catalogue = mCatalogue.lock();
    if (!catalogue || !(*catalogue)->gUnitIndexByID)
        return nullptr;
    return (*catalogue)->gUnitIndexByID->value(id);
}

// myXML is set before loadFromTargetXML runs, so that call compares the definition with itself and
// sees no change of source or interval. The closing calculate does the first computation for the
// timed kinds. For a listed Hit Count or last-cycle unit, loadFromTargetXML has just stamped the
// time, so with an interval of one minute or more this call returns at once.
std::shared_ptr<cMetaDataUnit> cMetaDataUnit::constructor(metadata& owner, const CXMLRef& definition)
{
    auto meta = std::make_shared<cMetaDataUnit>(owner);
    meta->myXML = definition;
    meta->uniqueID = definition->GetDoubleValue(QStringLiteral("UniqueID"));
    if (!owner.metaUnitIndexByID)
        owner.initMetaData();
    owner.metaUnitIndexByID->insert(meta->uniqueID, meta);
    meta->loadFromTargetXML(definition);
    meta->calculate(true);
    return meta;
}

// Gives an empty string when there is no definition or no such entry, whereas calculate reads a
// missing entry as Duty Cycle.
QString cMetaDataUnit::DeviceType() const
{
    return myXML ? myXML->GetStringValue(QStringLiteral("DeviceType")) : QString();
}

void cMetaDataUnit::leaveSourceList(double sourceID)
{
    const IndexSupport::UnitRef source = sourceUnit(sourceID);
    if (!source)
        return;
    auto& list = source->dutyCycleLastCycleMetaUnits;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The list holds base class pointers, so this is cast to the same base before the
        // addresses are compared. Stopping at the first match is enough because loadFromTargetXML
        // never lists a meta unit twice.
        if (list.at(i).get() == static_cast<DependentMetaUnit*>(this)) {
            list.removeAt(i);
            return;
        }
    }
}

void cMetaDataUnit::loadFromTargetXML(const CXMLRef& definition)
{
    name = definition->GetStringValue(QStringLiteral("Name"));
    // The host's value becomes the baseline, so a later calculate reports only a result that
    // differs from it.
    value = definition->GetDoubleValue(QStringLiteral("Value"));
    if (myXML) {
        const double previousSource = myXML->GetDoubleValue(QStringLiteral("unitID"));
        // This has to happen while myXML is still the old definition, the only record of which
        // source's list holds this unit.
        if (followsSource(myXML->GetStringValue(QStringLiteral("DeviceType"))) &&
            previousSource != definition->GetDoubleValue(QStringLiteral("unitID")))
            leaveSourceList(previousSource);
        if (myXML->GetIntegerValue(QStringLiteral("interval")) !=
            definition->GetIntegerValue(QStringLiteral("interval"))) {
            // Still under the previous definition: myXML changes below.
            mLastCalculateTime.reset();
            calculate(true);
        }
    }
    myXML = definition;
    const QString kind = definition->GetStringValue(QStringLiteral("DeviceType"));
    if (!followsSource(kind))
        return;
    const IndexSupport::UnitRef source = sourceUnit(definition->GetDoubleValue(QStringLiteral("unitID")));
    if (!source)
        return;
    auto& list = source->dutyCycleLastCycleMetaUnits;
    // Applying a definition again with the same source ends here: no second entry, which would
    // make each stored value reach this unit twice, and no fresh computation.
    for (const auto& entry : list)
        if (entry.get() == static_cast<DependentMetaUnit*>(this))
            return;
    list.append(shared_from_this());
    // A Hit Count can be computed here by calculate once the time is cleared. The last-cycle kind
    // cannot, since calculate returns without a result for it, so its value is fetched directly
    // and sent even if unchanged.
    if (isKind(kind, kHitCount)) {
        mLastCalculateTime.reset();
        calculate(true);
    } else {
        updateValue(UnitStatistics::DutyCycleLastCycleOnly(*source));
    }
}

void cMetaDataUnit::calculate(bool send)
{
    const double now = mOwner.Now();
    if (mLastCalculateTime) {
        // Whole seconds, truncated toward zero: a clock set back gives a
        // negative span and waits.
        const double elapsed = std::trunc(now - *mLastCalculateTime);
        // The interval is in minutes, 1 when absent. With an interval of 5, 299.9 seconds truncate
        // to 299, below 300, and the call waits; 300.2 truncate to 300 and it goes on.
        const qint64 interval = myXML ? myXML->GetIntegerValue(QStringLiteral("interval"), 1) : 1;
        if (elapsed < 60.0 * double(interval))
            return;
    }
    // Stamped before the work, so a missing source or a failed statistic also waits a full
    // interval and does not log again on each call.
    mLastCalculateTime = now;
    if (!myXML)
        return;

    const QString kind = myXML->GetStringValue(QStringLiteral("DeviceType"), kDutyCycle);
    const IndexSupport::UnitRef source = sourceUnit(myXML->GetDoubleValue(QStringLiteral("unitID")));
    // Memory Usage is the one kind that reads no source unit, so it goes on without one.
    if (!source && !isKind(kind, kMemoryUsage)) {
        Globals::WriteLog(QStringLiteral("unit referenced in meta data unit ") + name +
                              QStringLiteral(" is linked to a unit that no longer exists"),
                          Globals::kOrdinary);
        return;
    }
    const qint64 minutes = myXML->GetIntegerValue(QStringLiteral("timeFrame"), 1440);
    // The statistics take their time from the owner's clock, the same one that decides whether a
    // computation is due.
    const UnitStatistics::Clock clock = [this] { return mOwner.Now(); };
    double result = 0;
    try {
        // This kind gets its value only through updateValue; returning here keeps the initial 0 in
        // result from replacing it.
        if (isKind(kind, kLastCycle))
            return;
        // Bytes become units of 1048576 rounded to two decimals: 1600000 bytes give 1.5259, which
        // is stored as 1.53.
        if (isKind(kind, kMemoryUsage))
            result = std::round(mOwner.MemoryInUse() / 1048576.0 * 100.0) / 100.0;
        else if (isKind(kind, kDutyCycle))
            result = UnitStatistics::DutyCycle(*source, minutes, clock);
        else if (isKind(kind, kRuntime))
            result = double(UnitStatistics::Runtime(*source, minutes, clock));
        else if (isKind(kind, kAverage))
            result = UnitStatistics::Average(*source, minutes, clock);
        else if (isKind(kind, kHitCount))
            result = double(UnitStatistics::hitCount(*source, minutes, clock));
        else if (isKind(kind, kMinValue))
            result = UnitStatistics::minValue(*source, minutes, clock);
        else if (isKind(kind, kMaxValue))
            result = UnitStatistics::maxValue(*source, minutes, clock);
        else
            Globals::WriteLog(QStringLiteral("unknown meta data type specified (") +
                                  myXML->GetStringValue(QStringLiteral("metaType")) + QStringLiteral(")"),
                              Globals::kOrdinary);
    } catch (const std::exception& e) {
        // A unit without records (or one that cannot be read) fails the
        // statistic; the meta unit keeps its value until the next try.
        Globals::WriteLog(QStringLiteral("meta data unit ") + name + QStringLiteral(": the ") + kind +
                              QStringLiteral(" of unit ") + source->name +
                              QStringLiteral(" could not be computed, its value stays unchanged (") +
                              QString::fromUtf8(e.what()) + QStringLiteral(")"),
                          Globals::kOrdinary);
        return;
    }
    // NaN differs from everything, itself included, so without its own test it would be stored and
    // reported on each run.
    if (std::isnan(result) || result == value)
        return;
    // With send false the new value is stored silently, and a later run with the same result does
    // not report it either.
    if (send)
        sendValueReport(result);
    value = result;
}

// There is no due check and no comparison with the old value. The stamp makes the next calculate
// wait a full interval from now.
void cMetaDataUnit::updateValue(double newValue)
{
    value = newValue;
    mLastCalculateTime = mOwner.Now();
    sendValueReport(newValue);
}

void cMetaDataUnit::Delete(bool)
{
    if (mOwner.metaUnitIndexByID)
        mOwner.metaUnitIndexByID->remove(uniqueID);
    // Without this the source's list would keep a reference to the meta unit and go on passing
    // stored values to it.
    if (myXML)
        leaveSourceList(myXML->GetDoubleValue(QStringLiteral("unitID")));
}

void cMetaDataUnit::sendValueReport(double reported) const
{
    metadata::Report report;
    report.kind = metadata::Report::Kind::Value;
    // The id in the definition takes precedence; the field serves only when there is no
    // definition.
    report.unitID = myXML ? myXML->GetDoubleValue(QStringLiteral("UniqueID")) : uniqueID;
    report.value = reported;
    raise(mCatalogue, report);
}

// Without a definition this starts an empty one, and an id of 0 is replaced by a generated one.
// With a definition it moves the index entry from the old id to the given one and changes the
// existing document in place. The definition report goes out last, once the document is complete.
void cMetaDataUnit::setupAsNew(const QString& newName, const QString& kind, double sourceID, qint64 hours,
                               qint64 intervalMinutes, double id)
{
    if (!mOwner.metaUnitIndexByID)
        mOwner.initMetaData();
    bool send = false;
    if (!myXML) {
        myXML = std::make_shared<CXML>();
        if (id == 0)
            id = Globals::uniqueMicroseconds();
    } else {
        mOwner.metaUnitIndexByID->remove(uniqueID);
        // Only a meta unit that already had a definition sends its recomputed value; a new one
        // stores it and sends just the definition report.
        send = true;
    }
    uniqueID = id;
    mOwner.metaUnitIndexByID->insert(uniqueID, shared_from_this());
    myXML->SetDoubleValue(QStringLiteral("UniqueID"), uniqueID);
    myXML->Name = QStringLiteral("Unit");

    const IndexSupport::UnitRef source = sourceUnit(sourceID);
    // The source is needed whatever the kind, because its name goes into the description and the
    // report.
    if (!source)
        throw RuntimeException(("cMetaDataUnit.setupAsNew: no unit with id " +
                                Format(sourceID, QStringLiteral("#"), QLocale::c()) + " for meta unit \"" + newName +
                                "\"")
                                   .toStdString());
    if (!newName.isEmpty())
        name = newName;
    else
        name = QStringLiteral("unnamed meta data unit for \"") + source->name + QStringLiteral("\"");
    myXML->SetStringValue(QStringLiteral("Name"), name);
    myXML->SetIntegervalue(QStringLiteral("interval"), intervalMinutes);
    for (const char* key : {"ReceiveOnly", "IgnoreClicksInList", "lockProperties", "Dimmable"})
        myXML->SetBooleanValue(QString::fromLatin1(key), true);
    myXML->SetStringValue(QStringLiteral("metaType"), kind);

    // For 24 hours and a source named Pump, a Runtime unit is described as "VEMO Runtime for the
    // last 24 hours of unit: Pump".
    const QString tail = QString::number(hours) + QStringLiteral(" hours of unit: ") + source->name;
    QString suffix;
    QString description;
    if (kind == kDutyCycle) {
        suffix = QStringLiteral("%");
        description = QStringLiteral("VEMO Duty Cycle for the last ") + tail;
    } else if (kind == kRuntime) {
        suffix = QStringLiteral(" seconds");
        description = QStringLiteral("VEMO Runtime for the last ") + tail;
    } else if (kind == kAverage) {
        description = QStringLiteral("VEMO Average for the last ") + tail;
    } else if (kind == kHitCount) {
        description = QStringLiteral("VEMO Count of the last ") + tail;
    } else if (kind == kMinValue) {
        description = QStringLiteral("VEMO Minimum Value during the last ") + tail;
    } else if (kind == kMaxValue) {
        description = QStringLiteral("VEMO Maximum Value during the last ") + tail;
    }
    if (!suffix.isEmpty())
        myXML->SetStringValue(QStringLiteral("Suffix"), suffix);
    if (!description.isEmpty())
        myXML->SetStringValue(QStringLiteral("Description"), description);
    myXML->SetDoubleValue(QStringLiteral("unitID"), sourceID);
    myXML->SetIntegervalue(QStringLiteral("hours"), hours);

    // A value no ordinary statistic yields, so the first result counts as a change and is not
    // dropped as equal to the old one.
    value = -9999999999.0;
    mLastCalculateTime.reset();
    calculate(send);
    // Cleared again after the computation, so the next calculate runs without waiting for the
    // interval.
    mLastCalculateTime.reset();

    metadata::Report definition;
    definition.kind = metadata::Report::Kind::Definition;
    definition.unitID = uniqueID;
    // A copy: a report raised on a worker reaches the host link later, and
    // must carry the definition as it was when reported.
    definition.definition = myXML->Clone();
    definition.metaType = kind;
    definition.linkedUnitName = source->name;
    raise(mCatalogue, definition);
}

void cMetaDataUnit::SaveXMLDEP()
{
    // The tests run left to right, so the document is touched only when both a folder and a
    // definition exist. A missing folder, a missing definition and a failed write all end in the
    // same log entry. The id is formatted without decimals in the C locale, so 1234567 gives "meta
    // data unit 1234567.Vemod" whatever the system's number format.
    const bool saved = !mOwner.gMetaDataFolder.IsNull() && myXML &&
                       myXML->SaveToFile(mOwner.gMetaDataFolder.Child(
                           QStringLiteral("meta data unit ") + Format(uniqueID, QStringLiteral("#"), QLocale::c()) +
                           QStringLiteral(".Vemod")));
    if (!saved)
        Globals::WriteLog(QStringLiteral("there was an error writing the meta data unit \"") + name +
                              QStringLiteral("\" please edit and re-save this unit to make sure it stays functional"),
                          Globals::kError);
}
