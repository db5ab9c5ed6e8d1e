// New units by script, measured in one run: one "AdDt" event naming 2,000
// units that do not exist yet against one naming 2,000 that do (one append
// each). The new names may cost at most 3 times the appends: the catalogue
// and the reap index are written once for the event, not once per name.
// Each figure is the best of three rounds; each round's new names are new.

#include "BenchRun.h"
#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventDescList.h"
#include "platform/cApplication.h"
#include "store/AppleScriptSupport.h"
#include "store/IndexSupport.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kNames = 2000;

// Milliseconds of one "AdDt" event carrying `names`, each with a value.
double addData(IndexSupport& catalogue, const QStringList& names)
{
    AppleEventDescList list;
    for (int i = 0; i < names.size(); ++i) {
        list.AppendString(names[i]);
        list.AppendDouble(i % 7);
    }
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("AdDt"));
    event.SetDescListParam(QStringLiteral("----"), list);
    QElapsedTimer t;
    t.start();
    AppleScriptSupport::HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("AdDt"), event);
    // The turn ends: whatever the event left for it is part of its cost.
    testsupport::spinEventLoop(0);
    return double(t.nsecsElapsed()) / 1e6;
}

QStringList namesOf(const QString& prefix)
{
    QStringList names;
    for (int i = 0; i < kNames; ++i)
        names << prefix + QString::number(i);
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    benchrun::EmptyDatabase database;
    IndexSupport& catalogue = database.catalogue;
    if (!database.valid())
        return 2;

    const QStringList existing = namesOf(QStringLiteral("Existing unit "));
    addData(catalogue, existing);
    double appends = 1e300, created = 1e300;
    for (int round = 0; round < 3; ++round) {
        appends = std::min(appends, addData(catalogue, existing));
        created = std::min(created, addData(catalogue, namesOf(QStringLiteral("New unit %1 ").arg(round))));
    }
    std::printf("2,000 appends to existing units by script: %9.2f ms\n", appends);
    std::printf("2,000 new units by script:                 %9.2f ms\n", created);
    const double ratio = created / appends;
    const bool pass = ratio <= 3;
    std::printf("%-58s ratio %7.2f  target %-6s %s\n", "new names / appends (lower is better)", ratio, "<= 3",
                pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
