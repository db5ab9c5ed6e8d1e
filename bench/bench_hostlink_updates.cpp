// Cost of a value that arrives from the host against the same append made
// directly: 100,000 single-value updates to 100 existing units, each one a
// framed "Sysm"/"SULs" packet cut from the byte stream, decoded and
// dispatched, against 100,000 AppendDatapoint calls on 100 other units of
// the same shape. Both run in this process, in the same folder, in
// alternating rounds, and the sums are compared. Target: at most 2 times.

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "hostlink/PacketFramer.h"
#include "hostlink/QSDispatcher.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kUnits = 100;
constexpr int kUpdates = 100000;
constexpr int kRounds = 4;
constexpr double kTarget = 2.0;
constexpr double kLinkBase = 1000;    // ids of the units fed through the link
constexpr double kDirectBase = 5000;  // ids of the units appended directly
const double kStart = DateValue(2024, 1, 1, 0, 0, 0).TotalSeconds();

// The host's byte stream for one round: one packet per update.
QByteArray hostStream(int round)
{
    QByteArray stream;
    const int perRound = kUpdates / kRounds;
    for (int i = 0; i < perRound; ++i) {
        const int n = round * perRound + i;
        auto root = std::make_shared<CXML>();
        auto unit = std::make_shared<CXML>();
        unit->Name = QStringLiteral("Unit");
        unit->SetDoubleValue(QStringLiteral("UniqueID"), kLinkBase + n % kUnits);
        unit->SetStringValue(QStringLiteral("Name"), QStringLiteral("Link unit %1").arg(n % kUnits));
        unit->SetDoubleValue(QStringLiteral("Value"), double(n % 3));
        unit->SetDate(QStringLiteral("LastActivity"), DateValue(kStart + 60.0 * n));
        root->InsertContainer(unit);
        cTargetCommand packet;
        packet.TargetClassType = QStringLiteral("Sysm");
        packet.Command = QStringLiteral("SULs");
        packet.SetDataFromPlist(root);
        stream += packet.MakeRawCommandString();
    }
    return stream;
}

double linkRound(QuenstarLink& link, const QByteArray& stream)
{
    const double started = Clocks::Microseconds();
    PacketFramer framer;
    framer.Append(stream);
    QByteArray raw;
    quint32 bad = 0;
    while (framer.Next(raw, bad) == PacketFramer::Step::Packet) {
        cTargetCommand packet;
        packet.ParseFromRawCommand(raw);
        link.HandleIncomingCommand(packet);
    }
    return Clocks::Microseconds() - started;
}

double directRound(const std::vector<IndexSupport::UnitRef>& units, int round)
{
    const double started = Clocks::Microseconds();
    const int perRound = kUpdates / kRounds;
    for (int i = 0; i < perRound; ++i) {
        const int n = round * perRound + i;
        units[size_t(n % kUnits)]->AppendDatapoint(kStart + 60.0 * n, double(n % 3), false);
    }
    return Clocks::Microseconds() - started;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cApplication app(argc, argv);
    IndexSupport catalogue;
    QTemporaryDir dir;
    ProgramState& state = catalogue.state();
    state.PrefRoot = std::make_shared<CXML>();
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    QuenstarLink link{catalogue};

    std::vector<IndexSupport::UnitRef> direct;
    for (int i = 0; i < kUnits; ++i) {
        catalogue.MakeNewDatabaseWithName(QStringLiteral("Link unit %1").arg(i), kLinkBase + i);
        direct.push_back(catalogue.MakeNewDatabaseWithName(QStringLiteral("Direct unit %1").arg(i), kDirectBase + i));
    }

    double linkTotal = 0, directTotal = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QByteArray stream = hostStream(round);
        directTotal += directRound(direct, round);
        linkTotal += linkRound(link, stream);
    }
    quint64 stored = 0;
    for (int i = 0; i < kUnits; ++i)
        stored += catalogue.GetDatabaseByID(kLinkBase + i)->RecordCount;
    const double ratio = linkTotal / directTotal;
    std::printf("updates through decode and dispatch: %d in %.0f ms (%.2f us each, %llu stored)\n", kUpdates,
                linkTotal / 1000, linkTotal / kUpdates, static_cast<unsigned long long>(stored));
    std::printf("direct appends:                      %d in %.0f ms (%.2f us each)\n", kUpdates, directTotal / 1000,
                directTotal / kUpdates);
    const bool pass = ratio <= kTarget && stored == quint64(kUpdates);
    std::printf("ratio link/direct = %.2f (target <= %.1f): %s\n", ratio, kTarget, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
