// Storage maintenance on a unit of 525,600 records (a year of minutes),
// each against a baseline measured in the same run, best of several rounds:
//   validation (the verify thread's, 40,000-byte blocks)
//                         <= 3 x reading the file's bytes, which the page
//                            cache holds, with plain reads of that size
//   reaping half of it    <= 2 x copying the file with a plain read/write loop
//   rebuilding its data   <= 2 x that loop
//   copying it elsewhere  <= 1.5 x that loop
// Every rewrite and copy brings its new file to disk before it takes the
// old one's place (a kill or a power cut must find the old records or the
// new ones), so the loop does too: it ends with one fsync of its copy. The
// run is repeated with the fsyncs left out, so that the work itself is
// compared as well; both must pass.

#include "BenchUnits.h"

#include "platform/Clocks.h"
#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/CopyStatus.h"
#include "tests/support/FakeFileLayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kRecords = 525'600;
constexpr int kRounds = 7;
constexpr double kId = 3;
const double kStart = DateValue(2024, 1, 1).TotalSeconds();

struct QuietStatus : CopyStatus {
    bool cancelled() const override { return false; }
    void incrementDisplay(const QString&) override {}
};

double best(const std::function<void()>& prepare, const std::function<void()>& work)
{
    double fastest = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        prepare();
        const double t0 = Clocks::Microseconds();
        work();
        fastest = std::min(fastest, Clocks::Microseconds() - t0);
    }
    return fastest;
}

// Both kept out of line so the compiler treats the loops alike.
[[gnu::noinline]] qint64 readLoop(const QString& from)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    static char buffer[40000];
    qint64 total = 0;
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        total += n;
    ::close(in);
    return total;
}

[[gnu::noinline]] void copyLoop(FileLayer& files, const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static char buffer[16384];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        if (::write(out, buffer, size_t(n)) != n)
            break;
    files.Sync(out, to);
    ::close(in);
    ::close(out);
}

bool report(const char* what, double measured, double baseline, double target)
{
    const double ratio = measured / baseline;
    std::printf("%-22s %10.0f us  baseline %10.0f us  ratio %.2f (target <= %.1f): %s\n", what, measured, baseline,
                ratio, target, ratio <= target ? "PASS" : "FAIL");
    return ratio <= target;
}

bool run(bool sync)
{
    // The unit's rewrites and copies, and the loop, sync through it.
    testsupport::FakeFileLayer files;
    if (!sync)
        files.sync = [](const QString&) { return 0; };
    benchunits::BenchFolder folder;
    QTemporaryDir elsewhere;
    const QByteArray bytes = benchunits::makeRecords(kRecords, kStart, 60);
    std::unique_ptr<cDatabase> unit = benchunits::makeUnit(kId, bytes);
    unit->fileLayer = &files;
    const QString dataPath = unit->MyDataFolderitem->NativePath();
    const QString copyPath = elsewhere.path() + QStringLiteral("/plain copy");
    auto restore = [&] {
        QFile f(dataPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        unit->CloseFiles();
    };
    BackgroundProgress progress;
    DateValue half(kStart + double(kRecords / 2) * 60);

    volatile double sink = 0;
    const double memory = best([] {}, [&] { sink = sink + double(readLoop(dataPath)); });
    const double validate = best([] {}, [&] { sink = sink + unit->ValidateThreaded(progress); });
    const double loop = best([] {}, [&] { copyLoop(files, dataPath, copyPath); });
    const double reap = best(restore, [&] {
        DateValue cutoff = half;
        unit->ReapDataThreaded(&cutoff, progress);
    });
    const double rebuild = best(restore, [&] { unit->RebuildAllDataThreaded(progress); });
    restore();
    QuietStatus status;
    const double copy = best([] {}, [&] { unit->copyDataToNewFolder(FolderItem(elsewhere.path()), status); });

    std::printf("unit of %lld records, %lld bytes, %s\n", (long long)kRecords, (long long)bytes.size(),
                sync ? "new files brought to disk" : "fsync left out");
    bool ok = report("validation", validate, memory, 3.0);
    ok = report("reap half", reap, loop, 2.0) && ok;
    ok = report("data rebuild", rebuild, loop, 2.0) && ok;
    ok = report("copy to a folder", copy, loop, 1.5) && ok;
    return ok;
}

}  // namespace

int main()
{
    const bool synced = run(true);
    const bool unsynced = run(false);
    const bool ok = synced && unsynced;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
