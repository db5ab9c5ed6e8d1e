// Reliability run: a child process appends to one unit without pause and is
// killed (SIGKILL) at a random moment, 200 times. After each kill the unit
// is opened as the program opens it at start-up and must hold every record
// whose append had returned, in order, no misaligned record, and an index
// that agrees with the data. Prints the figures and PASS/FAIL.

#include "platform/FolderItem.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"
#include "tests/support/KilledAppender.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace killedappender;

constexpr int kKills = 200;
constexpr double kId = 9;

// A file that cannot be opened reads as empty, so once an append has been reported, a missing data
// file fails the round's record count check instead of stopping the run.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    const FolderItem folder(dir.path());
    const QString dataPath = dir.path() + QLatin1Char('/') + cDatabase::DataFileName(kId);
    const QString indexPath = dir.path() + QLatin1Char('/') + cDatabase::IndexFileName(kId);
    // Shared and anonymous, so the mapping stays common to parent and child across fork: a count
    // the child stored just before SIGKILL can still be read here. Volatile makes the wait loop
    // below reread it each time.
    auto* progress = static_cast<volatile qint64*>(
        mmap(nullptr, sizeof(qint64), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *progress = 0;
    // The fixed seed repeats the same delays on every run; where a kill lands in an append still
    // depends on scheduling.
    QRandomGenerator rng(2024);

    int failures = 0;
    int tornTails = 0;
    int landedInFlight = 0;
    int indexRepairs = 0;
    qint64 known = 0;
    for (int round = 0; round < kKills; ++round) {
        const pid_t child = fork();
        if (child == 0)
            appendUntilKilled(folder, kId, [progress](qint64 completed) { *progress = completed; });
        // Let it start appending, then kill it at a random moment.
        while (*progress <= known)
            usleep(200);
        // Between 100 and 5,099 us, counted from when at least one append of this round has been
        // reported.
        usleep(100 + rng.bounded(5000));
        kill(child, SIGKILL);
        // Once the child is reaped, neither the counter nor the files change any more.
        waitpid(child, nullptr, 0);
        const qint64 completed = *progress;

        // Length and index are taken before openUnit, since opening may cut a torn tail or rewrite
        // the index and so hide what the kill left.
        const qint64 rawLength = QFile(dataPath).size();
        tornTails += rawLength % UnitFileFormat::kRecordSize != 0 ? 1 : 0;
        const QByteArray rawIndex = readAll(indexPath);

        const std::unique_ptr<cDatabase> unit = openUnit(folder, kId);
        const QByteArray data = readAll(dataPath);
        const QByteArray index = readAll(indexPath);
        indexRepairs += index != rawIndex ? 1 : 0;
        const qint64 records = data.size() / UnitFileFormat::kRecordSize;
        // One extra record is allowed because the kill can fall between the write and its report:
        // with 1,200 completed, 1,200 or 1,201 records pass, 1,199 means a loss.
        bool ok = data.size() % UnitFileFormat::kRecordSize == 0 && records >= completed && records <= completed + 1 &&
                  unit->RecordCount == records;
        landedInFlight += records == completed + 1 ? 1 : 0;
        for (qint64 i = 0; ok && i < records; ++i)
            ok = qFromBigEndian<double>(data.constData() + i * 16) == kBase + double(i) &&
                 qFromBigEndian<double>(data.constData() + i * 16 + 8) == valueOf(i);
        const qint64 nodes = UnitFileFormat::NodesForRecords(records);
        // Sizes are settled first, so the loop cannot read past either array. Node k carries the
        // date of record k * 500, node 2 that of record 1,000; the index is little-endian, the
        // data big-endian.
        ok = ok && index.size() == nodes * 8 && unit->IndexDate.size() == nodes;
        for (qint64 k = 0; ok && k < nodes; ++k)
            ok = qFromLittleEndian<double>(index.constData() + k * 8) == kBase + double(k * 500) &&
                 unit->IndexDate.at(k) == kBase + double(k * 500);
        if (!ok) {
            ++failures;
            std::printf("round %d: FAILED (completed %lld, records %lld, data %lld bytes, index %lld bytes)\n", round,
                        (long long)completed, (long long)records, (long long)data.size(), (long long)index.size());
        }
        // Continues from the records found, not those reported, so a landed in-flight append is
        // not awaited again.
        known = records;
        *progress = known;
    }
    std::printf("kills: %d, records at the end: %lld\n", kKills, (long long)known);
    std::printf("torn last records cut back: %d, in-flight appends that landed: %d, index files repaired: %d\n",
                tornTails, landedInFlight, indexRepairs);
    std::printf("rounds with a lost, misaligned or disordered record or a disagreeing index: %d: %s\n", failures,
                failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
