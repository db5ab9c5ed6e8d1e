#pragma once
// The index of meta units and the entry points other subsystems call: the
// host's definitions, the minute schedule and the host's deletion. Meta
// units live in memory only; the host's unit list brings them at every
// start.
//
// Meta units report their values and definitions as events
// (UnitEvents::metaUnitReport) and hear the host's definitions and
// deletions the same way (UnitEvents::hostMetaUnitDefinition,
// hostDeletedUnit); the minute redraw timer calls calculateAllOnMinute on
// its first tick of each minute. Whoever makes the object hands in the
// clock and the memory figure; tests hand in fakes.

#include "core/CXML.h"
#include "platform/Allocator.h"
#include "platform/FolderItem.h"
#include "store/UnitCatalogueIndex.h"

#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class IndexSupport;
class QObject;
class cMetaDataUnit;

// The meta units of one program: made by the composition root (and by each
// test that needs them) and handed to the graphs' minute timer, the
// database relocation and the meta units themselves. Main thread only.
class metadata {
public:
    using MetaUnitsByID = UnitCatalogueIndex<double, std::shared_ptr<cMetaDataUnit>>;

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

    // Bytes of memory this program holds for its objects.
    using MemoryFigure = std::function<double()>;

    // Reads `clock`, which outlives the object, and finds source units in
    // `catalogue` while it exists. Listens to the host's definitions and
    // deletions until it goes; its meta units leave their source units'
    // lists when it goes.
    metadata(Clock& clock, IndexSupport& catalogue, MemoryFigure memoryInUse = Allocator::BytesInUse);
    ~metadata();
    metadata(const metadata&) = delete;
    metadata& operator=(const metadata&) = delete;

    // Null until initMetaData.
    std::unique_ptr<MetaUnitsByID> metaUnitIndexByID;
    // Folder of the files SaveXMLDEP writes; null until the database
    // relocation sets it.
    FolderItem gMetaDataFolder;

    // Creates the empty index. Start-up calls it once.
    void initMetaData();
    // A definition from the host ("TargetID" equal to this program's
    // "UniqueID"): creates or updates its meta unit. Errors of one
    // definition are logged, never passed on: the rest of the unit list
    // goes on. Source units are looked up in the catalogue.
    void receivedQuenstarMetaUnit(const CXMLRef& definition);
    // The minute schedule: every meta unit computes when due, then the
    // seconds of its last computation are set to 0. One that fails is
    // logged and the others go on.
    void calculateAllOnMinute();
    // The host deleted a unit ("Sysm"/"UntD"): its meta unit, if any, goes.
    void unitDeletedByHost(double id);

    // Now, in whole seconds since 1904-01-01 00:00 local time.
    double Now();
    double MemoryInUse();
    // The clock the meta units' statistics read.
    Clock& clock() { return mClock; }
    // The catalogue the meta units find their source units in: empty once
    // it is gone.
    const std::weak_ptr<IndexSupport*>& catalogue() const { return mCatalogue; }

private:
    Clock& mClock;
    std::weak_ptr<IndexSupport*> mCatalogue;
    MemoryFigure mMemoryInUse;
    // The context of the listening to the host's events.
    std::unique_ptr<QObject> mListening;
};

Q_DECLARE_METATYPE(metadata::Report)
