// Cost of a host unit list of new units as it grows: one list of 5,000 new
// units against one of 500, each decoded and applied into an empty
// catalogue of its own (units created, a value stored for each, the
// catalogue and the reap index saved). Linear work makes the ratio about
// 10; a save per unit would make it about 100. Target: at most 12.

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kTarget = 12.0;
constexpr int kRepeats = 3;

QByteArray unitList(int count)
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
    cTargetCommand packet;
    packet.TargetClassType = QStringLiteral("Sysm");
    packet.Command = QStringLiteral("SULs");
    packet.SetDataFromPlist(root);
    return packet.MakeRawCommandString();
}

// Microseconds to apply the list into a new, empty database folder.
double applyList(const QByteArray& raw, int expected)
{
    IndexSupport catalogue;
    ProgramState& state = catalogue.state();
    state.PrefRoot = std::make_shared<CXML>();
    QuenstarLink link{catalogue};
    QTemporaryDir dir;
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    const double started = Clocks::Microseconds();
    cTargetCommand packet;
    packet.ParseFromRawCommand(raw);
    // The whole list at once: the program applies a long one in turns from
    // its event loop, and the cost measured is that of all the turns.
    QSSupport::QSGotUnitUpdate(link, packet);
    const double elapsed = Clocks::Microseconds() - started;
    if (catalogue.GetDatabaseCount() != expected) {
        std::printf("expected %d units, found %lld\n", expected, static_cast<long long>(catalogue.GetDatabaseCount()));
        return -1;
    }
    catalogue.ResetCatalogue();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cApplication app(argc, argv);
    Globals::setRemoteLogHandler([](const QString&, const QString&) {});

    const QByteArray small = unitList(500);
    const QByteArray large = unitList(5000);
    double bestSmall = 1e300, bestLarge = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        const double s = applyList(small, 500);
        const double l = applyList(large, 5000);
        if (s < 0 || l < 0) {
            std::printf("FAIL\n");
            return 1;
        }
        bestSmall = std::min(bestSmall, s);
        bestLarge = std::min(bestLarge, l);
    }
    const double ratio = bestLarge / bestSmall;
    std::printf("unit list of 500 new units:  %.0f ms\n", bestSmall / 1000);
    std::printf("unit list of 5000 new units: %.0f ms\n", bestLarge / 1000);
    std::printf("ratio 5000/500 = %.2f (target <= %.1f): %s\n", ratio, kTarget, ratio <= kTarget ? "PASS" : "FAIL");
    return ratio <= kTarget ? 0 : 1;
}
