// What a live series keeps against what its hours bound. A series of a
// last-hour graph and one of a day graph are fed values as a redraw thread
// merges them, dated over two of their windows up to now (so half of them
// have left the window by the end), at two rates. The points the window
// holds at the end are counted, and the bytes the heap gives the series'
// arrays, its queue and everything else the feeding left allocated are
// measured around the run (glibc's mallinfo2: blocks in use, mapped ones included). The figure is the ratio of
// those bytes to 16 bytes (a date and a value) per point within the window;
// the arrays may keep twice their points (their dead front is given back
// once it outweighs the live part), so the target is a ratio of at most 4.

#include "BenchRun.h"
#include "graphs/series/NewDatapointsWaiting.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/DateValue.h"
#include "platform/cApplication.h"

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

struct Kept {
    size_t points = 0;
    double bytes = 0;
};

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A loaded live series of `reportType` fed values every `step` seconds,
// dated from 2 x `window` seconds ago up to now, merged after every
// `batch` values.
Kept feed(const QString& reportType, double window, double step, int batch)
{
    const size_t before = heapInUse();
    auto series = std::make_shared<cSavedQuery>();
    series->myReportType = reportType;
    series->DataValidForAdjustment = true;
    const double now = DateValue::Now().TotalSeconds();
    const double first = now - 2 * window;
    series->DateCache.push_back(first - step);
    series->ValueCache.push_back(0);
    int queued = 0;
    for (double d = first; d <= now; d += step) {
        series->hasNewLiveDatapoint(d, double(queued % 97));
        if (++queued % batch == 0) {
            Globals::NewDatapointsWaiting.takeFirst();
            series->AddWaitingDatapointsThreaded();
        }
    }
    Globals::NewDatapointsWaiting.takeFirst();
    series->AddWaitingDatapointsThreaded();
    Kept kept;
    for (size_t i = 0; i < series->DateCache.size(); ++i)
        kept.points += series->DateCache[i] >= now - window ? 1 : 0;
    kept.bytes = double(heapInUse() - before);
    return kept;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    struct Case {
        const char* name;
        QString reportType;
        double window;
        double step;
    };
    const Case cases[] = {
        {"last hour, a value a second", QStringLiteral("LastHour"), 3600, 1},
        {"last hour, ten values a second", QStringLiteral("LastHour"), 3600, 0.1},
        {"day, a value every 10 s", QStringLiteral("24"), 86400, 10},
        {"day, a value a second", QStringLiteral("24"), 86400, 1},
    };
    bool pass = true;
    for (const Case& c : cases) {
        const Kept kept = feed(c.reportType, c.window, c.step, 20);
        const double bound = 16.0 * double(kept.points);
        const double ratio = bound > 0 ? kept.bytes / bound : 1e9;
        const bool ok = ratio <= 4.0;
        pass = pass && ok;
        std::printf("%-36s %8zu points in the window, %9.0f bytes kept\n", c.name, kept.points, kept.bytes);
        std::printf("%-58s %7.2f  target %-6s %s\n",
                    qPrintable(QStringLiteral("%1: kept / 16 B per point").arg(QLatin1String(c.name))), ratio, "<= 4",
                    ok ? "PASS" : "FAIL");
    }
    return pass ? 0 : 1;
}
