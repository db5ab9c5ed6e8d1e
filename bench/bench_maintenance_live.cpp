// The program stays live while "Rebuild All Data" works through a large
// catalogue: the job runs on its worker thread, and the main thread, in the
// program's own event loop, must go on delivering what it is sent.
// Measured in one run, with the new files brought to disk and again with
// the fsyncs left out, on units of 300 records (one unit in 500 holds
// 20,000 records, each date twice, as a damaged file does, and logs a
// line for each of the 10,000 it drops):
//   1. the longest time the job's progress window shows no change, against
//      250 ms (the window's tick is 100 ms): at most 1;
//   2. the longest wait of a call posted to the main thread (a log line, a
//      click, a menu's opening) from its post to its run, against 500 ms:
//      at most 1;
//   3. Cancel clicked part-way: the units the job finished after the click,
//      at most 1 (the unit under way when it came);
//   4. for information, how far the log lines that announce each rebuilt
//      unit lag behind the units, in units, and the run's length.
// The click is made by a thread of its own, as the display's input comes,
// and travels as a posted mouse press and release to the Cancel button.
// VEMO_BENCH_UNITS sets the catalogue's size (default 5,000).

#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/FolderItem.h"
#include "platform/MainThread.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/diskCache.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"
#include "tests/support/FakeFileLayer.h"
#include "ui/maintenance/BackgroundProgressWindow.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// `units` units of `records` records each, in ascending order, one in 500
// of repeated dates instead, with their index files and the catalogue,
// loaded as a start-up loads them.
void makeDatabase(IndexSupport& catalogue, const QString& folder, int units, int records)
{
    testsupport::useEmptyDatabaseIn(catalogue, folder);
    QByteArray data(records * 16, '\0');
    for (int r = 0; r < records; ++r) {
        qToBigEndian(3.6e9 + r * 60.0, data.data() + r * 16);
        qToBigEndian(double(r % 2), data.data() + r * 16 + 8);
    }
    constexpr int kRepeated = 20000;
    QByteArray repeated(kRepeated * 16, '\0');
    for (int r = 0; r < kRepeated; ++r) {
        qToBigEndian(3.6e9 + (r / 2) * 60.0, repeated.data() + r * 16);
        qToBigEndian(double(r % 2), repeated.data() + r * 16 + 8);
    }
    QByteArray index(8, '\0');
    qToLittleEndian(3.6e9, index.data());
    benchunits::writeCatalogueUnits(
        catalogue, folder, units, [&](int i) -> const QByteArray& { return i % 500 == 7 ? repeated : data; }, index);
    catalogue.LoadDatabase();
}

struct Figures {
    double runMs = 0;
    double longestGapMs = 0;
    double worstPostMs = 0;
    qint64 worstLogLag = 0;
    qint64 units = 0;
    // The cancelled run: units finished when the click was made.
    qint64 atClick = -1;
};

// One "Rebuild All Data" run in the program's own event loop; with
// cancelAfterMs >= 0, Cancel is clicked that long after the start.
Figures run(MaintenanceThreads& threads, int cancelAfterMs)
{
    Figures f;
    std::atomic<qint64> completeLines{0};
    Globals::setRemoteLogHandler([&](const QString& line, const QString&) {
        if (line.endsWith(QStringLiteral("\" complete.")))
            ++completeLines;
    });
    std::atomic<bool> ended{false};
    Clock::time_point endedAt;
    const QWidgetList before = QApplication::topLevelWidgets();
    const Clock::time_point start = Clock::now();
    threads.StartVerifyAndRebuild(false, [&](bool) {
        endedAt = Clock::now();
        ended = true;
    });
    const std::shared_ptr<BackgroundProgress> job = threads.gVerifyAndRebuildThread->progress();
    BackgroundProgressWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<BackgroundProgressWindow*>(w); p && !before.contains(w))
            window = p;
    if (!window)
        return f;
    QPushButton* cancel = window->CancelButton();

    // Every tick that changes what the window shows.
    std::vector<Clock::time_point> changes{start};
    QString shownText = window->StatusText()->text();
    int shownValue = window->progress()->value();
    const QMetaObject::Connection ticks =
        QObject::connect(&window->updateTimer(), &QTimer::timeout, window, [&, window] {
            const QString text = window->StatusText()->text();
            const int value = window->progress()->value();
            if (!ended && (text != shownText || value != shownValue))
                changes.push_back(Clock::now());
            shownText = text;
            shownValue = value;
            f.worstLogLag = std::max(f.worstLogLag, job->progressValue - completeLines.load());
        });

    // Posts a call every 20 ms and clicks Cancel when it is time.
    std::atomic<bool> stop{false};
    std::thread prober([&] {
        bool clicked = false;
        while (!stop) {
            const Clock::time_point posted = Clock::now();
            CallOnMainThread(
                [&f, posted] { f.worstPostMs = std::max(f.worstPostMs, msBetween(posted, Clock::now())); });
            if (!clicked && cancelAfterMs >= 0 && msBetween(start, Clock::now()) >= cancelAfterMs) {
                clicked = true;
                // Between two of the job's yields, so that the count is
                // the one the click comes after.
                Baton::Acquire();
                f.atClick = job->progressValue;
                const QPointF at(10, 10);
                QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, at, at,
                                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, at, at,
                                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                Baton::Release();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ended && !threads.AnyRunning())
            QCoreApplication::exit(0);
    });
    watch.start(10);
    static_cast<cApplication*>(QCoreApplication::instance())->exec();
    stop = true;
    prober.join();
    watch.stop();
    QCoreApplication::sendPostedEvents();  // the last posted calls
    QObject::disconnect(ticks);

    f.runMs = msBetween(start, endedAt);
    changes.push_back(endedAt);
    for (size_t i = 1; i < changes.size(); ++i)
        if (changes[i] <= endedAt)
            f.longestGapMs = std::max(f.longestGapMs, msBetween(changes[i - 1], changes[i]));
    f.units = job->progressValue;
    Globals::setRemoteLogHandler({});
    return f;
}

// One catalogue, rebuilt whole and then cancelled part-way; false when a
// figure misses its target.
bool measure(int units, bool sync)
{
    constexpr int kClickMs = 300;
    constexpr int kRecords = 300;
    testsupport::FakeFileLayer files;
    if (!sync)
        files.sync = [](const QString&) { return 0; };
    diskCache cache;
    IndexSupport catalogue(cache, files);
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    makeDatabase(catalogue, dir.path(), units, kRecords);
    BackgroundProgressWindows windows;
    MaintenanceThreads threads(catalogue, 20, &windows);

    const Figures whole = run(threads, -1);
    const Figures cancelled = run(threads, kClickMs);

    std::printf("%d units of %d records, %s: rebuilt in %.0f ms (%lld units)\n", units, kRecords,
                sync ? "new files brought to disk" : "fsync left out", whole.runMs, (long long)whole.units);
    std::printf("longest time the window did not change: %.0f ms\n", whole.longestGapMs);
    std::printf("longest wait of a posted call: %.0f ms (cancelled run: %.0f ms)\n", whole.worstPostMs,
                cancelled.worstPostMs);
    std::printf("log lines behind the units, at worst: %lld units\n", (long long)whole.worstLogLag);
    std::printf("Cancel clicked %d ms in, at unit %lld; the job ended at unit %lld, %.0f ms in\n", kClickMs,
                (long long)cancelled.atClick, (long long)cancelled.units, cancelled.runMs);
    bool ok = true;
    ok &= benchrun::report("longest time the window did not change / 250 ms", whole.longestGapMs / 250,
                           whole.longestGapMs <= 250, "<= 1");
    const double worstPost = std::max(whole.worstPostMs, cancelled.worstPostMs);
    ok &= benchrun::report("longest wait of a posted call / 500 ms", worstPost / 500, worstPost <= 500, "<= 1");
    const qint64 afterClick = cancelled.units - cancelled.atClick;
    ok &= benchrun::report("units finished after Cancel was clicked", double(afterClick),
                           cancelled.atClick >= 0 && afterClick <= 1, "<= 1");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    const int units =
        qEnvironmentVariableIsSet("VEMO_BENCH_UNITS") ? qEnvironmentVariableIntValue("VEMO_BENCH_UNITS") : 5000;
    const bool synced = measure(units, true);
    const bool unsynced = measure(units, false);
    const bool ok = synced && unsynced;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
