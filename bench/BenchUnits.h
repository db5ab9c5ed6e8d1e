#pragma once
// A unit on files written directly (records of one-step dates), loaded as
// the catalogue loads it at start-up; shared by the store benchmarks.

#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <memory>

namespace benchunits {

// The block cache of the run's units: one per bench process, as the program
// has one. Its state holds the run's database folder.
inline diskCache& cache()
{
    static diskCache runCache;
    return runCache;
}

// A database folder of its own for the run, with the block cache on.
struct BenchFolder {
    QTemporaryDir dir;
    BenchFolder()
    {
        cache().state().gDatabaseFolder = FolderItem(dir.path());
        cache().diskCacheEnabled = true;
    }
};

// `count` records from `start`, `step` seconds apart, values cycling 1, 0, 0.
inline QByteArray makeRecords(qint64 count, double start, double step)
{
    QByteArray bytes(qsizetype(count) * 16, '\0');
    for (qint64 i = 0; i < count; ++i) {
        qToBigEndian(start + double(i) * step, bytes.data() + i * 16);
        qToBigEndian(double(i % 3 == 0), bytes.data() + i * 16 + 8);
    }
    return bytes;
}

// The unit `id` of the run's database folder on those bytes; its index is
// built as it loads.
inline std::unique_ptr<cDatabase> makeUnit(double id, const QByteArray& bytes)
{
    QFile f(cache().state().gDatabaseFolder.Child(cDatabase::DataFileName(id)).NativePath());
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    auto unit = std::make_unique<cDatabase>();
    unit->blockCacheHandle = cache().handle();
    unit->UniqueID = id;
    unit->name = QStringLiteral("bench %1").arg(id);
    unit->loadFromFolder(cache().state().gDatabaseFolder);
    return unit;
}

// Units 1000001 to 1000000 + `units` written directly: unit i's data file
// holds `dataOf(i)`, every index file `index`; each entered in `catalogue`
// by id and name ("Unit number i") and the catalogue file saved.
inline void writeCatalogueUnits(IndexSupport& catalogue, const QString& folder, int units,
                                const std::function<const QByteArray&(int)>& dataOf, const QByteArray& index)
{
    for (int i = 1; i <= units; ++i) {
        const double id = 1000000 + i;
        QFile d(folder + QLatin1Char('/') + cDatabase::DataFileName(id));
        d.open(QIODevice::WriteOnly);
        d.write(dataOf(i));
        QFile x(folder + QLatin1Char('/') + cDatabase::IndexFileName(id));
        x.open(QIODevice::WriteOnly);
        x.write(index);
        auto unit = std::make_shared<cDatabase>();
        unit->UniqueID = id;
        unit->name = QStringLiteral("Unit number %1").arg(i);
        catalogue.gUnitIndexByID->insert(id, unit);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(unit->name), unit);
    }
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
}

}  // namespace benchunits
