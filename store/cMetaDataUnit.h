#pragma once
// A meta unit: a unit the host keeps whose value this program computes, a
// statistic of another unit (its source unit) over the last "timeFrame"
// minutes, or this program's own memory use. Its definition is the host's
// unit document (MetaUnitDefinition); every result it reports goes back as a
// "Unit"/"UCsv" packet through the host link.
//
// Kinds ("DeviceType", letter case ignored): "Duty Cycle", "Runtime",
// "Average Value", "Hit Count", "Min Value", "Max Value", "Duty Cycle Of
// Last Cycle", "Memory Usage". "Hit Count" and "Duty Cycle Of Last Cycle"
// meta units sit in their source unit's dutyCycleLastCycleMetaUnits, so the
// store's append reaches them on every stored value.
//
// Threads: main thread only (host link, minute timer, the store's append).
// Its metadata object's metaUnitIndexByID owns the meta units; a source
// unit's list holds references.

#include "core/CXML.h"
#include "store/DependentMetaUnit.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>

class IndexSupport;
class cDatabase;

class metadata;

class cMetaDataUnit : public DependentMetaUnit, public std::enable_shared_from_this<cMetaDataUnit> {
public:
    // Builds, registers and first computes a meta unit (the constructor of
    // the definition): myXML and uniqueID from the definition, entered in
    // owner's metaUnitIndexByID, the definition applied, then
    // calculate(true). Source units are looked up in the owner's catalogue.
    static std::shared_ptr<cMetaDataUnit> constructor(metadata& owner, const CXMLRef& definition);
    // An object of `owner` with its defaults only, for setupAsNew. The
    // owner outlives it.
    explicit cMetaDataUnit(metadata& owner);

    // Applies a new or changed definition (name, value, interval, source).
    void loadFromTargetXML(const CXMLRef& definition);
    // Recomputes when due; a changed result becomes the value and is sent
    // when `send` is true. A statistic that fails is logged and skipped.
    void calculate(bool send) override;
    // Takes a value computed elsewhere and always sends it.
    void updateValue(double newValue) override;
    // Removes the meta unit from this program; nothing goes to the host.
    void Delete(bool unused = false);
    // Creates the meta unit in the host (not reached by any window or
    // command; kept for the host's protocol).
    void setupAsNew(const QString& newName, const QString& kind, double sourceID, qint64 hours, qint64 intervalMinutes,
                    double id);
    // Saves the definition as "meta data unit <id>.Vemod" in the owner's
    // gMetaDataFolder.
    void SaveXMLDEP();

    // DependentMetaUnit: what the store's append reads.
    QString DeviceType() const override;
    std::optional<double> lastCalculateTime() const override { return mLastCalculateTime; }
    void setLastCalculateTime(std::optional<double> date) override { mLastCalculateTime = date; }

    // Fields, as the definition and the computations leave them.
    std::optional<double> mLastCalculateTime;  // seconds since 1904, none: compute next time
    CXMLRef myXML;
    QString name;
    double uniqueID = 0;
    double value = 0;

private:
    metadata& mOwner;

    // A source unit; none while the catalogue does not exist.
    std::shared_ptr<cDatabase> sourceUnit(double id) const;
    // Sends a "Unit"/"UCsv" packet with the value.
    void sendValueReport(double reported) const;
    // Leaves the "Hit Count" / "Duty Cycle Of Last Cycle" list of the unit
    // whose id is `sourceID`, when that unit exists.
    void leaveSourceList(double sourceID);

    std::weak_ptr<IndexSupport*> mCatalogue;
};
