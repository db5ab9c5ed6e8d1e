// Cost of one AppendDatapoint against the plainest way to add a record to a
// file: open it, write 16 bytes at its end, close it. Both run in this one
// process on the same folder, interleaved, and the best round of each is
// compared. Target: at most 1.5 times the plain append.
// Also told, without a target: the append against its floor, the two system
// calls every append of a kept-open unit makes (a look at the data file's
// length and links, then a 16-byte write at its end), on a file held open.
// What lies above that floor is the store's own work per value.

#include "BenchUnits.h"
#include "core/ProgramState.h"
#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kPerRound = 5000;
constexpr int kRounds = 7;
constexpr double kTarget = 1.5;

double plainRound(const FolderItem& file, double& date)
{
    char record[16];
    const double started = Clocks::Microseconds();
    for (int i = 0; i < kPerRound; ++i) {
        date += 1;
        qToBigEndian(date, record);
        qToBigEndian(1.0, record + 8);
        std::unique_ptr<BinaryStream> s = BinaryStream::Open(file, true);
        s->SetPosition(s->Length());
        s->WriteBytes(QByteArray::fromRawData(record, 16));
        s->Close();
    }
    return (Clocks::Microseconds() - started) / kPerRound;
}

// The same statx as the store's look at an open data file.
double floorRound(int fd, double& date, qint64& end)
{
    char record[16];
    struct statx st;
    const double started = Clocks::Microseconds();
    for (int i = 0; i < kPerRound; ++i) {
        date += 1;
        qToBigEndian(date, record);
        qToBigEndian(1.0, record + 8);
        if (::syscall(SYS_statx, fd, nullptr, AT_EMPTY_PATH, STATX_SIZE | STATX_NLINK, &st) != 0)
            ::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_NLINK, &st);
        if (qint64(st.stx_size) != end || st.stx_nlink == 0)
            std::abort();
        if (::pwrite(fd, record, 16, off_t(end)) != 16)
            std::abort();
        end += 16;
    }
    return (Clocks::Microseconds() - started) / kPerRound;
}

double storeRound(cDatabase& unit, double& date)
{
    const double started = Clocks::Microseconds();
    for (int i = 0; i < kPerRound; ++i) {
        date += 1;
        unit.AppendDatapoint(date, double(i % 2), false);
    }
    return (Clocks::Microseconds() - started) / kPerRound;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchunits::BenchFolder folder;
    // A reader keeps the end block cached, as a shown graph does.
    auto made = benchunits::makeUnit(1, QByteArray());
    cDatabase& unit = *made;
    const FolderItem plain(folder.dir.path() + QStringLiteral("/plain.Vemod"));
    BinaryStream::Create(plain)->Close();
    const QByteArray floorPath = QFile::encodeName(folder.dir.path() + QStringLiteral("/floor.Vemod"));
    const int floorFd = ::open(floorPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (floorFd < 0) {
        std::perror("floor file");
        return 2;
    }

    double plainDate = 3.0e9;
    double storeDate = 3.0e9;
    double floorDate = 3.0e9;
    qint64 floorEnd = 0;
    unit.AppendDatapoint(storeDate, 0, false);
    auto reader = unit.getCacheForReading(storeDate);

    double bestPlain = 1e18;
    double bestStore = 1e18;
    double bestFloor = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        bestPlain = std::min(bestPlain, plainRound(plain, plainDate));
        bestFloor = std::min(bestFloor, floorRound(floorFd, floorDate, floorEnd));
        bestStore = std::min(bestStore, storeRound(unit, storeDate));
    }
    ::close(floorFd);
    const double ratio = bestStore / bestPlain;
    std::printf("plain open + 16-byte append + close: %.2f us\n", bestPlain);
    std::printf("floor, statx + 16-byte pwrite:       %.2f us\n", bestFloor);
    std::printf("AppendDatapoint:                     %.2f us\n", bestStore);
    std::printf("above the floor: %.2f us (%.2f times the floor)\n", bestStore - bestFloor, bestStore / bestFloor);
    std::printf("ratio %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
    return ratio <= kTarget ? 0 : 1;
}
