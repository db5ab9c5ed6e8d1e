// Cost of one AppendDatapoint against the plainest way to add a record to a
// file: open it, write 16 bytes at its end, close it. Both run in this one
// process on the same folder, interleaved, and the best round of each is
// compared. Target: at most 1.5 times the plain append.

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

    double plainDate = 3.0e9;
    double storeDate = 3.0e9;
    unit.AppendDatapoint(storeDate, 0, false);
    auto reader = unit.getCacheForReading(storeDate);

    double bestPlain = 1e18;
    double bestStore = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        bestPlain = std::min(bestPlain, plainRound(plain, plainDate));
        bestStore = std::min(bestStore, storeRound(unit, storeDate));
    }
    const double ratio = bestStore / bestPlain;
    std::printf("plain open + 16-byte append + close: %.2f us\n", bestPlain);
    std::printf("AppendDatapoint:                     %.2f us\n", bestStore);
    std::printf("ratio %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
    return ratio <= kTarget ? 0 : 1;
}
