// The unit list window, measured in one run:
//   1. Opening the unit list over 5,000 units (window made, list built and
//      sorted by name, shown) against filling a plain QTreeWidget with the
//      same rows (made, filled, sorted by name, shown): at most 2 times.
//   2. A value arriving for one unit (its records-changed event) updates
//      that unit's row without refilling the list: against the cost of one
//      row of the plain fill, at most 20 times (finding the row, formatting
//      the count and delivering the event, not a walk over 5,000 rows).
// Each figure is the best of several runs; nothing is painted (offscreen).
// Run it on a quiet machine: other work inflates both sides unevenly.

#include "BenchRun.h"
#include "core/ProgramState.h"
#include "platform/NumberFormat.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kUnits = 5000;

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
    // Holds the one unit list window.
    MenuBar1 bar;

    // The same rows the unit list shows, in catalogue order.
    QList<QStringList> rows;
    QElapsedTimer rowsClock;
    rowsClock.start();
    for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i) {
        const IndexSupport::UnitRef unit = catalogue.GetDatabaseByIndex(i);
        rows.append({unit->name, Format(double(unit->RecordCount), UnitListWindow::kCountPattern)});
    }

    const double rowTexts = double(rowsClock.nsecsElapsed()) / 1e6;
    // The two are measured in turns, so that a busy machine slows both
    // alike; each figure is the best of its turns.
    double plain = 1e300;
    double open = 1e300;
    for (int turn = 0; turn < 15; ++turn) {
        QElapsedTimer t;
        t.start();
        auto* tree = new QTreeWidget();
        tree->setColumnCount(2);
        tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Count")});
        for (const QStringList& row : rows)
            tree->addTopLevelItem(new QTreeWidgetItem(row));
        tree->sortItems(0, Qt::AscendingOrder);
        tree->show();
        plain = std::min(plain, double(t.nsecsElapsed()) / 1e6);
        delete tree;
        QApplication::processEvents();

        t.restart();
        UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
        open = std::min(open, double(t.nsecsElapsed()) / 1e6);
        window->close();
        QApplication::processEvents();
    }

    // One unit's value: its count changes and the event reaches the row.
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
    QApplication::processEvents();
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(1000 + kUnits / 2);
    constexpr int kUpdates = 2000;
    double updates = 1e300;
    for (int turn = 0; turn < 5; ++turn) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kUpdates; ++i)
            catalogue.events().RaiseRecordsChanged(unit->UniqueID, ++unit->RecordCount);
        updates = std::min(updates, double(t.nsecsElapsed()) / 1e6);
    }
    const int row = window->UnitListbox()->rowWithTag(0, unit->UniqueID);
    const bool shown =
        window->UnitListbox()->cell(row, 1) == Format(double(unit->RecordCount), UnitListWindow::kCountPattern);
    window->close();
    QApplication::processEvents();

    const double perUpdate = updates / kUpdates;
    const double perPlainRow = plain / kUnits;
    std::printf("row texts of %d units (count formatting): %8.2f ms\n", kUnits, rowTexts);
    std::printf("plain QTreeWidget fill of %d rows: %8.2f ms\n", kUnits, plain);
    std::printf("unit list opened over %d units:    %8.2f ms\n", kUnits, open);
    std::printf("one value arriving for one unit:     %8.4f ms (one plain row %8.4f ms)%s\n", perUpdate, perPlainRow,
                shown ? "" : "  ROW NOT UPDATED");
    bool ok = shown;
    ok &= benchrun::report("open unit list / plain QTreeWidget fill", open / plain, open / plain <= 2, "<= 2");
    ok &= benchrun::report("one unit's value / one row of the plain fill", perUpdate / perPlainRow,
                           perUpdate / perPlainRow <= 20, "<= 20");
    return ok ? 0 : 1;
}
