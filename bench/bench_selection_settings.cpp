// The unit list's commands over the selected units ("Set Reap Timer",
// "Set/Clear Ignore Offs"), which hold the main thread, and with it every
// script's answer and every window, until they are done. Over 3,000 units,
// each with its settings file on disk, in one run:
//   1. the settings documents saved one after the other, each brought to
//      disk on its own (CXML::SaveToFile, as the commands saved them before);
//   2. "forever" of Set Reap Timer through the unit list window, which saves
//      them in one batch;
//   3. "Ignore Offs" the same way, which rebuilds the list after.
// The ratios: each command against the saves one by one (at most 0.5), and
// each command's time against 1 s, the longest a script may wait for its
// answer (at most 1).

#include "BenchRun.h"
#include "core/CXML.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kUnits = 3000;

double timedMs(const std::function<void()>& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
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
    catalogueunits::addUnits(catalogue, kUnits);
    std::vector<IndexSupport::UnitRef> units;
    for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i)
        units.push_back(catalogue.GetDatabaseByIndex(i));
    // Every unit has its settings file, as in a home that has run a while.
    for (const IndexSupport::UnitRef& unit : units) {
        unit->MyXML->SetStringValue(QStringLiteral("Name"), unit->name);
        unit->MyXML->SaveToFile(*unit->DictionaryFile);
    }
    // Holds the one unit list window.
    MenuBar1 bar;
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
    QApplication::processEvents();
    ListBox* list = window->UnitListbox();
    std::vector<int> all(size_t(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row)
        all[size_t(row)] = row;

    // The three are measured in turns, so that a busy disk slows them
    // alike; each figure is the best of its turns. On ext4 without a
    // journal (as on this project's build machines) a file made within
    // minutes of many deletions in its folder's block group costs far more:
    // the file system steps over the inodes freed lately. Every save here
    // replaces a file, so each turn slows the next, the saves one by one
    // most (each makes a file after deleting the ones before it).
    double oneByOne = 1e300;
    double reapTimer = 1e300;
    double ignoreOffs = 1e300;
    for (int turn = 0; turn < 3; ++turn) {
        oneByOne = std::min(oneByOne, timedMs([&] {
                                for (const IndexSupport::UnitRef& unit : units) {
                                    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 30);
                                    unit->MyXML->SaveToFile(*unit->DictionaryFile);
                                }
                            }));
        list->selectRows(all);
        reapTimer = std::min(reapTimer,
                             timedMs([&] { window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("forever")); }));
        if (turn > 0) {
            list->selectRows(all);
            window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("Record Offs"));
        }
        list->selectRows(all);
        ignoreOffs = std::min(
            ignoreOffs, timedMs([&] { window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("Ignore Offs")); }));
        QApplication::processEvents();
    }
    bool saved = true;
    // What the commands wrote is on disk.
    for (const IndexSupport::UnitRef& unit : {units.front(), units.back()}) {
        CXML read;
        read.loadFromFile(*unit->DictionaryFile);
        saved &=
            read.GetIntegerValue(QStringLiteral("ReapDays")) == -1 && read.GetBooleanValue(QStringLiteral("IgnoreOff"));
    }
    window->close();
    QApplication::processEvents();

    std::printf("%d settings files saved one by one:        %8.1f ms\n", kUnits, oneByOne);
    std::printf("Set Reap Timer > forever over %d units:   %8.1f ms%s\n", kUnits, reapTimer,
                saved ? "" : "  NOT SAVED");
    std::printf("Set/Clear Ignore Offs > Ignore Offs over %d: %8.1f ms\n", kUnits, ignoreOffs);
    bool ok = saved;
    ok &= benchrun::report("Set Reap Timer / the saves one by one", reapTimer / oneByOne, reapTimer <= oneByOne / 2,
                           "<= 0.5");
    ok &= benchrun::report("Ignore Offs / the saves one by one", ignoreOffs / oneByOne, ignoreOffs <= oneByOne / 2,
                           "<= 0.5");
    ok &=
        benchrun::report("Set Reap Timer / 1 s (a script's longest wait)", reapTimer / 1000, reapTimer <= 1000, "<= 1");
    ok &=
        benchrun::report("Ignore Offs / 1 s (a script's longest wait)", ignoreOffs / 1000, ignoreOffs <= 1000, "<= 1");
    return ok ? 0 : 1;
}
