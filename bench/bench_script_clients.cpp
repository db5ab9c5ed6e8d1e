// A script that behaves, answered while 2,000 script clients that do not
// come and go: half send a request whose 1 MB answer they never read, half
// connect and send nothing. The same script is first timed alone; the
// target is an answer within one second at worst during the flood, and the
// ratio of the flood's median answer to the quiet median is reported.
//
// Then the same against the program's own handler: 16 and then 200 clients
// at once each ask "Rcnt" for the most records a reply may hold (about
// 10.7 MB) of a unit that has them, and never read; the script asks "MRnt"
// of that unit. Target: an answer within one second at worst.

#include "BenchRun.h"
#include "BenchUnits.h"
#include "core/App.h"
#include "platform/Baton.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/AppleScriptSupport.h"
#include "store/IndexSupport.h"
#include "tests/support/ScriptClientFlood.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 2000;

struct Times {
    std::vector<double> ms;
    int failed = 0;
};

// The well-behaved script asks again and again until `until` is set.
void script(const QString& path, const std::atomic<bool>& until, int atLeast, Times& times,
            const AppleEvent& ask = AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")))
{
    while (!until.load() || int(times.ms.size()) + times.failed < atLeast) {
        QElapsedTimer t;
        t.start();
        const auto r = AppleEventClient::Send(path, ask, 10000);
        if (r.delivered && r.answer.status == AEWireFormat::Status::Handled)
            times.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        else {
            ++times.failed;
            if (times.failed <= 5)
                std::fprintf(stderr, "failed after %.1f ms: %s%s\n", double(t.nsecsElapsed()) / 1e6,
                             qPrintable(r.error), qPrintable(r.answer.message));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void serveUntil(const std::atomic<bool>& done)
{
    while (!done.load()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Baton::Acquire();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `stalled` clients at once ask for the longest record reply and never
// read it, while the script asks for the unit's last date; true when every
// answer came within a second.
bool recordReplies(int stalled)
{
    IndexSupport catalogue;
    benchunits::BenchFolder folder;
    catalogue.ResetCatalogue();
    const double id = 4242;
    std::shared_ptr<cDatabase> unit(
        benchunits::makeUnit(id, benchunits::makeRecords(AppleScriptSupport::kMaxReplyRecords, 3.0e9, 60)));
    catalogue.gUnitIndexByID->insert(id, unit);
    catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(unit->name), unit);
    const std::unique_ptr<AppScripts> scripts = AppleScriptSupport::Install(catalogue);
    App::Parts parts;
    parts.scripts = scripts.get();
    App app(parts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events"));
    std::unique_ptr<AppleEventServer> server = AppleScriptSupport::StartScriptAccess(app, path);
    if (!server)
        return false;

    AppleEvent ask(QStringLiteral("Vemo"), QStringLiteral("MRnt"));
    ask.SetStringParam(QStringLiteral("----"), unit->name);
    Times quiet;
    {
        std::atomic<bool> done{false}, stop{true};
        std::thread t([&] {
            script(path, stop, 20, quiet, ask);
            done = true;
        });
        serveUntil(done);
        t.join();
    }

    AppleEvent big(QStringLiteral("Vemo"), QStringLiteral("Rcnt"));
    big.SetStringParam(QStringLiteral("kFor"), unit->name);
    big.SetIntegerParam(QStringLiteral("----"), AppleScriptSupport::kMaxReplyRecords);
    const QByteArray request = AEWireFormat::Frame(AEWireFormat::EncodeRequest(big));
    Times flooded;
    std::atomic<int> sent{0};
    {
        std::atomic<bool> floodDone{false}, scriptDone{false}, stop{false};
        std::thread flood([&] {
            std::vector<int> fds;
            for (int i = 0; i < stalled && !stop.load(); ++i) {
                const int fd = ScriptClientFlood::Connect(path);
                if (fd < 0)
                    continue;
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size())
                    ++sent;
                fds.push_back(fd);
            }
            // They stay, never reading, while the script asks.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            for (int fd : fds)
                ::close(fd);
            floodDone = true;
        });
        std::thread t([&] {
            script(path, floodDone, 20, flooded, ask);
            scriptDone = true;
        });
        serveUntil(scriptDone);
        flood.join();
        t.join();
    }
    server.reset();
    catalogue.ResetCatalogue();

    const double worst = flooded.ms.empty() ? 1e9 : *std::max_element(flooded.ms.begin(), flooded.ms.end());
    std::printf("records: quiet median %.2f ms; %d clients asking %lld records each (%d sent): %zu answers, "
                "%d failed, median %.2f ms\n",
                median(quiet.ms), stalled, (long long)AppleScriptSupport::kMaxReplyRecords, sent.load(),
                flooded.ms.size(), flooded.failed, median(flooded.ms));
    std::printf("%-58s ratio %7.2f\n",
                qPrintable(QStringLiteral("record replies x%1: median answer, stalled / quiet").arg(stalled)),
                median(flooded.ms) / std::max(1e-3, median(quiet.ms)));
    const bool pass = flooded.failed == 0 && worst <= 1000;
    std::printf("%-58s %7.2f ms  target %-6s %s\n",
                qPrintable(QStringLiteral("record replies x%1: worst answer").arg(stalled)), worst, "<= 1000",
                pass ? "PASS" : "FAIL");
    return pass;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString path = dir.filePath(QStringLiteral("events"));
    int dropped = 0;
    AppleEventServer server(ScriptClientFlood::Handler());
    server.SetLog([&](const QString&) { ++dropped; });
    if (!server.Listen(path).isEmpty())
        return 2;

    Times quiet;
    {
        std::atomic<bool> done{false}, stop{true};
        std::thread t([&] {
            script(path, stop, 50, quiet);
            done = true;
        });
        serveUntil(done);
        t.join();
    }

    Times flooded;
    ScriptClientFlood::Counts counts;
    QElapsedTimer floodClock;
    floodClock.start();
    {
        const QByteArray stalled = ScriptClientFlood::StalledRequest();
        std::atomic<bool> floodDone{false}, scriptDone{false}, stop{false};
        std::thread flood([&] {
            ScriptClientFlood::Run(path, kClients, 200, stalled, stop, counts);
            floodDone = true;
        });
        std::thread t([&] {
            script(path, floodDone, 20, flooded);
            scriptDone = true;
        });
        serveUntil(scriptDone);
        flood.join();
        t.join();
    }
    const double floodMs = double(floodClock.elapsed());

    const double worst = flooded.ms.empty() ? 1e9 : *std::max_element(flooded.ms.begin(), flooded.ms.end());
    std::printf("quiet: %zu answers, median %.2f ms\n", quiet.ms.size(), median(quiet.ms));
    std::printf("flood of %d clients (%d stalled, %d idle, %d refused) over %.0f ms, %d dropped by the server\n",
                kClients, counts.stalled.load(), counts.idle.load(), counts.refused.load(), floodMs, dropped);
    std::printf("during the flood: %zu answers, %d failed, median %.2f ms, worst %.2f ms\n", flooded.ms.size(),
                flooded.failed, median(flooded.ms), worst);
    const double ratio = median(flooded.ms) / std::max(1e-3, median(quiet.ms));
    std::printf("%-58s ratio %7.2f\n", "median answer, flood / quiet", ratio);
    const bool pass = flooded.failed == 0 && worst <= 1000;
    std::printf("%-58s %7.2f ms  target %-6s %s\n", "worst answer during the flood", worst, "<= 1000",
                pass ? "PASS" : "FAIL");
    server.Close();
    const bool records16 = recordReplies(16);
    const bool records200 = recordReplies(200);
    return pass && records16 && records200 ? 0 : 1;
}
