// What one hostile compressed packet costs in memory. Each case runs in a
// child process of its own (this program again) that decodes and handles
// the packet three times in a row, as the link would; the peak resident
// size of the child (getrusage ru_maxrss) is the figure. Cases:
//   - baseline: the child sets up and handles nothing;
//   - the worst packet seen: a 0.26 MB unit list declaring 256 MiB of text
//     (it is dropped, its declared length being past the bound);
//   - the worst that passes: a unit list inflating to the bound itself,
//     one unit carrying a text of nearly 64 MiB.
// Target: every case peaks under 300 MB.

#include "BenchRun.h"
#include "core/CXML.h"
#include "hostlink/QSDispatcher.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"
#include "platform/cApplication.h"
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

// The child: handles the packet in `file` three times, as the link does.
int child(int argc, char** argv, const char* file)
{
    cApplication app(argc, argv);
    QTemporaryDir dir;
    testsupport::resetProgramState();
    testsupport::useEmptyDatabaseIn(dir.path());
    QByteArray raw;
    if (file[0]) {
        QFile in(QString::fromLocal8Bit(file));
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        raw = in.readAll();
    }
    int handled = 0;
    for (int i = 0; i < 3 && !raw.isEmpty(); ++i) {
        try {
            cTargetCommand packet;
            packet.ParseFromRawCommand(raw);
            QSSupport::HandleIncomingCommand(packet);
            ++handled;
        } catch (const std::exception& e) {
            if (i == 0)
                std::fprintf(stderr, "    dropped: %s\n", e.what());
        }
    }
    testsupport::resetProgramState();
    return handled;
}

// Runs this program on `file`; the child's peak resident size in MB, its
// handled count in *handled.
double peakOfChild(const char* self, const QString& file, int* handled)
{
    const QByteArray path = QFile::encodeName(file);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/proc/self/exe", self, "--child", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid <= 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    *handled = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2]);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const quint32 bound = RawTargetCommand::kMaxInflatedLength;
    struct Case {
        const char* what;
        QByteArray packet;
    } cases[] = {
        {"baseline: nothing handled", {}},
        {"256 MiB declared and inflated (x3)", hostilePacket(256u << 20)},
        {"64 MiB declared and inflated, the bound (x3)", hostilePacket(bound)},
    };
    bool pass = true;
    for (const Case& c : cases) {
        QString file;
        if (!c.packet.isEmpty()) {
            file = dir.filePath(QStringLiteral("packet%1").arg(&c - cases));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(c.packet) != c.packet.size())
                return 2;
        }
        int handled = 0;
        std::printf("%s: packet of %.2f MB\n", c.what, double(c.packet.size()) / 1e6);
        std::fflush(stdout);
        const double peak = peakOfChild(argv[0], file, &handled);
        const bool ok = peak > 0 && peak < kTargetMB;
        pass = pass && ok;
        std::printf("    handled %d of 3; peak resident %8.1f MB  target < %.0f MB %s\n", handled, peak, kTargetMB,
                    ok ? "PASS" : "FAIL");
    }
    return pass ? 0 : 1;
}
