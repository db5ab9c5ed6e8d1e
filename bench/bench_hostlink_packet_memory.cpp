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
//     3,728,269 empty "Unit" children, both inflating to the bound.
// Targets: every case peaks under 300 MB, an element bomb at most 5 times
// the ordinary list, and every child ends within 40 MB of the baseline's
// resident size.

#include "BenchRun.h"
#include "core/CXML.h"
#include "core/Preferences.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"
#include "platform/cApplication.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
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
// three times; it writes its resident size afterwards (MB) into `after`.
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
        const auto& QuenstarSocket = link.QuenstarSocket;
        state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        state.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        link.QuenStartTarget();
        if (!testsupport::waitUntil(
                [&] { return QuenstarSocket && QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady; },
                20000))
            return 3;
        const qint64 before = QuenstarSocket->InCount;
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
        QFile out(QString::fromLocal8Bit(after));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::number(residentMB()));
    }
    return handled;
}

// Runs this program on `file`; the child's peak resident size in MB, its
// handled count in *handled, its resident size after the packets in *after.
double peakOfChild(const char* self, const QString& file, const QString& afterFile, int* handled, double* after)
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
    *handled = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile in(afterFile);
    *after = in.open(QIODevice::ReadOnly) ? in.readAll().toDouble() : -1;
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
    };
    bool pass = true;
    double baseline = 0;
    double ordinary = 0;
    for (const Case& c : cases) {
        QString file;
        if (!c.packet.isEmpty()) {
            file = dir.filePath(QStringLiteral("packet%1").arg(&c - cases));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(c.packet) != c.packet.size())
                return 2;
        }
        int handled = 0;
        double after = 0;
        std::printf("%s: packet of %.3f MB\n", c.what, double(c.packet.size()) / 1e6);
        std::fflush(stdout);
        const double peak =
            peakOfChild(argv[0], file, dir.filePath(QStringLiteral("after%1").arg(&c - cases)), &handled, &after);
        bool ok = peak > 0 && peak < kTargetMB;
        std::printf("    handled %d of 3; peak resident %8.1f MB  target < %.0f MB %s\n", handled, peak, kTargetMB,
                    ok ? "PASS" : "FAIL");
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
