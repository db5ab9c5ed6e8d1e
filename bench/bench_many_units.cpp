// Appends of a home of many units, in the host's pattern: every unit takes a
// value, then every unit the next one. Against the floor of the system calls
// each such value needs (benchunits::floorAppend: one look at the data
// file's length and links, then the 16-byte write at its end), made on as
// many files held open, in the same folder and the same order. Run at 1,000
// and 3,000 units, under the usual soft descriptor limit of 1,024 raised to
// the hard limit as the program raises it at start. Targets, each measured
// in this run: at most kTarget times the floor, and no open, close or stat
// of a file per value once every unit has taken one (beyond the floor's
// look, which the store makes with statx straight to the kernel, uncounted).
//
// Then a home that outgrows the open set: under a hard limit of 4,096 the
// set holds 1,408 units, and 3,000 units taking values in turn must cost at
// most 2 times a value of 1,400 units (all of them held) under the same
// limit. A set that closes its least recently used unit first would close,
// at every value, the unit asked for next.
//
// The floor's write to file i follows the store's append to unit i, each
// timed on its own, so that both write each file at the same pace. Timed in
// two loops of their own, the faster loop comes back to a file within the
// file system's 4 ms timestamp tick and skips the update of its times,
// which the slower does not: the ratio then measures the tick, not the
// store (printed for information). A host's values for one unit are
// seconds apart, so every real write pays the update.
//
// The opens, closes and stats are counted by standing in for the C
// library's calls in this program (below), so every caller is counted: the
// store's streams, its read descriptors and Qt.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/ProgramState.h"
#include "platform/DateValue.h"
#include "platform/DescriptorLimit.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitCatalogueFormat.h"
#include "store/cDatabase.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long> gOpens{0};
std::atomic<long> gCloses{0};
std::atomic<long> gStats{0};

int countedOpenAt(int dir, const char* path, int flags, mode_t mode)
{
    gOpens.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_openat, dir, path, flags, mode));
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

// The calls counted. Each goes straight to the kernel, as the C library's
// own would.
extern "C" {
int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return countedOpenAt(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return countedOpenAt(AT_FDCWD, path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return countedOpenAt(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return countedOpenAt(dir, path, flags, mode);
}
int close(int fd)
{
    gCloses.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_close, fd));
}
int fstat(int fd, struct stat* st)
{
    gStats.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_newfstatat, fd, "", st, AT_EMPTY_PATH));
}
int fstat64(int fd, struct stat64* st)
{
    gStats.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_newfstatat, fd, "", st, AT_EMPTY_PATH));
}
int stat(const char* path, struct stat* st)
{
    gStats.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_newfstatat, AT_FDCWD, path, st, 0));
}
int stat64(const char* path, struct stat64* st)
{
    gStats.fetch_add(1, std::memory_order_relaxed);
    return int(::syscall(SYS_newfstatat, AT_FDCWD, path, st, 0));
}
}

namespace {

constexpr int kValues = 100;  // each unit takes this many, one round of all units per value
constexpr int kRuns = 3;      // rounds of each side; the best counts
// The floor holds the two calls the store's append of a kept-open unit
// makes and cannot do without (a write alone left the look, 1 to 1.5 us
// here, to count as the store's overhead). Above it is the store's own work
// per value: the record into the cached end block, the index node checked,
// the unit's listeners and the set of open files told, on one unit of
// thousands whose objects are out of the processor's caches. Here 1.16 to
// 1.23 times the floor at 1,000 and 3,000 units, on two cores too. At most
// 1.35 leaves room for noise and fails a third call per value (a look alone
// adds a quarter of the floor) or the store's own work doubled. A store
// that looks at its files less often than every value reads below 1.
constexpr double kTarget = 1.35;
// A home past the set's bound against one within it, under the same limit.
constexpr rlim_t kLoweredHardLimit = 4096;
constexpr int kWithinBound = 1400;
constexpr int kPastBound = 3000;
constexpr double kPastBoundTarget = 2.0;
constexpr int kTurns = 3;

struct Counts {
    long opens = 0, closes = 0, stats = 0;
    static Counts now() { return {gOpens.load(), gCloses.load(), gStats.load()}; }
    Counts operator-(const Counts& o) const { return {opens - o.opens, closes - o.closes, stats - o.stats}; }
};

// Catalogue units 1000001.. with empty files, loaded from them.
void makeUnits(IndexSupport& catalogue, const QString& folder, int units)
{
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.ResetCatalogue();
    catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(UnitCatalogueFormat::kCatalogueFileName);
    const QByteArray empty;
    benchunits::writeCatalogueUnits(
        catalogue, folder, units, [&](int) -> const QByteArray& { return empty; }, empty);
    catalogue.LoadDatabase();
}

struct Result {
    double storeUs = 1e300;  // per value, best run
    double floorUs = 1e300;
    double apartStoreUs = 1e300;  // in loops of their own
    double apartFloorUs = 1e300;
    Counts perRun;  // of the store's last run
    int kept = 0;
};

using Clock = std::chrono::steady_clock;

// How a run keeps its pace.
struct Pace {
    // Files of the floor, each taking the writes of every floorFiles-th
    // unit; 0: one a unit.
    int floorFiles = 0;
    // Where not zero, a round of values lasts at least this long (the wait
    // is not timed), so that every unit's next value comes after the
    // timestamp tick whatever the size of the home; the runs in loops of
    // their own are left out.
    Clock::duration leastRound{};
};

Result measure(int units, const Pace& pace = {})
{
    QTemporaryDir dir;
    IndexSupport catalogue;
    makeUnits(catalogue, dir.path(), units);
    std::vector<cDatabase*> list;
    for (const auto& [id, unit] : catalogue.gUnitIndexByID->entries())
        list.push_back(unit.get());

    // The floor: the calls of the store's append, the same bytes written
    // where the store writes them, to descriptors opened once.
    std::vector<int> fds;
    const int files = pace.floorFiles > 0 ? std::min(pace.floorFiles, units) : units;
    fds.reserve(size_t(files));
    for (int i = 0; i < files; ++i)
        fds.push_back(
            ::open(qPrintable(dir.path() + QStringLiteral("/floor %1").arg(i)), O_RDWR | O_CREAT | O_CLOEXEC, 0644));

    double date = DateValue::Now().TotalSeconds() - 10.0 * kRuns * kValues;
    qint64 floorAt = 0;
    const auto floorWrite = [&](int fd, int v) {
        char record[16];
        qToBigEndian(date + v, record);
        qToBigEndian(double(v % 2), record + 8);
        // Where files are shared (Pace::floorFiles), another unit's record
        // may already be at floorAt.
        const benchunits::FloorLook look = benchunits::floorAppend(fd, floorAt, record);
        if (look.length < floorAt || !look.linked)
            std::abort();
    };
    const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    // Each append followed by the floor's write to the same place, each
    // timed: microseconds a value of each.
    const auto pairedRun = [&](double& floorUs) {
        Clock::duration store{}, floor{};
        for (int v = 0; v < kValues; ++v) {
            const Clock::time_point roundEnd = Clock::now() + pace.leastRound;
            for (int i = 0; i < units; ++i) {
                const Clock::time_point a = Clock::now();
                list[size_t(i)]->AppendDatapoint(date + v, double(v % 2), false);
                const Clock::time_point b = Clock::now();
                floorWrite(fds[size_t(i % files)], v);
                floor += Clock::now() - b;
                store += b - a;
            }
            floorAt += 16;
            while (Clock::now() < roundEnd) {}
        }
        floorUs = us(floor) / (double(kValues) * units);
        return us(store) / (double(kValues) * units);
    };
    const auto apartRuns = [&](double& floorUs) {
        Clock::time_point t = Clock::now();
        for (int v = 0; v < kValues; ++v) {
            for (int i = 0; i < units; ++i)
                floorWrite(fds[size_t(i % files)], v);
            floorAt += 16;
        }
        floorUs = us(Clock::now() - t) / (double(kValues) * units);
        date += kValues;
        t = Clock::now();
        for (int v = 0; v < kValues; ++v)
            for (cDatabase* unit : list)
                unit->AppendDatapoint(date + v, double(v % 2), false);
        return us(Clock::now() - t) / (double(kValues) * units);
    };
    // Every unit takes its first value, which opens its files.
    for (cDatabase* unit : list)
        unit->AppendDatapoint(date - 1, 0, false);
    Result r;
    for (int run = 0; run < kRuns; ++run) {
        const Counts before = Counts::now();
        double floorUs = 0;
        r.storeUs = std::min(r.storeUs, pairedRun(floorUs));
        r.perRun = Counts::now() - before;
        r.floorUs = std::min(r.floorUs, floorUs);
        date += kValues;
        if (pace.leastRound != Clock::duration::zero())
            continue;
        r.apartStoreUs = std::min(r.apartStoreUs, apartRuns(floorUs));
        r.apartFloorUs = std::min(r.apartFloorUs, floorUs);
        date += kValues;
    }
    r.kept = 0;
    for (cDatabase* unit : list)
        r.kept += unit->DataStream && unit->IndexStream ? 1 : 0;
    for (int fd : fds)
        ::close(fd);
    return r;
}

void printResult(int units, const Result& r)
{
    const double values = double(kValues) * units;
    std::printf("%d units x %d values interleaved: store %.3f us a value, floor %.3f us; %d of %d units "
                "kept open\n",
                units, kValues, r.storeUs, r.floorUs, r.kept, units);
    std::printf("  per value: %.3f opens, %.3f closes, %.3f stats\n", double(r.perRun.opens) / values,
                double(r.perRun.closes) / values, double(r.perRun.stats) / values);
}

// Lowers the hard limit, which this process cannot raise again: run last.
bool pastTheBound()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < kLoweredHardLimit) {
        std::printf("hard descriptor limit below %lu: the home past the bound is not measured\n",
                    static_cast<unsigned long>(kLoweredHardLimit));
        return true;
    }
    const rlimit lowered{kLoweredHardLimit, kLoweredHardLimit};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        std::printf("the hard descriptor limit cannot be lowered to %lu\n",
                    static_cast<unsigned long>(kLoweredHardLimit));
        return false;
    }
    // The set asks the lowered limit afresh.
    const OpenUnitFiles::ScopedBound followTheLimit(0);
    std::printf("hard descriptor limit lowered to %lu: the set holds %d units\n",
                static_cast<unsigned long>(kLoweredHardLimit), OpenUnitFiles::unitBound());
    // There the floor's writes go to a few files: one a unit would take the
    // descriptors the store is measured on. Rounds last two timestamp ticks
    // at least: the smaller home would otherwise come back to its files
    // within a tick and skip the update of their times, which the larger
    // does not.
    const Pace kPace{16, std::chrono::milliseconds(8)};
    // The two homes in turn, the best of each: a machine busy with other
    // work for a while slows both alike.
    Result within, past;
    for (int turn = 0; turn < kTurns; ++turn) {
        const Result w = measure(kWithinBound, kPace);
        if (w.storeUs < within.storeUs)
            within = w;
        const Result p = measure(kPastBound, kPace);
        if (p.storeUs < past.storeUs)
            past = p;
    }
    printResult(kWithinBound, within);
    printResult(kPastBound, past);
    char what[96];
    std::snprintf(what, sizeof what, "%d units / %d units, a value each, limit %lu", kPastBound, kWithinBound,
                  static_cast<unsigned long>(kLoweredHardLimit));
    const double ratio = past.storeUs / within.storeUs;
    return benchrun::report(what, ratio, ratio <= kPastBoundTarget, "<= 2");
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    // The usual session's soft limit, raised as the program raises it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    const qint64 raised = DescriptorLimit::RaiseToHardLimit();
    cApplication app(argc, argv);
    std::printf("descriptor limit: 1,024 raised to %lld\n", static_cast<long long>(raised));
    bool ok = true;
    for (const int units : {1000, 3000}) {
        const Result r = measure(units);
        const double values = double(kValues) * units;
        printResult(units, r);
        std::printf("  in loops of their own: store %.3f us, floor %.3f us, ratio %.2f (information)\n", r.apartStoreUs,
                    r.apartFloorUs, r.apartStoreUs / r.apartFloorUs);
        char what[96];
        std::snprintf(what, sizeof what, "%d units: store / floor (statx + pwrite, files held open)", units);
        ok &= benchrun::report(what, r.storeUs / r.floorUs, r.storeUs / r.floorUs <= kTarget, "<= 1.35");
        std::snprintf(what, sizeof what, "%d units: opens + closes + stats per value", units);
        const double calls = double(r.perRun.opens + r.perRun.closes + r.perRun.stats) / values;
        ok &= benchrun::report(what, calls, calls == 0, "0");
    }
    ok &= pastTheBound();
    return ok ? 0 : 1;
}
