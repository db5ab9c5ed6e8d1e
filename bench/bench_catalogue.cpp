// Start-up load of the unit catalogue, measured in one run:
//   1. 5,000 units restored from the start-up cache against the same units
//      loaded from their own files: the cache must be at least 10 times
//      faster.
//   2. The cached load of 5,000 units against that of 500: at most 12 times
//      the cost (no step grows faster than the number of units).
//   3. For information: the check of 5,000 restored units' files after the
//      load, at once and by the sweep between events.
//   4. 5,000 units loaded from their files without a cache, the catalogue
//      filled with zeros against sound: every unit then comes back from its
//      files after one listing of the folder, which must cost at most half
//      as much again.
// Each figure is the best of several loads; the files are in the OS page
// cache for both sides, so the ratio measures the work, not the disk.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Units with 700 records each (two index nodes) and the catalogue file.
void makeDatabase(IndexSupport& catalogue, const QString& folder, int units)
{
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.ResetCatalogue();
    catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kCatalogueFileName);
    constexpr int kRecords = 700;
    QByteArray data(kRecords * 16, '\0');
    for (int r = 0; r < kRecords; ++r) {
        qToBigEndian(3.0e9 + r * 60.0, data.data() + r * 16);
        qToBigEndian(double(r % 2), data.data() + r * 16 + 8);
    }
    QByteArray index(16, '\0');
    qToLittleEndian(3.0e9, index.data());
    qToLittleEndian(3.0e9 + 500 * 60.0, index.data() + 8);
    benchunits::writeCatalogueUnits(
        catalogue, folder, units, [&](int) -> const QByteArray& { return data; }, index);
    // Settings files come from a first load.
    catalogue.LoadDatabase();
}

double bestOf(int runs, const std::function<void()>& prepare, const std::function<void()>& body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        body();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// A new start: no catalogue in memory yet (dropping the previous one is not
// part of a start-up), no cached blocks.
void fresh(IndexSupport& catalogue)
{
    catalogue.gUnitIndexByID.reset();
    catalogue.gUnitIndexByName.reset();
    catalogue.cache().ClearDiskCache(nullptr);
}

// Milliseconds of one load of the current folder, with or without a cache.
double loadTime(IndexSupport& catalogue, bool withCache)
{
    return bestOf(
        5,
        [&] {
            if (withCache)
                catalogue.CommitAllData();
            else
                QFile::remove(
                    catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kStartupCacheFileName).NativePath());
            fresh(catalogue);
        },
        [&] { catalogue.LoadDatabase(); });
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    IndexSupport catalogue;
    QTemporaryDir small, large;
    if (!small.isValid() || !large.isValid())
        return 2;

    makeDatabase(catalogue, small.path(), 500);
    const double small_cached = loadTime(catalogue, true);
    const double small_files = loadTime(catalogue, false);

    makeDatabase(catalogue, large.path(), 5000);
    const double large_cached = loadTime(catalogue, true);
    const double large_files = loadTime(catalogue, false);
    const QString cataloguePath =
        catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kCatalogueFileName).NativePath();
    QFile soundFile(cataloguePath);
    if (!soundFile.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray sound = soundFile.readAll();
    soundFile.close();
    const auto writeCatalogue = [&](const QByteArray& bytes) {
        QFile f(cataloguePath);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const double large_lost = bestOf(
        5,
        [&] {
            QFile::remove(
                catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kStartupCacheFileName).NativePath());
            writeCatalogue(QByteArray(sound.size(), '\0'));
            fresh(catalogue);
        },
        [&] { catalogue.LoadDatabase(); });
    const qint64 recovered = catalogue.GetDatabaseCount();
    if (!writeCatalogue(sound))
        return 2;
    fresh(catalogue);
    catalogue.LoadDatabase();
    catalogue.CommitAllData();
    fresh(catalogue);
    catalogue.LoadDatabase();
    std::printf("cached load of 5,000 units: %s\n", qPrintable(Globals::gLog.startupLogInfo.last()));
    // The check of the restored units' files after the load: all at once,
    // and as the program runs it, in slices between events.
    const double check_all = bestOf(
        3,
        [&] {
            catalogue.CommitAllData();
            fresh(catalogue);
            catalogue.LoadDatabase();
        },
        [&] { catalogue.CheckRestoredUnits(); });
    catalogue.CommitAllData();
    fresh(catalogue);
    catalogue.LoadDatabase();
    QElapsedTimer swept;
    swept.start();
    while (catalogue.UncheckedUnitCount() > 0 && swept.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double sweep_ms = double(swept.nsecsElapsed()) / 1e6;

    std::printf("load of 500 units:   %8.2f ms from the cache, %8.2f ms from the files\n", small_cached, small_files);
    std::printf("load of 5,000 units: %8.2f ms from the cache, %8.2f ms from the files\n", large_cached, large_files);
    std::printf("check of 5,000 restored units: %8.2f ms at once, %8.2f ms until the sweep is done\n", check_all,
                sweep_ms);
    std::printf("load of 5,000 units without a cache: %8.2f ms with the catalogue, %8.2f ms with it lost (%lld "
                "units back from their files)\n",
                large_files, large_lost, static_cast<long long>(recovered));
    bool ok = true;
    ok &= benchrun::report("5,000 units: files / cache (higher is better)", large_files / large_cached,
                           large_files / large_cached >= 10, ">= 10");
    ok &= benchrun::report("cached load: 5,000 units / 500 units", large_cached / small_cached,
                           large_cached / small_cached <= 12, "<= 12");
    benchrun::report("load from files: 5,000 units / 500 units (information)", large_files / small_files, true, "-");
    ok &= benchrun::report("5,000 units without a cache: catalogue lost / sound", large_lost / large_files,
                           recovered == 5000 && large_lost / large_files <= 1.5, "<= 1.5");
    return ok ? 0 : 1;
}
