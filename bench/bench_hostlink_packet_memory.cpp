// What one hostile compressed packet costs in memory. Each case runs in a
// child process of its own (this program again) whose link takes the packet
// from a host on loopback three times in a row, as from a real host; the
// peak resident size of the child (getrusage ru_maxrss) is the figure, and
// the child's resident size once the packets are handled shows whether the
// memory went back to the system. Cases:
//   - baseline: the link comes up and nothing is sent;
//   - ordinary: the host's largest real packet, a unit list of 5,000 units;
//   - the worst packet seen: a 0.26 MB unit list declaring 256 MiB of text
//     (it is dropped, its declared length being past the bound);
//   - the worst that passes: a unit list inflating to the bound itself,
//     one unit carrying a text of nearly 64 MiB;
//   - element bombs: 130 KB of 4,473,923 empty children, and 163 KB of
//     3,728,269 empty "Unit" children, both inflating to the bound;
//   - huge texts in kept unit documents: eight unit lists of three units,
//     each unit with a value and a 16 MiB "ONLabel" (or "TargetName", which
//     is quoted in a log line to the host), 0.6 MB a list on the wire.
// Targets: every case peaks under 300 MB, an element bomb at most 5 times
// the ordinary list, every child ends within 40 MB of the baseline's
// resident size, and no log line to the host is longer than 8,192
// characters. The longest the child's event loop stood still (any timer
// due then, the keep-alive among them, comes that late) and the child's
// processor time are printed as figures. A word given on the command line runs only the cases whose
// description holds it (and the baseline).

#include "BenchRun.h"
#include "core/CXML.h"
#include "core/Preferences.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"
#include "platform/cApplication.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr double kTargetMB = 300;
constexpr double kTargetBombRatio = 5;
constexpr double kTargetAfterMB = 40;
constexpr qsizetype kTargetLogLine = 8192;

// A "SULs" packet whose compressed unit list declares `declared` plain
// bytes and inflates to exactly that many: a list whose one unit has a
// "Note" text of spaces filling what the rest leaves. The plain list is never held in memory: its bytes
// around the text come from a small document, the text is streamed into
// the deflater.
QByteArray hostilePacket(quint32 declared)
{
    const QByteArray marker("@@MARK@@MARK@@MARK@@");
    auto root = std::make_shared<CXML>();
    root->Name = QStringLiteral("UnitList");
    auto unit = std::make_shared<CXML>();
    unit->Name = QStringLiteral("Unit");
    unit->SetDoubleValue(QStringLiteral("UniqueID"), 4242);
    unit->SetStringValue(QStringLiteral("Name"), QStringLiteral("Hostile"));
    unit->SetStringValue(QStringLiteral("Note"), QString::fromLatin1(marker));
    root->InsertContainer(unit);
    QByteArray small = root->SaveToString();
    const qsizetype at = small.indexOf(marker);
    if (at < 4)
        return {};
    const qint64 textBytes = qint64(declared) - (small.size() - marker.size());
    // The text's length stands just before it, in the document's order.
    const bool little = qFromLittleEndian<qint32>(small.constData() + at - 4) == marker.size();
    if (little)
        qToLittleEndian(qint32(textBytes), small.data() + at - 4);
    else
        qToBigEndian(qint32(textBytes), small.data() + at - 4);
    const QByteArray before = small.left(at);
    const QByteArray after = small.mid(at + marker.size());

    z_stream z{};
    deflateInit(&z, RawTargetCommand::kZlibLevel);
    QByteArray packed(4, '\0');
    qToLittleEndian(declared, packed.data());
    QByteArray out(1 << 20, Qt::Uninitialized);
    const QByteArray spaces(1 << 20, ' ');
    const auto feed = [&](const char* data, qint64 size, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(size);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };
    feed(before.constData(), before.size(), Z_NO_FLUSH);
    for (qint64 left = textBytes; left > 0; left -= spaces.size())
        feed(spaces.constData(), std::min<qint64>(left, spaces.size()), Z_NO_FLUSH);
    feed(after.constData(), after.size(), Z_FINISH);
    deflateEnd(&z);

    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Sysm");
    packet.Command = QStringLiteral("SULs");
    packet.DataType = QStringLiteral("plst");
    packet.RawPacketFlags = RawTargetCommand::kCompressedFlag;
    packet.TheData = std::make_shared<MemoryBlock>(packed);
    return packet.MakeRawCommandString();
}

// A "SULs" packet whose compressed "plst" payload is `plain`.
QByteArray unitListPacket(const QByteArray& plain)
{
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Sysm");
    packet.Command = QStringLiteral("SULs");
    packet.SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(plain));
    packet.DataType = QStringLiteral("plst");
    return packet.MakeRawCommandString();
}

// A unit list of `count` units as a host sends it.
QByteArray ordinaryUnitList(int count)
{
    auto root = std::make_shared<CXML>();
    for (int i = 0; i < count; ++i) {
        auto unit = std::make_shared<CXML>();
        unit->Name = QStringLiteral("Unit");
        unit->SetDoubleValue(QStringLiteral("UniqueID"), 100000 + i);
        unit->SetStringValue(QStringLiteral("Name"), QStringLiteral("Sensor %1").arg(i));
        unit->SetDoubleValue(QStringLiteral("Value"), double(i % 2));
        unit->SetStringValue(QStringLiteral("LastActivity"), QStringLiteral("6/1/2024 12:00:00"));
        root->InsertContainer(unit);
    }
    return unitListPacket(root->SaveToString());
}

// `lists` unit-list packets of `units` units each (ids running on from
// 7000), each unit with a value and a text of `textBytes` spaces under
// `key`; the packets one after another.
QByteArray hugeTextUnitLists(int lists, int units, const QString& key, qsizetype textBytes)
{
    const QString text(textBytes, QLatin1Char(' '));
    QByteArray packets;
    int id = 7000;
    for (int l = 0; l < lists; ++l) {
        auto root = std::make_shared<CXML>();
        for (int u = 0; u < units; ++u, ++id) {
            auto unit = std::make_shared<CXML>();
            unit->Name = QStringLiteral("Unit");
            unit->SetDoubleValue(QStringLiteral("UniqueID"), id);
            unit->SetStringValue(QStringLiteral("Name"), QStringLiteral("Labelled %1").arg(id));
            unit->SetDoubleValue(QStringLiteral("Value"), 1);
            unit->SetStringValue(QStringLiteral("LastActivity"), QStringLiteral("6/1/2024 12:00:00"));
            unit->SetStringValue(key, text);
            root->InsertContainer(unit);
        }
        packets += unitListPacket(root->SaveToString());
    }
    return packets;
}

// A document of `count` empty children named `name`, as bytes.
QByteArray emptyChildren(qint64 count, const QByteArray& name)
{
    QByteArray header("Vemb\x41\x4C  ", 8);
    QByteArray length(4, '\0');
    qToLittleEndian(qint32(name.size()), length.data());
    const QByteArray child = "O" + length + name + header + "E";
    QByteArray bytes = header;
    bytes.reserve(header.size() + count * child.size() + 1);
    for (qint64 i = 0; i < count; ++i)
        bytes += child;
    return bytes + "E";
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / 1048576.0 : -1;
}

// The child: its link takes the packet in `file` from a host on loopback
// three times; it writes into `after` its resident size afterwards (MB),
// the longest log line the host received (characters) and the longest its
// event loop stood still (ms).
int child(int argc, char** argv, const char* file, const char* after)
{
    cApplication app(argc, argv);
    IndexSupport catalogue;
    QTemporaryDir dir;
    ProgramState& state = catalogue.state();
    state.PrefRoot = std::make_shared<CXML>();
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    QByteArray raw;
    if (file[0]) {
        QFile in(QString::fromLocal8Bit(file));
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        raw = in.readAll();
    }
    int handled = 0;
    {
        FakeHost host;
        host.answerUnitRequests = false;
        QuenstarLink link{catalogue};
        // Its log goes to the host, as the program's does.
        link.ConnectToProgram();
        const auto& QuenstarSocket = link.QuenstarSocket;
        state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        state.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        link.QuenStartTarget();
        if (!testsupport::waitUntil(
                [&] { return QuenstarSocket && QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady; },
                20000))
            return 3;
        const qint64 before = QuenstarSocket->InCount;
        // Ticks every 10 ms while the event loop turns.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 stall = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });
        probe.start(10);
        for (int i = 0; i < 3 && !raw.isEmpty(); ++i) {
            const double expected = QuenstarSocket->TotalReceivedBytes + double(raw.size());
            host.SendRaw(raw);
            // Handled (or refused) once every byte has come and been cut.
            testsupport::waitUntil(
                [&] {
                    return QuenstarSocket && QuenstarSocket->TotalReceivedBytes >= expected &&
                           QuenstarSocket->buffer.BufferedBytes() == 0;
                },
                120000);
        }
        handled = QuenstarSocket ? int(QuenstarSocket->InCount - before) : 0;
        // What the link logged reaches the host.
        testsupport::spinEventLoop(500);
        probe.stop();
        qsizetype longest = 0;
        for (const QString& line : host.LogLines())
            longest = std::max(longest, line.size());
        QFile out(QString::fromLocal8Bit(after));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(residentMB()) + ' ' + QByteArray::number(longest) + ' ' +
                      QByteArray::number(stall));
    }
    return handled;
}

// What a child reported besides its peak.
struct ChildFigures {
    int handled = -1;
    double afterMB = -1;         // resident size after the packets
    qsizetype longestLine = -1;  // of the log lines the host received
    qint64 stallMs = -1;         // longest stand-still of its event loop
    double cpuSeconds = -1;      // processor time, user and system
};

// Runs this program on `file`; the child's peak resident size in MB.
double peakOfChild(const char* self, const QString& file, const QString& afterFile, ChildFigures* figures)
{
    const QByteArray path = QFile::encodeName(file);
    const QByteArray afterPath = QFile::encodeName(afterFile);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/proc/self/exe", self, "--child", path.constData(), afterPath.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid <= 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    figures->handled = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    figures->cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    QFile in(afterFile);
    if (in.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = in.readAll().split(' ');
        if (fields.size() == 3) {
            figures->afterMB = fields[0].toDouble();
            figures->longestLine = fields[1].toLongLong();
            figures->stallMs = fields[2].toLongLong();
        }
    }
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], argv[3]);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const quint32 bound = RawTargetCommand::kMaxInflatedLength;
    enum class Kind { Baseline, Ordinary, Other, Bomb };
    constexpr qsizetype k16MiB = qsizetype(16) << 20;
    struct Case {
        const char* what;
        Kind kind;
        QByteArray packet;
    } cases[] = {
        {"baseline: nothing handled", Kind::Baseline, {}},
        {"ordinary: a unit list of 5,000 units (x3)", Kind::Ordinary, ordinaryUnitList(5000)},
        {"256 MiB declared and inflated (x3)", Kind::Other, hostilePacket(256u << 20)},
        {"64 MiB declared and inflated, the bound (x3)", Kind::Other, hostilePacket(bound)},
        {"4,473,923 empty children (x3)", Kind::Bomb, unitListPacket(emptyChildren(4473923, "U"))},
        {"3,728,269 empty \"Unit\" children (x3)", Kind::Bomb, unitListPacket(emptyChildren(3728269, "Unit"))},
        {"8 lists of 3 units with a 16 MiB \"ONLabel\" (x3)", Kind::Other,
         hugeTextUnitLists(8, 3, QStringLiteral("ONLabel"), k16MiB)},
        {"8 lists of 3 units with a 16 MiB \"TargetName\" (x3)", Kind::Other,
         hugeTextUnitLists(8, 3, QStringLiteral("TargetName"), k16MiB)},
    };
    bool pass = true;
    double baseline = 0;
    double ordinary = 0;
    for (const Case& c : cases) {
        // A case named in the command line runs alone, after the baseline.
        if (argc == 2 && c.kind != Kind::Baseline && !std::strstr(c.what, argv[1]))
            continue;
        QString file;
        if (!c.packet.isEmpty()) {
            file = dir.filePath(QStringLiteral("packet%1").arg(&c - cases));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(c.packet) != c.packet.size())
                return 2;
        }
        ChildFigures figures;
        std::printf("%s: packets of %.3f MB\n", c.what, double(c.packet.size()) / 1e6);
        std::fflush(stdout);
        const double peak =
            peakOfChild(argv[0], file, dir.filePath(QStringLiteral("after%1").arg(&c - cases)), &figures);
        const double after = figures.afterMB;
        bool ok = peak > 0 && peak < kTargetMB;
        std::printf("    handled %d packets; peak resident %8.1f MB  target < %.0f MB %s\n", figures.handled, peak,
                    kTargetMB, ok ? "PASS" : "FAIL");
        const bool shortLines = figures.longestLine >= 0 && figures.longestLine <= kTargetLogLine;
        std::printf("    longest log line to the host %lld characters  target <= %lld %s\n",
                    static_cast<long long>(figures.longestLine), static_cast<long long>(kTargetLogLine),
                    shortLines ? "PASS" : "FAIL");
        std::printf("    longest stand-still of the event loop %lld ms; processor time %.2f s\n",
                    static_cast<long long>(figures.stallMs), figures.cpuSeconds);
        ok = ok && shortLines;
        if (c.kind == Kind::Baseline)
            baseline = after;
        const bool returned = after > 0 && after - baseline <= kTargetAfterMB;
        std::printf("    resident afterwards %8.1f MB, %+.1f MB on the baseline  target <= %.0f MB %s\n", after,
                    after - baseline, kTargetAfterMB, returned ? "PASS" : "FAIL");
        ok = ok && returned;
        if (c.kind == Kind::Ordinary)
            ordinary = peak;
        if (c.kind == Kind::Bomb && ordinary > 0) {
            const double ratio = peak / ordinary;
            const bool under = ratio <= kTargetBombRatio;
            std::printf("    peak against the ordinary list: %.2f  target <= %.1f %s\n", ratio, kTargetBombRatio,
                        under ? "PASS" : "FAIL");
            ok = ok && under;
        }
        pass = pass && ok;
    }
    return pass ? 0 : 1;
}
