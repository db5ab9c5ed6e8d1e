#pragma once
// A meta unit whose value follows another unit on every append (the kinds
// "Duty Cycle Of Last Cycle" and "Hit Count"). The meta unit keeps itself in
// its source's cDatabase::dutyCycleLastCycleMetaUnits; the source's append
// only needs this much of it.

#include <QString>
#include <optional>

class DependentMetaUnit {
public:
    virtual ~DependentMetaUnit() = default;
    // The "DeviceType" of the meta unit's definition document.
    virtual QString DeviceType() const = 0;
    virtual void updateValue(double value) = 0;
    virtual std::optional<double> lastCalculateTime() const = 0;
    virtual void setLastCalculateTime(std::optional<double> date) = 0;
    virtual void calculate(bool force) = 0;
};
