/*
 * Lists the catalogue's units that the host's current unit list left out, and deletes their stored
 * data on request. Show makes or reuses the window, BuildList fills the rows, and a row's tag
 * leads back to its unit. Remove From List changes the rows alone; Delete takes the rows that are
 * left. It asks, rechecks them with isOrphaned, hands them to the catalogue in one call, then
 * counts those still there to choose between a message and closing. Building the list yields
 * between units, so the catalogue may change while its loop runs.
 */
#include "ui/unitlist/OrphanedUnitsWindow.h"

#include "core/Log.h"
#include "hostlink/QuenstarLink.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/common/Prompts.h"
#include "ui/common/WindowFront.h"
#include "ui/unitlist/UnitTag.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Why a listed unit that is no longer orphaned keeps its stored data, in
// the order isOrphaned tests it.
QString keptBecause(const QuenstarLink& link, const cDatabase& unit)
{
    if (unit.isInQuenstar)
        return QStringLiteral(" is reported by Quenstar again; its stored data is kept");
    if (!link.UnitListArrivedOnThisConnection())
        return QStringLiteral(": its stored data is kept, since Quenstar has not sent its unit list over the current "
                              "connection");
    // Reached by elimination: the unit is unreported and the list has arrived, so it was the
    // catalogue lookup that failed.
    return QStringLiteral(" is no longer in the unit catalogue; nothing was deleted");
}

}  // namespace

OrphanedUnitsWindow* OrphanedUnitsWindow::Show(QPointer<OrphanedUnitsWindow>& open, IndexSupport& catalogue,
                                               const QuenstarLink& link, Prompts& prompts, ui::MenuModel* menus)
{
    if (!current(open)) {
        open = new OrphanedUnitsWindow(catalogue, link, prompts, menus);
        // The window is stored in `open` before this call, which yields between units: a Show
        // served meanwhile finds it instead of making a second one.
        open->BuildList();
    }
    open->show();
    ui::BringToFront(open);
    return open.data();
}

OrphanedUnitsWindow* OrphanedUnitsWindow::current(const QPointer<OrphanedUnitsWindow>& open)
{
    // Testing the pointer alone is not enough: Qt defers the deletion of a closed window, so the
    // QPointer stays set for a while after the close.
    return open && !open->mClosed ? open.data() : nullptr;
}

bool OrphanedUnitsWindow::isOrphaned(IndexSupport& catalogue, const QuenstarLink& link, const cDatabase& unit)
{
    if (unit.isInQuenstar || !link.UnitListArrivedOnThisConnection() || !catalogue.gUnitIndexByID)
        return false;
    // Compared by address, not by id: a new record that took the id of a deleted unit does not
    // make the old one orphaned.
    return catalogue.gUnitIndexByID->value(unit.UniqueID).get() == &unit;
}

bool OrphanedUnitsWindow::anyOrphaned(IndexSupport& catalogue, const QuenstarLink& link)
{
    // The same rule as isOrphaned without its lookup, since the units come from the index itself.
    // The first hit ends the search.
    if (!link.UnitListArrivedOnThisConnection() || !catalogue.gUnitIndexByID)
        return false;
    for (qsizetype i = 0; i < catalogue.gUnitIndexByID->size(); ++i) {
        const IndexSupport::UnitRef& unit = catalogue.gUnitIndexByID->valueAt(i);
        if (unit && !unit->isInQuenstar)
            return true;
    }
    return false;
}

OrphanedUnitsWindow::OrphanedUnitsWindow(IndexSupport& catalogue, const QuenstarLink& link, Prompts& prompts,
                                         ui::MenuModel* menus)
    : QWidget(nullptr, Qt::Window), mLink(link), mPrompts(prompts), mCatalogue(catalogue)
{
    // The window frees itself on closing, so openers hold it in a QPointer, which then turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    // CustomizeWindowHint drops the default title bar buttons; the hints after it bring back the
    // title and the close button alone.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("OrphanedUnitsWindow"));
    // The controls sit at the layout's coordinates below the menu bar.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("OrphanedUnitsContent"));
    content->setFixedSize(kWidth, kHeight);
    makeControls(content);
    ui::SetWindowContent(this, content, menus);
    // The size must be settled before the centring below, which reads rect(). A window of 456 by
    // 590 on a free area of 1920 by 1080 at the origin goes to 959 - 227 = 732 and 539 - 294 =
    // 245.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

const ui::ControlTable& OrphanedUnitsWindow::Controls()
{
    using ui::ControlKind;
    // Built at the first call and shared afterwards. makeControls looks the controls up by these
    // names, so a name changes in both places. The right edges line up at 436 (20 + 416, and 292 +
    // 144), which leaves the left margin's 20 pixels of kWidth.
    static const ui::ControlTable table{
        {.name = "Label1",
         .kind = ControlKind::MultiLabel,
         .geometry = {20, 20, 416, 67},
         .text = kExplanation,
         .tabIndex = 0,
         .fontPixels = kExplanationFontPixels,
         .textColor = Qt::black},
        {.name = "CountLabel",
         .kind = ControlKind::Label,
         .geometry = {20, 101, 416, 20},
         .text = "0 units found",
         .tabIndex = 6,
         .bold = true,
         .textColor = Qt::black,
         .alignment = Qt::AlignCenter},
        {.name = "Listbox1",
         .kind = ControlKind::Custom,
         .geometry = {20, 133, 416, 359},
         .tabIndex = 1,
         .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); }},
        {.name = "removeFromListButton",
         .kind = ControlKind::PushButton,
         .geometry = {20, 504, 143, 20},
         .text = "Remove From List",
         .enabled = false,
         .tabIndex = 2},
        {.name = "refreshButton",
         .kind = ControlKind::PushButton,
         .geometry = {20, 550, 143, 20},
         .text = "Refresh List",
         .tabIndex = 5},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .geometry = {200, 550, 80, 20},
         .text = "Cancel",
         .tabIndex = 4,
         .role = ui::ButtonRole::Cancel},
        // No default button: Return deletes nothing.
        {.name = "DeleteButton",
         .kind = ControlKind::PushButton,
         .geometry = {292, 550, 144, 20},
         .text = "Delete",
         .tabIndex = 3},
    };
    return table;
}

void OrphanedUnitsWindow::makeControls(QWidget* content)
{
    // The controls must exist before the lookups below, which start at the window and reach them
    // through `content`, already its child.
    ui::BuildControls(content, Controls());
    mExplanation = ui::Control<QLabel>(this, QStringLiteral("Label1"));
    mCount = ui::Control<QLabel>(this, QStringLiteral("CountLabel"));
    mList = ui::Control<ListBox>(this, QStringLiteral("Listbox1"));
    mRemove = ui::Control<QPushButton>(this, QStringLiteral("removeFromListButton"));
    mRefresh = ui::Control<QPushButton>(this, QStringLiteral("refreshButton"));
    mCancel = ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
    mDelete = ui::Control<QPushButton>(this, QStringLiteral("DeleteButton"));

    // Listbox1's open.
    mList->setColumns(1);
    mList->setColumnWidths(QStringLiteral("*"));
    mList->setMultipleSelection(true);
    mList->setHeading(0, QStringLiteral("Unit Name:"));

    mList->hooks.selectionChange = [this] { mRemove->setEnabled(mList->selectedCount() > 0); };
    connect(mRemove, &QPushButton::clicked, this, [this] { removeFromListButton_Action(); });
    connect(mRefresh, &QPushButton::clicked, this, [this] { BuildList(); });
    // Cancel goes through close(), so closeEvent marks the window closed just as the title bar's
    // button does.
    connect(mCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(mDelete, &QPushButton::clicked, this, [this] { DeleteButton_Action(); });
}

void OrphanedUnitsWindow::closeEvent(QCloseEvent* event)
{
    mClosed = true;
    event->accept();
}

void OrphanedUnitsWindow::showCount()
{
    // Counts the rows, not the catalogue: with 5 units found and 2 taken off the list, it says 3.
    mCount->setText(QString::number(mList->rowCount()) + QStringLiteral(" orphaned units found"));
}

void OrphanedUnitsWindow::BuildList()
{
    // Emptied even when no unit list has arrived, so that rows of an earlier build do not stay;
    // Delete is then disabled by the row count of 0.
    mList->deleteAllRows();
    // Before the host's unit list has arrived over this connection every
    // unit only looks unreported: list none.
    const bool unitListArrived = mLink.UnitListArrivedOnThisConnection();
    if (unitListArrived && mCatalogue.gUnitIndexByID) {
        const qsizetype count = mCatalogue.gUnitIndexByID->size();
        // Both bounds are needed because the loop yields. `count` keeps units added meanwhile from
        // prolonging it; the fresh size() keeps it inside an index that shrank: from 10 units down
        // to 7, it ends at i = 7.
        for (qsizetype i = 0; i < count && i < mCatalogue.gUnitIndexByID->size(); ++i) {
            // This reference into the index is used before the yield only, since the index may
            // change during it.
            const IndexSupport::UnitRef& unit = mCatalogue.gUnitIndexByID->valueAt(i);
            if (unit && !unit->isInQuenstar)
                mList->addRow({unit->name}, {makeUnitTag(unit)});
            YieldToNextThread();
        }
    }
    // A refresh keeps the order the list is sorted in; a list not sorted by its name column starts
    // ascending.
    mList->sortRows(0, mList->sortedColumn() == 0 ? mList->sortOrder() : Qt::AscendingOrder);
    mDelete->setEnabled(mList->rowCount() > 0);
    showCount();
    if (!unitListArrived)
        mExplanation->setText(kNoUnitList);
}

void OrphanedUnitsWindow::removeFromListButton_Action()
{
    // Runs backwards because a removal moves the later rows up. With rows 1 and 2 selected, going
    // forwards would remove 1, move the other into its place and step past it. The catalogue is
    // untouched, so a refresh can list the units again.
    for (int row = mList->rowCount() - 1; row >= 0; --row) {
        if (mList->isSelected(row))
            mList->removeRow(row);
        YieldToNextThread();
    }
    showCount();
}

void OrphanedUnitsWindow::DeleteButton_Action()
{
    // All rows left in the list count, selected or not.
    const int rows = mList->rowCount();
    const QString prompt = QStringLiteral("Are you sure you wish to delete the stored data for ") +
                           QString::number(rows) + QStringLiteral(" units?");
    if (!mPrompts.askYesNo(this, prompt))
        return;
    // Each unit is checked right before the catalogue lets it go; then
    // one save of the catalogue and the reap index for all of them.
    std::vector<IndexSupport::UnitRef> units;
    for (int row = 0; row < rows; ++row) {
        const IndexSupport::UnitRef unit = unitFromTag(mList->cellTag(row, 0));
        // Gone already (deleted from its detail window): nothing to do.
        if (!unit)
            continue;
        // The host may have reported the unit while the question was open. Such a unit is logged
        // and passed over; the others go on.
        if (!isOrphaned(mCatalogue, mLink, *unit)) {
            Globals::WriteLog(QStringLiteral("orphaned units: ") + unit->name + keptBecause(mLink, *unit),
                              Globals::kOrdinary);
            continue;
        }
        units.push_back(unit);
    }
    // The deletions keep the event loop waiting: a quit asked meanwhile
    // ends them between two units; the units not reached keep their stored
    // data.
    qint64 reached = 0;
    bool stoppedForQuit = false;
    {
        // The inner block bounds the job's life: the log line and the message below come after its
        // end.
        const cApplication::LongJob job;
        reached = mCatalogue.DeleteUnits(units, [&job] { return job.QuitAskedBetweenUnits(); });
        // Judged before the job's end serves the input typed meanwhile: a
        // quit taken there stopped nothing.
        stoppedForQuit = reached < qint64(units.size()) && cApplication::QuitAsked();
    }
    if (stoppedForQuit)
        Globals::WriteLog(QStringLiteral("orphaned units: deleting stopped for the quit after ") +
                              QString::number(reached) + QStringLiteral(" of ") + QString::number(units.size()) +
                              QStringLiteral(" units; the others keep their stored data"),
                          Globals::kOrdinary);
    // The units the catalogue could not be saved without are still listed,
    // with their records; the window stays open for another try.
    const auto kept = std::count_if(units.begin(), units.end(), [this](const IndexSupport::UnitRef& unit) {
        // Still the same record under its id means not deleted; another unit that took the id is
        // not counted.
        return mCatalogue.GetDatabaseByID(unit->UniqueID) == unit;
    });
    // After a quit, units never reached also count as kept, though no save failed: stopped after 4
    // of 10, at least 6 would be blamed on the index file.
    if (kept > 0 && !cApplication::QuitAsked()) {
        mPrompts.showMessage(this, kept == 1 ? QStringLiteral("1 unit was not deleted: the unit index file could "
                                                              "not be saved without it. It keeps its stored data.")
                                             : QString::number(kept) +
                                                   QStringLiteral(" units were not deleted: the unit index file "
                                                                  "could not be saved without them. They keep "
                                                                  "their stored data."));
        // The rows are not rebuilt; another Delete passes over units already gone.
        return;
    }
    // Reached too when no unit passed the check and nothing was deleted.
    close();
}
