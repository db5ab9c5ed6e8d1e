// A warm start of a home of many units: the sweep for temporary files left
// by interrupted saves, the catalogue and the start-up cache loaded, and
// every restored unit's files checked against the cache, as the program
// does them before and after its first event. Against the floor of reading
// the catalogue file and each unit's index file and last record. Run at
// 10,000 and 30,000 units (two files each), median of five starts each, the
// files in the OS page cache for both sides.
// Target, measured in this run: at most 2 times the floor.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/diskCache.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStarts = 5;
constexpr double kTarget = 2.0;
constexpr qsizetype kRecords = 20;

void makeDatabase(IndexSupport& catalogue, const QString& folder, int units)
{
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.ResetCatalogue();
    catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kCatalogueFileName);
    QByteArray data(kRecords * 16, '\0');
    for (qsizetype r = 0; r < kRecords; ++r) {
        qToBigEndian(3.0e9 + double(r) * 60.0, data.data() + r * 16);
        qToBigEndian(double(r % 2), data.data() + r * 16 + 8);
    }
    QByteArray index(8, '\0');
    qToLittleEndian(3.0e9, index.data());
    benchunits::writeCatalogueUnits(
        catalogue, folder, units, [&](int) -> const QByteArray& { return data; }, index);
    catalogue.LoadDatabase();
    catalogue.CheckRestoredUnits();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The floor: the catalogue file read whole, then each unit's index file
// read whole and its data file's last record read, by their names.
double floorStart(const QString& folder, int units)
{
    QElapsedTimer t;
    t.start();
    long sink = 0;
    {
        QFile catalogueFile(folder + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName);
        catalogueFile.open(QIODevice::ReadOnly);
        sink += catalogueFile.readAll().size();
    }
    const QByteArray base = QFile::encodeName(folder) + "/unit ";
    char path[4096];
    char buffer[8192];
    for (int i = 1; i <= units; ++i) {
        std::snprintf(path, sizeof path, "%s%d.Vemoi", base.constData(), 1000000 + i);
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        sink += ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        std::snprintf(path, sizeof path, "%s%d.Vemod", base.constData(), 1000000 + i);
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        ::fstat(fd, &st);
        sink += ::pread(fd, buffer, 16, st.st_size - 16);
        ::close(fd);
    }
    if (sink == 42)
        std::puts("");
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds of the three parts: the sweep, the load, the checks.
struct Parts {
    double sweep, load, checks;
    double total() const { return sweep + load + checks; }
};

Parts programStart(IndexSupport& catalogue)
{
    QElapsedTimer t;
    t.start();
    catalogue.RemoveLeftoverTempFiles();
    const double swept = double(t.nsecsElapsed()) / 1e6;
    catalogue.LoadDatabase();
    const double loaded = double(t.nsecsElapsed()) / 1e6;
    catalogue.CheckRestoredUnits();
    const double checked = double(t.nsecsElapsed()) / 1e6;
    return {swept, loaded - swept, checked - loaded};
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    bool ok = true;
    for (const int units : {10000, 30000}) {
        QTemporaryDir dir;
        IndexSupport catalogue;
        makeDatabase(catalogue, dir.path(), units);
        std::vector<double> floors, starts;
        std::vector<Parts> parts;
        for (int i = 0; i < kStarts; ++i) {
            catalogue.CommitAllData();
            // A new start: no catalogue in memory, no cached blocks.
            catalogue.gUnitIndexByID.reset();
            catalogue.gUnitIndexByName.reset();
            catalogue.cache().ClearDiskCache(nullptr);
            floors.push_back(floorStart(dir.path(), units));
            parts.push_back(programStart(catalogue));
            starts.push_back(parts.back().total());
        }
        const double f = median(floors), s = median(starts);
        const auto middle = std::find_if(parts.begin(), parts.end(), [&](const Parts& p) { return p.total() == s; });
        std::printf("warm start of %d units: %.1f ms (temporary files %.1f, load %.1f, checks %.1f), floor %.1f ms\n",
                    units, s, middle->sweep, middle->load, middle->checks, f);
        char what[96];
        std::snprintf(what, sizeof what, "warm start of %d units / floor", units);
        ok &= benchrun::report(what, s / f, s / f <= kTarget, "<= 2");
    }
    return ok ? 0 : 1;
}
