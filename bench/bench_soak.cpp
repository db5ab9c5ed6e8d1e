// The whole program under a long, steady load, as a house runs it for
// weeks: 500 units reporting 1,000 updates a second in all, six graphs
// subscribed by the host's client (three of the day, three of the last
// hour, every one of them showing six units, one with its window open),
// and two script clients each asking every second for a unit's last hour
// ("Qury"), its most recent records ("Rcnt") and its duty cycle ("Dtcy").
// The program's resident memory is sampled every 5 seconds and each
// minute's lowest kept; after the first quarter of the run, what it keeps
// gaining is a leak unless the graphs' loaded points account for it, and
// those are bounded by the graphs' hours.
//
// Arguments: [minutes, default 10]. Environment:
//   VEMO_SOAK_PROGRAM  the program to run, another build's for a comparison
//                      (default: this build's)
//   VEMO_SOAK_WRAP     a command to run the program under (such as
//                      "heaptrack -o /tmp/soak"), split at spaces
//   VEMO_SOAK_GRAPHS   0: no graphs (the load without them)
//   VEMO_SOAK_QUERIES  0: no script clients
//   VEMO_SOAK_UPDATES  0: no unit updates after the first list
//   VEMO_SOAK_LIMIT    MB an hour allowed beyond what the graphs' points
//                      may gain (default 2)
//
// The figure is the growth in MB per hour from the end of the first quarter
// to the end, the slope of a straight line fitted to the minutes' samples,
// beside what the graphs' points may gain. Freed memory goes back to the
// system in steps, so the resident memory goes up and down by a few
// megabytes from minute to minute; the difference of two samples alone
// would judge where those steps fell, the fit judges the trend.

#include "BenchRun.h"
#include "core/CXML.h"
#include "graphs/GraphSettingsKeys.h"
#include "platform/DateValue.h"
#include "platform/cApplication.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventManager.h"
#include "platform/appleevents/AppleEventServer.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kUnits = 500;
constexpr double kFirstUnitID = 1001;
constexpr int kGraphs = 6;
constexpr int kSeriesPerGraph = 6;
constexpr double kFirstGraphID = 701;
// 1,000 updates a second: 50 units every 50 ms.
constexpr int kUnitsPerPacket = 50;
constexpr int kPacketMs = 50;

QString unitName(int i)
{
    return QStringLiteral("Soak unit %1").arg(i + 1);
}

bool envOff(const char* name)
{
    return qEnvironmentVariable(name) == QLatin1String("0");
}

void addGraphs(CXML& preferences)
{
    auto saved = std::make_shared<CXML>();
    saved->Name = GraphSettingsKeys::kSavedGraphs;
    for (int g = 0; g < kGraphs; ++g) {
        auto graph = std::make_shared<CXML>();
        graph->Name = GraphSettingsKeys::kGraphNode;
        graph->SetStringValue(GraphSettingsKeys::kName, QStringLiteral("Soak graph %1").arg(g + 1));
        graph->SetDoubleValue(GraphSettingsKeys::kUniqueID, kFirstGraphID + g);
        graph->SetStringValue(GraphSettingsKeys::kGraphType, QStringLiteral("graph"));
        graph->SetStringValue(GraphSettingsKeys::kReportType,
                              g < kGraphs / 2 ? GraphSettingsKeys::kDefaultReportType : GraphSettingsKeys::kLastHour);
        if (g == 0)
            graph->SetBooleanValue(GraphSettingsKeys::kVisible, true);
        for (int k = 0; k < kSeriesPerGraph; ++k) {
            const int unit = g * kSeriesPerGraph + k;
            auto series = std::make_shared<CXML>();
            series->Name = GraphSettingsKeys::kSeriesNode;
            series->SetDoubleValue(QStringLiteral("UniqueID"), kFirstUnitID + unit);
            series->SetStringValue(QStringLiteral("Name"), unitName(unit));
            series->SetColorValue(QStringLiteral("color"), CXML::Color(0x2060C0 + 0x200000 * k));
            graph->InsertContainer(series);
        }
        saved->InsertContainer(graph);
    }
    preferences.InsertContainer(saved);
}

QString activityNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("M/d/yyyy H:mm:ss"));
}

AEDesc dateDesc(double seconds)
{
    char bytes[8];
    qToLittleEndian(qint64(std::trunc(seconds)), bytes);
    AEDesc d;
    AECreateDesc(typeLongDateTime, bytes, 8, &d);
    return d;
}

// The program's process: the child itself, or the first process named
// "Vemo" below it when it runs under a wrapper.
qint64 programPid(qint64 child)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(child));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Vemo")
        return child;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile c(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!c.open(QIODevice::ReadOnly) || c.readAll().trimmed() != "Vemo")
            continue;
        // Climb the parents to the child.
        for (qint64 at = pid; at > 1;) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(at));
            if (!stat.open(QIODevice::ReadOnly))
                break;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2)
                break;
            at = fields[1].toLongLong();
            if (at == child)
                return pid;
        }
    }
    return 0;
}

double rssMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// One script client: every second a unit's last hour, its last 100
// records and its duty cycle over the hour, the unit moving on each time.
void scriptClient(const QString& socket, int first, const std::atomic<bool>& stop, std::atomic<int>& answers,
                  std::atomic<int>& failures)
{
    int unit = first;
    while (!stop.load()) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        const QString name = unitName(unit);
        unit = (unit + 7) % kUnits;
        const double now = DateValue::Now().TotalSeconds();
        AppleEvent query(QStringLiteral("Vemo"), QStringLiteral("Qury"));
        query.SetStringParam(QStringLiteral("----"), name);
        query.SetDescParam(QStringLiteral("Strt"), dateDesc(now - 3600));
        query.SetDescParam(QStringLiteral("EndD"), dateDesc(now));
        AppleEvent recent(QStringLiteral("Vemo"), QStringLiteral("Rcnt"));
        recent.SetStringParam(QStringLiteral("kFor"), name);
        recent.SetIntegerParam(QStringLiteral("----"), 100);
        AppleEvent duty(QStringLiteral("Vemo"), QStringLiteral("Dtcy"));
        duty.SetStringParam(QStringLiteral("----"), name);
        duty.SetIntegerParam(QStringLiteral("kFor"), 60);
        for (const AppleEvent* event : {&query, &recent, &duty}) {
            const AppleEventClient::Result r = AppleEventClient::Send(socket, *event, 20000);
            if (r.delivered && r.answer.status == AEWireFormat::Status::Handled)
                ++answers;
            else
                ++failures;
        }
        std::this_thread::sleep_until(next);
    }
}

// Under a wrapper the signal goes to the program itself, which the
// wrapper waits for.
void stopProgram(QProcess& child, qint64 program = 0)
{
    const qint64 pid = child.processId();
    if (pid > 0 && child.state() == QProcess::Running) {
        ::kill(pid_t(program > 0 ? program : pid), SIGTERM);
        if (!testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000) &&
            child.processId() > 0)
            ::kill(pid_t(child.processId()), SIGKILL);
    }
    child.waitForFinished(10000);
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool graphs = !envOff("VEMO_SOAK_GRAPHS");
    const bool queries = !envOff("VEMO_SOAK_QUERIES");
    const bool updates = !envOff("VEMO_SOAK_UPDATES");
    const double limit = qEnvironmentVariableIsSet("VEMO_SOAK_LIMIT") ? qEnvironmentVariable("VEMO_SOAK_LIMIT").toDouble()
                                                                       : 2.0;
    QStringList wrap = qEnvironmentVariable("VEMO_SOAK_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    cApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    FakeHost host;
    for (int i = 0; i < kUnits; ++i)
        host.units.append({kFirstUnitID + i, unitName(i), double(i % 17), activityNow()});

    // The first life makes the units, so that the graphs' series find them
    // when the second loads the graphs.
    QProcess child;
    if (programkill::StartProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port(), true).isEmpty())
        return 2;
    if (!testsupport::waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; },
                                60000))
        return 2;
    testsupport::spinEventLoop(3000);
    stopProgram(child);
    std::printf("units made: first life ended with %d\n", child.exitCode());

    host.received.clear();
    if (programkill::PrepareHome(home.path(), host.Port(), 2, graphs ? addGraphs : std::function<void(CXML&)>{})
            .isEmpty())
        return 2;
    QString program = qEnvironmentVariableIsSet("VEMO_SOAK_PROGRAM") ? qEnvironmentVariable("VEMO_SOAK_PROGRAM")
                                                                      : QStringLiteral(VEMO_PROGRAM);
    if (!wrap.isEmpty()) {
        wrap << program;
        program = wrap.takeFirst();
    }
    if (!programkill::LaunchProgram(child, program, home.path(), true, {}, wrap))
        return 2;
    if (!testsupport::waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; },
                                120000))
        return 2;
    for (int g = 0; g < kGraphs && graphs; ++g) {
        cTargetCommand packet;
        packet.TargetClassType = QStringLiteral("Grph");
        packet.Command = QStringLiteral("GGph");
        packet.TargetClassID = kFirstGraphID + g;
        packet.SenderClassType = QStringLiteral("Clnt");
        packet.SenderClassID = 77;
        host.Send(packet);
    }

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/run")));
    const QString socket = AppleEventServer::DefaultSocketPath();
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0}, failures{0};
    std::vector<std::thread> clients;
    if (queries)
        for (int c = 0; c < 2; ++c)
            clients.emplace_back(scriptClient, socket, c * 250, std::cref(stop), std::ref(answers),
                                 std::ref(failures));

    const qint64 pid = programPid(child.processId());
    // Each minute's lowest resident memory, glanced at every 5 seconds: what
    // the program keeps between its drawings, not where one drawing was
    // when the minute came round.
    std::vector<double> rss;
    double lowestThisMinute = HUGE_VAL;
    qint64 glanceDue = 0;
    qint64 sent = 0;
    int next = 0;
    double value = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 packetDue = 0;
    qint64 sampleDue = 0;
    // A host query is answered after every update sent before it: the time
    // to its answer is how far the program lags behind the load.
    bool probing = false;
    quint32 probeID = 0;
    qint64 probeSent = 0;
    double lagMs = 0;
    double worstLagMs = 0;
    while (clock.elapsed() < qint64(minutes) * 60000 + 1000 && child.state() == QProcess::Running) {
        if (clock.elapsed() >= glanceDue) {
            const double now = rssMB(pid);
            lowestThisMinute = std::min(lowestThisMinute, now);
            if (clock.elapsed() >= sampleDue) {
                rss.push_back(lowestThisMinute);
                std::printf("minute %3zu: RSS %7.1f MB (lowest in the minute %7.1f MB), %lld updates sent, %d answers, "
                            "%d failed, lag %.0f ms\n",
                            rss.size() - 1, now, rss.back(), (long long)sent, answers.load(), failures.load(),
                            probing ? double(clock.elapsed() - probeSent) : lagMs);
                std::fflush(stdout);
                lowestThisMinute = HUGE_VAL;
                sampleDue += 60000;
            }
            glanceDue += 5000;
        }
        if (updates && clock.elapsed() >= packetDue) {
            QList<FakeHost::Unit> part;
            value += 1;
            const QString activity = activityNow();
            for (int k = 0; k < kUnitsPerPacket; ++k) {
                FakeHost::Unit u = host.units[next];
                u.value = std::fmod(value + next, 100.0);
                u.lastActivity = activity;
                part.append(u);
                next = (next + 1) % kUnits;
            }
            host.SendUnitList(part);
            sent += kUnitsPerPacket;
            packetDue += kPacketMs;
        }
        if (!probing) {
            auto request = std::make_shared<CXML>();
            request->SetStringValue(QStringLiteral("type"), QStringLiteral("info"));
            probeID = host.SendQuery(kFirstUnitID, request);
            probeSent = clock.elapsed();
            probing = true;
        } else {
            for (const auto& p : host.received)
                if (cTargetCommand::SameCode(p->Command, QStringLiteral("QSRq")) && quint32(p->PacketID) == probeID) {
                    lagMs = double(clock.elapsed() - probeSent);
                    worstLagMs = std::max(worstLagMs, lagMs);
                    probing = false;
                    break;
                }
        }
        // The pictures and log lines are not kept: only the program's
        // memory is measured.
        host.received.clear();
        testsupport::spinEventLoop(5);
    }
    stop = true;
    for (std::thread& t : clients)
        t.join();
    const bool ran = child.state() == QProcess::Running;
    stopProgram(child, pid);

    const size_t from = rss.size() / 4;
    double perHour = 0;
    if (rss.size() > from + 1) {
        // Least squares over the samples from the first quarter's end.
        double n = 0, sumT = 0, sumR = 0, sumTT = 0, sumTR = 0;
        for (size_t m = from; m < rss.size(); ++m) {
            const double t = double(m) / 60.0;
            n += 1;
            sumT += t;
            sumR += rss[m];
            sumTT += t * t;
            sumTR += t * rss[m];
        }
        perHour = (n * sumTR - sumT * sumR) / (n * sumTT - sumT * sumT);
    }
    double lowest = 0, highest = 0;
    for (size_t m = from; m < rss.size(); ++m) {
        lowest = m == from ? rss[m] : std::min(lowest, rss[m]);
        highest = std::max(highest, rss[m]);
    }
    std::printf("RSS %.1f MB at minute %zu, %.1f MB at minute %zu; %lld updates, %d answers, %d failed, "
                "worst lag %.0f ms\n",
                rss.empty() ? 0 : rss[from], from, rss.empty() ? 0 : rss.back(), rss.size() - 1, (long long)sent,
                answers.load(), failures.load(), worstLagMs);
    std::printf("from minute %zu: lowest %.1f MB, highest %.1f MB\n", from, lowest, highest);
    // What the graphs' loaded points may gain in that time: every unit's
    // values of one second share a date, so a series gains a point a
    // second, 16 bytes, which its arrays may hold twice over; a last-hour
    // series gains only until its hour is full.
    const double bound = graphs ? kGraphs * kSeriesPerGraph * 3600.0 * 16 * 2 / 1e6 : 0;
    if (graphs)
        std::printf("graphs' points may gain %.2f MB an hour (%d series, a point a second, 16 bytes, twice over)\n",
                    bound, kGraphs * kSeriesPerGraph);
    const bool pass = ran && perHour <= bound + limit;
    std::printf("%-58s %7.2f MB/h  target %-6s %s\n", "resident memory growth after the first quarter", perHour,
                qPrintable(QStringLiteral("<= %1").arg(bound + limit, 0, 'f', 1)), pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
