// How late a main-thread timer like the host link's keep-alive fires while
// eight scripts at once ask for a graph's picture at the largest size a
// script may ask ("GGDa", 8,192 by 8,192 pixels), against the same timer
// with no script asking. The pictures are scaled and encoded off the main
// thread; the target is a worst lateness at most ten times the quiet one,
// the quiet one counted as at least 10 ms (a near-zero baseline would make
// the ratio mean nothing): a keep-alive at most 0.1 s late, where one such
// picture made on the main thread held it for most of a second.

#include "BenchGraphModel.h"
#include "BenchRun.h"
#include "core/App.h"
#include "graphs/GraphingModuleAE.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/AppleScriptSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kScripts = 8;
constexpr int kKeepAliveMs = 50;

// The calling thread's time on a processor and waiting for one so far, in
// ns: tells a tick made late by work on the main thread from one made late
// by waiting for a processor.
struct SchedTimes {
    qint64 ran = 0;
    qint64 waited = 0;
};
SchedTimes schedTimes()
{
    SchedTimes t;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long ran = 0, waited = 0;
        if (std::fscanf(f, "%lld %lld", &ran, &waited) == 2)
            t = SchedTimes{ran, waited};
        std::fclose(f);
    }
    return t;
}

// Runs the loop with a repeating timer until `done`, and gives the worst
// lateness of its ticks in milliseconds.
double worstLateness(const std::function<bool()>& done, int atLeastMs)
{
    SchedTimes lastSched = schedTimes();
    SchedTimes worstSched;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer keepAlive;
    keepAlive.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keepAlive, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const SchedTimes sched = schedTimes();
        const double late = double(now - last) / 1e6 - kKeepAliveMs;
        if (late > worst) {
            worst = late;
            worstSched = SchedTimes{sched.ran - lastSched.ran, sched.waited - lastSched.waited};
        }
        last = now;
        lastSched = sched;
    });
    keepAlive.start(kKeepAliveMs);
    while (!done() || clock.elapsed() < atLeastMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Baton::Acquire();
    std::printf("  worst tick %.2f ms late: the main thread ran %.2f ms and waited %.2f ms for a processor\n", worst,
                worstSched.ran / 1e6, worstSched.waited / 1e6);
    // A loop held up at the end counts too.
    return std::max(worst, double(clock.nsecsElapsed() - last) / 1e6 - kKeepAliveMs);
}

}  // namespace

int main(int argc, char** argv)
{
    // As the program's start-up sets it.
    Allocator::KeepFreedMemoryForReuse();
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    Baton::Acquire();
    benchrun::EmptyDatabase db;
    if (!db.valid())
        return 2;
    auto model = benchgraphs::setUp(db.dir.path());

    // A chart-like square picture: the largest bound scales it to 8,192
    // by 8,192.
    auto doc = std::make_shared<CXML>();
    doc->Name = GraphSettingsKeys::kGraphNode;
    doc->SetStringValue(GraphSettingsKeys::kName, QStringLiteral("Kitchen"));
    doc->SetDoubleValue(GraphSettingsKeys::kUniqueID, 1);
    model->gGraphXML->InsertContainer(doc);
    auto graph = std::make_shared<cGraph>(*model);
    graph->LoadFromXML(doc);
    QImage picture(1200, 1200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::darkBlue, 2));
        for (int x = 0; x < 1200; x += 6)
            p.drawLine(x, 600 + int(300 * std::sin(x / 80.0)), x + 6, 600 + int(300 * std::sin((x + 6) / 80.0)));
        p.setPen(Qt::gray);
        for (int y = 100; y < 1200; y += 100)
            p.drawLine(0, y, 1200, y);
    }
    graph->LastImage = picture;

    GraphingModule::GraphRegistryLink graphs(*model);
    AppleEventServer server([&](AppleEvent& event) {
        return AppleScriptSupport::HandleDatabaseSuiteEvent(db.catalogue, event.EventClass(), event.EventID(), event);
    });
    db.catalogue.setGraphRegistry(&graphs);
    QTemporaryDir sockets;
    if (!server.Listen(sockets.filePath(QStringLiteral("events"))).isEmpty())
        return 2;

    const double quiet = worstLateness([] { return true; }, 3000);

    std::atomic<int> done{0};
    std::atomic<int> pictures{0};
    std::atomic<qint64> bytes{0};
    std::vector<std::thread> scripts;
    QElapsedTimer busy;
    busy.start();
    for (int i = 0; i < kScripts; ++i)
        scripts.emplace_back([&] {
            AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("GGDa"));
            event.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
            event.SetIntegerParam(QStringLiteral("MWdt"), AppleScriptSupport::kMaxPictureSide);
            event.SetIntegerParam(QStringLiteral("MHgt"), AppleScriptSupport::kMaxPictureSide);
            const auto r = AppleEventClient::Send(server.SocketPath(), event, 300000);
            if (r.delivered && r.answer.status == AEWireFormat::Status::Handled) {
                if (const AEDesc* png = r.answer.reply.find(keyDirectObject)) {
                    ++pictures;
                    bytes += png->data.size();
                }
            } else {
                std::fprintf(stderr, "a picture failed: %s%s\n", qPrintable(r.error), qPrintable(r.answer.message));
            }
            ++done;
        });
    const double loaded = worstLateness([&] { return done.load() == kScripts; }, 0);
    const double busyMs = double(busy.elapsed());
    for (std::thread& t : scripts)
        t.join();
    db.catalogue.setGraphRegistry(nullptr);

    std::printf("%d pictures of 8192 x 8192 (%d made, %.1f MB of PNG each) in %.0f ms\n", kScripts, pictures.load(),
                pictures.load() ? double(bytes.load()) / pictures.load() / 1e6 : 0.0, busyMs);
    std::printf("keep-alive every %d ms, worst lateness: quiet %.2f ms, with the pictures %.2f ms\n", kKeepAliveMs,
                quiet, loaded);
    const double ratio = loaded / std::max(10.0, quiet);
    const bool pass = benchrun::report("keep-alive lateness, 8 largest pictures / none", ratio,
                                       ratio <= 10 && pictures.load() == kScripts, "<= 10");
    graph.reset();
    benchgraphs::tearDown(model);
    return pass ? 0 : 1;
}
