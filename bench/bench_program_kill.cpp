// The whole program killed at random moments while a fake host streams unit
// updates to it (tests/support/ProgramKillRun.h), at least 100 times: after
// each restart every acknowledged update must be stored, and nothing
// foreign, torn or out of order, no temporary file left, the catalogue
// decoding. Reports the updates sent, acknowledged and stored, and every
// fault found. Arguments: [kills] [seed].

#include "BenchRun.h"
#include "platform/cApplication.h"
#include "tests/support/ProgramKillRun.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    const int kills = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const quint32 seed =
        argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : quint32(QDateTime::currentSecsSinceEpoch());
    cApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    QElapsedTimer clock;
    clock.start();
    programkill::Run run(QStringLiteral(VEMO_PROGRAM), home.path(), true);
    const programkill::Report report = run.Go(kills, seed);
    std::printf("seed %u: %d kills in %.1f s\n", seed, report.kills, double(clock.elapsed()) / 1000.0);
    std::printf("updates sent %lld, acknowledged %lld, records stored at the last check %lld\n",
                static_cast<long long>(report.sent), static_cast<long long>(report.acknowledged),
                static_cast<long long>(report.stored));
    for (const QString& fault : report.faults)
        std::printf("FAULT %s\n", qPrintable(fault));
    const bool pass = report.faults.isEmpty() && report.kills == kills;
    std::printf("%-58s %d  target %-6s %s\n", "kills with every check holding", pass ? report.kills : 0,
                qPrintable(QStringLiteral(">= %1").arg(kills)), pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
