// The datapoint list over a year of minute records (525,600), measured in
// one run:
//   1. The list window's first screen (window made, query set up, first
//      block listed, window shown and painted) against reading the same
//      records from the store as a query does (a reader from the first
//      record to the last): at most 2 times. The list reads in blocks and
//      its rows are model items drawn only where visible, so its first
//      screen does not grow with the range.
//   2. For information: every record loaded into the list (all blocks at
//      once, no timer) and the last screen painted, against the same read.
// Each figure is the best of several turns; painting is offscreen.

#include "BenchRun.h"
#include "bench/BenchUnits.h"
#include "core/LogPrompts.h"
#include "platform/FileLayer.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/cCacheStream.h"
#include "tests/support/TestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/unitwindow/QueryListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kRecords = 525'600;
constexpr double kStart = 3.8e9;
constexpr double kId = 777;

double readAll(cDatabase& unit, double& checksum)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<cCacheStream> reader = unit.getCacheForReading(kStart);
    while (reader && !reader->Eof()) {
        checksum += reader->ReadDouble();
        checksum += reader->ReadDouble();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    benchrun::EmptyDatabase database;
    IndexSupport& catalogue = database.catalogue;
    if (!database.valid())
        return 2;
    benchunits::cache().diskCacheEnabled = true;
    std::shared_ptr<cDatabase> unit(benchunits::makeUnit(kId, benchunits::makeRecords(kRecords, kStart, 60)).release());
    catalogue.gUnitIndexByID->insert(kId, unit);
    const DateValue first(kStart);
    const DateValue last(kStart + double(kRecords - 1) * 60);

    SystemFileLayer files;
    LogPrompts prompts;
    double checksum = 0;
    double read = 1e300;
    double firstScreen = 1e300;
    for (int turn = 0; turn < 7; ++turn) {
        read = std::min(read, readAll(*unit, checksum));
        QElapsedTimer t;
        t.start();
        auto* window = new QueryListWindow(catalogue, files, prompts);
        window->RunQuery(kId, first, last);
        window->show();
        window->grab();
        firstScreen = std::min(firstScreen, double(t.nsecsElapsed()) / 1e6);
        window->close();
        QApplication::processEvents();
    }

    QElapsedTimer t;
    t.start();
    auto* window = new QueryListWindow(catalogue, files, prompts);
    window->RunQuery(kId, first, last);
    window->loadBlockTimer().stop();
    while (window->loading())
        window->loadBlock();
    window->show();
    window->list().scrollToBottom();
    window->grab();
    const double everything = double(t.nsecsElapsed()) / 1e6;
    const int rows = window->list().rowCount();
    window->close();
    QApplication::processEvents();

    std::printf("store read of %lld records:            %9.2f ms (checksum %.0f)\n", (long long)kRecords, read,
                checksum);
    std::printf("datapoint list, first screen drawn:     %9.2f ms\n", firstScreen);
    std::printf("datapoint list, all %d rows loaded:  %9.2f ms (ratio %.1f, information)\n", rows, everything,
                everything / read);
    bool ok = rows == kRecords;
    ok &= benchrun::report("datapoint list first screen / store read of the records", firstScreen / read,
                           firstScreen / read <= 2, "<= 2");
    return ok ? 0 : 1;
}
