// Cost of one AppendDatapoint of a unit whose files are kept open, against
// its floor: the two system calls such an append needs, made on a file held
// open in the same folder (benchunits::floorAppend: a look at the data
// file's length and links, then a 16-byte write at its end). Both run in
// this one process, interleaved, and the best round of each is compared.
// Also told, without a target: the plainest way to add a record to a file,
// opening it, writing 16 bytes at its end and closing it, which a unit's
// kept-open files spare.
#include "BenchRun.h"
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
#include <unistd.h>

namespace {

constexpr int kPerRound = 5000;
constexpr int kRounds = 7;
// The floor holds the calls the design needs per append: the one look at
// the data file and the write. Above it is the store's own work per value:
// the record put into the cached end block, the index node checked, the
// unit's listeners and the set of open files told. Here that is 0.25 to
// 0.55 us over a floor of 2.1 to 2.9 us (1.10 to 1.19 times it, on two
// cores too). At most 1.3 leaves room for a noisy machine and fails a
// store that makes a third call per value (a look alone adds 0.4 of the
// floor) or doubles its own work. A store that looks at the file less
// often than every value reads below 1.
constexpr double kTarget = 1.3;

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

double floorRound(int fd, double& date, qint64& end)
{
    char record[16];
    const double started = Clocks::Microseconds();
    for (int i = 0; i < kPerRound; ++i) {
        date += 1;
        qToBigEndian(date, record);
        qToBigEndian(1.0, record + 8);
        // Checked as the store checks the file before its write.
        const benchunits::FloorLook look = benchunits::floorAppend(fd, end, record);
        if (look.length != end || !look.linked)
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
    const double ratio = bestStore / bestFloor;
    std::printf("floor, statx + 16-byte pwrite:       %.2f us\n", bestFloor);
    std::printf("AppendDatapoint:                     %.2f us (%.2f us above the floor)\n", bestStore,
                bestStore - bestFloor);
    std::printf("plain open + 16-byte append + close: %.2f us (information: %.2f times the append)\n", bestPlain,
                bestPlain / bestStore);
    benchrun::report("AppendDatapoint / floor (statx + pwrite, file held open)", ratio, ratio <= kTarget, "<= 1.3");
    return ratio <= kTarget ? 0 : 1;
}
