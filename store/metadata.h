#pragma once
// The index of meta units and the entry points other subsystems call: the
// host's definitions, the minute schedule and the host's deletion. Meta
// units live in memory only; the host's unit list brings them at every
// start.
//
// Meta units report their values and definitions as events
// (UnitEvents::metaUnitReport); the minute redraw timer calls
// calculateAllOnMinute on its first tick of each minute; tests replace the
// clock and the memory figure.

#include "core/CXML.h"
#include "platform/FolderItem.h"
#include "store/UnitCatalogueIndex.h"

#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IndexSupport;
class cMetaDataUnit;

namespace metadata {

using MetaUnitsByID = UnitCatalogueIndex<double, std::shared_ptr<cMetaDataUnit>>;

// Null until initMetaData.
extern std::unique_ptr<MetaUnitsByID> metaUnitIndexByID;
// Folder of the files SaveXMLDEP writes; null until the database relocation
// sets it.
extern FolderItem gMetaDataFolder;

// What a meta unit reports to the host: a new value, or its definition
// (made or changed). The host link turns each into its packets; the store
// only raises them (UnitEvents::metaUnitReport).
struct Report {
    enum class Kind { Value, Definition };
    Kind kind = Kind::Value;
    // The meta unit's id.
    double unitID = 0;
    // Kind::Value.
    double value = 0;
    // Kind::Definition: the unit list entry, its meta type and the name of
    // the unit it follows.
    CXMLRef definition;
    QString metaType;
    QString linkedUnitName;
};

// What tests replace: the clock and the memory figure.
struct Seams {
    // Now, in seconds since 1904-01-01 00:00 local time.
    std::function<double()> now;
    // Bytes of memory this program holds for its objects.
    std::function<double()> memoryInUse;
};
Seams& seams();

// Creates the empty index. Start-up calls it once.
void initMetaData();
// A definition from the host ("TargetID" equal to this program's
// "UniqueID"): creates or updates its meta unit. Errors of one definition
// are logged, never passed on: the rest of the unit list goes on. Source
// units are looked up in `catalogue`.
void receivedQuenstarMetaUnit(IndexSupport& catalogue, const CXMLRef& definition);
// The minute schedule: every meta unit computes when due, then the seconds
// of its last computation are set to 0. One that fails is logged and the
// others go on.
void calculateAllOnMinute();
// The host deleted a unit ("Sysm"/"UntD"): its meta unit, if any, goes.
void unitDeletedByHost(double id);

// Clock and memory figure through the seams (with system defaults).
double Now();
double MemoryInUse();

}  // namespace metadata

Q_DECLARE_METATYPE(metadata::Report)
