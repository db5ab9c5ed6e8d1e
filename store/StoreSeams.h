#pragma once
// Where the record store reaches subsystems that are built after it: the
// unit list window, the unit detail window, the graph registry, the unit
// statistics and the unit catalogue. Each is a narrow hook that the later
// subsystem installs at start-up; with nothing installed the store tells
// nobody, which is exactly the state of a program without those windows,
// graphs or catalogue.

#include "platform/FolderItem.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class cDatabase;

// The unit's open detail window, as the store sees it. The window clears
// cDatabase::MyDetailWindow when it closes.
class UnitDetailWindowLink {
public:
    virtual ~UnitDetailWindowLink() = default;
    // Refill the window from its unit.
    virtual void LoadValues() = 0;
    // Bring the window to the front.
    virtual void Show() = 0;
    // Close the window (it then clears the unit's back-link).
    virtual void Close() = 0;
};

// A meta unit whose value follows this unit on every append (the kinds
// "Duty Cycle Of Last Cycle" and "Hit Count"); the meta unit keeps itself in
// cDatabase::dutyCycleLastCycleMetaUnits.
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

namespace StoreSeams {

// One graph of the registry, as the store needs it.
struct GraphLink {
    QString Name;
    // Pass the unit's newest record to the graph's series of that unit.
    std::function<void(cDatabase& unit)> DataHasUpdated;
    // Mark the graph's loaded data of that unit (every unit for null) stale.
    std::function<void(cDatabase* unit)> invalidateLocalCache;
};

struct Hooks {
    // ---- unit list window (gDatabaseListWindow); unset: no window ----
    std::function<void(double unitID, quint32 recordCount)> UpdateCountForUnit;
    std::function<void(double unitID)> RemoveUnit;
    std::function<void(cDatabase& unit)> unitIDHasChanged;

    // ---- unit detail window ----
    // Makes a new UnitWindow bound to the unit (SetupForUnit) and shows it.
    std::function<UnitDetailWindowLink*(cDatabase& unit)> NewUnitWindow;

    // ---- graph registry; unset: the registry does not exist yet ----
    std::function<int()> GetGraphCount;
    // Position counted from 1; nullopt when the graph is gone.
    std::function<std::optional<GraphLink>(int index)> GetGraphByIndex;

    // ---- unit statistics ----
    std::function<double(cDatabase& unit)> DutyCycleLastCycleOnly;

    // ---- unit catalogue (gUnitIndexByID, gUnitIndexByName, gReapIndex) ----
    // The unit's name changed from oldName: re-enter it by name.
    std::function<void(cDatabase& unit, const QString& oldName)> nameChanged;
    // The unit's id changed from oldID: re-enter it by id, carry its legacy
    // retention entry over (30 days when it had none) and save the catalogue,
    // so that the new id survives a crash as well as a clean quit.
    std::function<void(cDatabase& unit, double oldID)> idChanged;
    // The unit is being deleted: remove it by id and by name and from the
    // legacy retention index, and save both files.
    std::function<void(cDatabase& unit)> unitDeleted;
    // Legacy retention entry of the unit (SetReapDateDEP): set and save.
    std::function<void(cDatabase& unit, qint64 days)> setLegacyReapDays;

};

// The one set of hooks; later subsystems fill their members at start-up.
Hooks& hooks();

}  // namespace StoreSeams
