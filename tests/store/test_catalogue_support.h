#pragma once
// Fixture of the catalogue, start-up cache and meta-unit tests: a database
// folder of its own (StoreTest), an empty catalogue and reap index with the
// store's hooks installed, no loading window, no maintenance, no host.

#include "StoreTestSupport.h"

#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/metadata.h"

#include <QDir>

namespace cattest {

using namespace storetest;

// One unit's summary as the rest of the program sees it. A date of 0
// seconds means no date throughout the program, so it counts as none.
struct Summary {
    std::optional<double> first, last;
    double value = 0;
    quint32 count = 0;
    QVector<double> index;
    bool operator==(const Summary&) const = default;
};

inline Summary summaryOf(cDatabase& unit)
{
    Summary s;
    if (unit.FirstRecordDate && unit.FirstRecordDate->TotalSeconds() != 0)
        s.first = unit.FirstRecordDate->TotalSeconds();
    if (unit.LastRecordDate && unit.LastRecordDate->TotalSeconds() != 0)
        s.last = unit.LastRecordDate->TotalSeconds();
    s.value = unit.CurrentValue();
    s.count = unit.RecordCount;
    s.index = unit.IndexDate;
    return s;
}

inline void PrintTo(const Summary& s, std::ostream* os)
{
    *os << "{first " << (s.first ? *s.first : -1) << ", last " << (s.last ? *s.last : -1) << ", value " << s.value
        << ", count " << s.count << ", nodes " << s.index.size() << "}";
}

class CatalogueTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        useEmptyDatabaseIn(catalogue, dir.path());
    }

    // The files in the database folder, names only, sorted.
    QStringList folderFiles() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QByteArray catalogueBytes() const { return readAll(path(UnitCatalogueFormat::kCatalogueFileName)); }
    QByteArray reapBytes() const { return readAll(path(UnitCatalogueFormat::kReapIndexFileName)); }
    QString cachePath() const { return path(UnitCatalogueFormat::kStartupCacheFileName); }

    // A unit made through the catalogue on files that already hold
    // `records` (written directly, with a consistent index).
    IndexSupport::UnitRef makeUnit(const QString& name, double id, const std::vector<Record>& records = {})
    {
        if (!records.empty())
            writeUnitFiles(id, records);
        IndexSupport::UnitRef unit = catalogue.MakeNewDatabaseWithName(name, id);
        // As when the main-thread turn that made it ends.
        catalogue.FlushPendingSaves();
        return unit;
    }

    // The program quits and starts again on the same folder, and runs until
    // the units restored from the start-up cache are checked. The load shows
    // `progress` (null: no window).
    void restart(bool commit = true, StoreLinks::LoadingProgress* progress = nullptr)
    {
        restartUnchecked(commit, progress);
        catalogue.CheckRestoredUnits();
    }

    // The same, stopped right after the load: the restored units are not
    // checked yet.
    void restartUnchecked(bool commit = true, StoreLinks::LoadingProgress* progress = nullptr)
    {
        if (commit)
            catalogue.CommitAllData();
        catalogue.cache().ClearDiskCache(nullptr);
        catalogue.gUnitIndexByID.reset();
        catalogue.gUnitIndexByName.reset();
        catalogue.LoadDatabase(progress);
        catalogue.LoadReapIndex();
    }
};

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

}  // namespace cattest
