#pragma once
// A unit on files written directly (records of one-step dates), loaded as
// the catalogue loads it at start-up; shared by the store benchmarks.

#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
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

}  // namespace benchunits
