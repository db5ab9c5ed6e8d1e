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
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// What the system says of a file in the floor's look at it.
struct FloorLook {
    qint64 length = 0;
    bool linked = true;
};

// The floor of one value of a unit whose files are kept open: the system
// calls its append cannot do without, on a descriptor of the caller's held
// open. First one look at the data file, its length and link count (the
// store's BinaryStream::Status: another program may have cut the file or
// renamed another over it, and the next record goes after the last whole
// one), as statx asked for those two fields alone, without a name where the
// kernel allows it; then the 16-byte record written at `end`. A store
// benchmark times its appends against these two calls, so that what it
// shows above 1 is the store's own work per value, and a store that made
// a call the design does not need would show it. What the look saw, before
// the write (aborts when the system refuses the look or the write).
inline FloorLook floorAppend(int fd, qint64 end, const char (&record)[16])
{
    static std::atomic<bool> nullNameRefused{false};
    struct statx st;
    const unsigned mask = STATX_SIZE | STATX_NLINK;
    bool asked = false;
    if (!nullNameRefused.load(std::memory_order_relaxed)) {
        asked = ::syscall(SYS_statx, fd, nullptr, AT_EMPTY_PATH, mask, &st) == 0;
        if (!asked)
            nullNameRefused.store(true, std::memory_order_relaxed);
    }
    if (!asked && ::statx(fd, "", AT_EMPTY_PATH, mask, &st) != 0)
        std::abort();
    if (::pwrite(fd, record, sizeof record, off_t(end)) != qint64(sizeof record))
        std::abort();
    return FloorLook{qint64(st.stx_size), st.stx_nlink > 0};
}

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
