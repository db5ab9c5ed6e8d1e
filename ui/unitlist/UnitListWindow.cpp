/*
 * Fills a list with the units of the catalogue and keeps the rows in step with them. Make builds
 * the window, fills it and sets the first sort order; after that the signals connected in listen()
 * change single rows or rebuild the whole list. Those handlers find a row by the unit id in the
 * tag of its Name cell, while painting reaches the unit itself through the tag of the Count cell.
 * The list calls back through hooks for keys, background, sorting and text.
 */
#include "ui/unitlist/UnitListWindow.h"

#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitLIstToolbar.h"
#include "ui/unitlist/UnitTag.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

const QColor kShading(0xDD, 0xDD, 0xDD);
const QColor kUnreportedDot(0xFF, 0x66, 0x66);

// Both BuildList and UpdateCountForUnit format through here, so a count looks the same whichever
// wrote it. A quint32 fits a double exactly, so no digits are lost. BuildList passes in one locale
// for all its rows rather than fetching it for each.
QString countText(quint32 count, const QLocale& locale = QLocale::system())
{
    return Format(double(count), UnitListWindow::kCountPattern, locale);
}

}  // namespace

UnitListWindow* UnitListWindow::gDatabaseListWindow(const MenuBar1& bar)
{
    // A null pointer and a widget of another type both come back as null from the cast.
    return qobject_cast<UnitListWindow*>(bar.gDatabaseListWindow.data());
}

UnitListWindow* UnitListWindow::Make(IndexSupport& catalogue, ui::MenuModel* menus,
                                     StoreLinks::UnitWindowFactory* unitWindows, const ui::DesktopServices& desktop,
                                     Prompts* prompts)
{
    // No caller has to delete the window: the constructor sets WA_DeleteOnClose, so closing it
    // destroys it.
    auto* window = new UnitListWindow(catalogue, desktop);
    window->mUnitWindows = unitWindows;
    window->mPrompts = prompts;
    if (menus)
        window->AddMenuHandlers(*menus);
    // The list keeps its layout size below the menu bar and toolbar.
    const QWidget* bar = window->menuWidget();
    // Handlers are registered before this point because that step gives the window its menu bar,
    // whose height is counted here. With a toolbar hint of 40 and a bar of 22 the window becomes
    // 503 by 515; without menus it would be 503 by 493.
    window->resize(kListWidth,
                   kListHeight + window->mToolbar->sizeHint().height() + (bar ? bar->sizeHint().height() : 0));
    // The window's open: the list is built, then sorted by name as a press
    // on the Name heading does.
    window->BuildList();
    // BuildList only reapplies an order that is already set, so the first one has to be chosen
    // here, once the rows exist.
    window->mList->pressHeader(0);
    return window;
}

UnitListWindow* UnitListWindow::ShowDatabaseListWindow(MenuBar1& bar, IndexSupport& catalogue, ui::MenuModel* menus,
                                                       StoreLinks::UnitWindowFactory* unitWindows, Prompts* prompts)
{
    bar.ShowDatabaseListWindow([&bar, &catalogue, menus, unitWindows, prompts] {
        return Make(catalogue, menus, unitWindows, bar.desktop, prompts);
    });
    // Read back from the bar rather than taken from the lambda, so a window that was already open
    // is returned as well.
    return gDatabaseListWindow(bar);
}

UnitListWindow::UnitListWindow(IndexSupport& catalogue, const ui::DesktopServices& desktop)
    : mCatalogue(catalogue), mDesktop(desktop)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    setMinimumSize(64, 64);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // The controls come first: the event handlers connected by listen() use mList without a null
    // check.
    makeControls();
    listen();
}

UnitListWindow::~UnitListWindow() = default;

const ui::ControlTable& UnitListWindow::Controls()
{
    static const ui::ControlTable table{
        // Locked to all four edges: it grows and shrinks with the window.
        {.name = "UnitListbox",
         .kind = ui::ControlKind::Custom,
         .geometry = {0, 0, kListWidth, kListHeight},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
         .tabIndex = 0,
         .fontPixels = ui::kSmallSystemFontPixels,
         .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); }},
    };
    return table;
}

void UnitListWindow::makeControls()
{
    mToolbar = new UnitLIstToolbar(this);
    mToolbar->setObjectName(QStringLiteral("UnitLIstToolbar1"));
    addToolBar(mToolbar);
    mToolbar->Open([this](const QString& text) { UnitLIstToolbar1_DropDownMenuAction(text); });

    auto* content = new QWidget(this);
    // Given the size the control table is laid out for before the controls are built, so the list
    // fills it edge to edge.
    content->resize(kListWidth, kListHeight);
    ui::BuildControls(content, Controls());
    setCentralWidget(content);
    mList = ui::Control<ListBox>(content, QStringLiteral("UnitListbox"));
    mList->setColumns(2);
    mList->setColumnWidths(QStringLiteral("*, 100"));
    mList->setMultipleSelection(true);
    mList->setVerticalGridLines(true);
    mList->setTypeAheadColumn(0);
    // Every count, deletion and re-key finds its row by id.
    mList->indexTagsOf(0);
    // UnitListbox_Open.
    mList->setHeading(0, QStringLiteral("Name"));
    mList->setHeading(1, QStringLiteral("Count"));

    // A hook that returns false leaves the work to the list; true means it has been dealt with
    // here.
    ListBox::Hooks& h = mList->hooks;
    h.doubleClick = [this] { ShowSelectedDetailWindow(); };
    h.keyDown = [this](QKeyEvent& key) { return UnitListbox_KeyDown(key); };
    h.cellBackgroundPaint = [this](QPainter& g, int row, int column, const QSize& cell) {
        return UnitListbox_CellBackgroundPaint(g, row, column, cell);
    };
    h.compareRows = [this](int row1, int row2, int column, int& result) {
        return UnitListbox_CompareRows(row1, row2, column, result);
    };
    h.cellTextPaint = [this](QPainter& g, int row, int column, const QSize& cell, int, int) {
        return UnitListbox_CellTextPaint(g, row, column, cell);
    };
    // The Database menu items follow the selection when the menu bar asks
    // the window which to enable; the selection change itself does nothing.
}

void UnitListWindow::listen()
{
    // Each connection has the window as its context object, so Qt drops it when the window is
    // destroyed and no handler runs on a dead window.
    UnitEvents& events = mCatalogue.events();
    connect(&events, &UnitEvents::recordsChanged, this,
            [this](double id, quint32 count) { UpdateCountForUnit(id, count); });
    connect(&events, &UnitEvents::deleted, this, [this](double id) { RemoveUnit(id); });
    connect(&events, &UnitEvents::rekeyed, this,
            [this](double oldID, double newID) { unitIDHasChanged(oldID, newID); });
    connect(&events, &UnitEvents::unitListChanged, this, [this] { BuildList(); });
    // The host came or went: the dots follow each unit's isInQuenstar.
    connect(&events, &UnitEvents::unitListRedraw, this, [this] { mList->viewport()->update(); });
    // Only the Name cell shows the dot, so only that cell is repainted. A report for a unit
    // without a row is ignored.
    connect(&events, &UnitEvents::hostReportChanged, this, [this](double id) {
        const int row = mList->rowWithTag(0, id);
        if (row >= 0)
            mList->invalidateCell(row, 0);
    });
}

void UnitListWindow::closeEvent(QCloseEvent* event)
{
    // Always closes, also at quit; the menu bar then forgets the window, so
    // later calls find none.
    event->accept();
}

// ---- the rows ----

void UnitListWindow::BuildList()
{
    // The selection is remembered by id because row numbers lose their meaning once the rows are
    // deleted. An id that is no longer in the catalogue is simply not selected again.
    QSet<double> selectedIDs;
    for (int row : mList->selectedRows())
        selectedIDs.insert(mList->cellTag(row, 0).toDouble());

    mList->deleteAllRows();
    // Without an id index the catalogue counts as empty, and the list ends up with no rows.
    const qint64 count = mCatalogue.gUnitIndexByID ? mCatalogue.GetDatabaseCount() : 0;
    std::vector<int> reselect;
    const QLocale locale = QLocale::system();
    for (qint64 i = 1; i <= count; ++i) {
        // Positions run from 1 to count. The count is read once before the loop, so a position
        // that yields no unit is skipped.
        const IndexSupport::UnitRef unit = mCatalogue.GetDatabaseByIndex(i);
        if (!unit)
            continue;
        // A missing Enabled setting counts as enabled and a missing IgnoreOff as off. A unit
        // "Hall" with Enabled false and IgnoreOff true is listed as "Hall (disabled) (ignoring
        // offs)".
        QString suffix;
        if (unit->MyXML && !unit->MyXML->getBooleanValue(QStringLiteral("Enabled"), true))
            suffix = QStringLiteral(" (disabled)");
        if (unit->MyXML && unit->MyXML->getBooleanValue(QStringLiteral("IgnoreOff"), false))
            suffix += QStringLiteral(" (ignoring offs)");
        const int row = mList->addRow({unit->name + suffix, countText(unit->RecordCount, locale)},
                                      {QVariant(unit->UniqueID), makeUnitTag(unit)});
        if (selectedIDs.contains(unit->UniqueID))
            reselect.push_back(row);
        YieldToNextThread();
    }
    // Selected before sorting: the collected row numbers are those addRow returned, and after a
    // sort they would point at other units.
    mList->selectRows(reselect);
    // Rows stay in the order the user last chose by a heading.
    if (mList->sortedColumn() >= 0)
        mList->sortRows(mList->sortedColumn(), mList->sortOrder());
}

void UnitListWindow::UpdateCountForUnit(double uniqueID, quint32 count)
{
    // A unit without a row is ignored. No sort is requested here, so a list ordered by Count is
    // put in order again by the next build or heading press.
    const int row = mList->rowWithTag(0, uniqueID);
    if (row < 0)
        return;
    mList->setCell(row, 1, countText(count));
    // The dot follows the unit's current isInQuenstar.
    mList->invalidateCell(row, 0);
}

void UnitListWindow::RemoveUnit(double uniqueID)
{
    const int row = mList->rowWithTag(0, uniqueID);
    if (row >= 0)
        mList->removeRow(row);
}

void UnitListWindow::unitIDHasChanged(double oldID, double newID)
{
    const int row = mList->rowWithTag(0, oldID);
    if (row < 0)
        return;
    // Later events carry the new id and would miss the row under the old one. The Count cell's tag
    // refers to the unit itself and needs no change.
    mList->setCellTag(row, 0, newID);
    mList->invalidateCell(row, -1);
}

void UnitListWindow::ShowSelectedDetailWindow()
{
    // Each unit is looked up in the catalogue by id, and one that is no longer there is passed
    // over.
    for (int row : mList->selectedRows()) {
        if (const IndexSupport::UnitRef unit = mCatalogue.GetDatabaseByID(mList->cellTag(row, 0).toDouble()))
            unit->ShowDetailWindow(mUnitWindows);
        YieldToNextThread();
    }
}

// ---- the list's handlers ----

bool UnitListWindow::UnitListbox_KeyDown(QKeyEvent& key)
{
    // Return opens the detail windows; every other key goes on to the
    // list, whose type-ahead takes the letters and whose navigation keeps
    // the arrow keys.
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    ShowSelectedDetailWindow();
    return true;
}

bool UnitListWindow::UnitListbox_CellBackgroundPaint(QPainter& g, int row, int, const QSize& cell)
{
    // Rows count from 0, so the second, fourth and so on are shaded; a selected row is left to the
    // list's own highlight.
    if (row % 2 == 1 && !mList->isSelected(row))
        g.fillRect(QRect(QPoint(0, 0), cell), kShading);
    return false;
}

bool UnitListWindow::UnitListbox_CompareRows(int row1, int row2, int column, int& result)
{
    if (column != 1)
        return false;
    // Counts are compared as numbers, since as text "1,000" would sort before "999". Names are
    // left to the list's own comparison.
    const double a = std::trunc(CDbl(mList->cell(row1, 1)));
    const double b = std::trunc(CDbl(mList->cell(row2, 1)));
    result = a > b ? 1 : (a < b ? -1 : 0);
    return true;
}

bool UnitListWindow::UnitListbox_CellTextPaint(QPainter& g, int row, int column, const QSize& cell)
{
    if (column == 1)
        return false;
    // The reference keeps the unit alive while the cell is drawn. A unit that is gone or currently
    // reported gets the list's ordinary text.
    const IndexSupport::UnitRef unit = unitFromTag(mList->cellTag(row, 1));
    if (!unit || unit->isInQuenstar)
        return false;
    const int h = cell.height();
    // Saved and restored around the dot because the name below needs the pen again; with NoPen it
    // would not appear.
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(kUnreportedDot);
    g.setRenderHint(QPainter::Antialiasing);
    // The dot scales with the row: a cell 20 high gets a circle 16 across at (2, 2), and the name
    // starts at x 22 on a baseline of 18.
    g.drawEllipse(QRectF(2, 2, h - 4, h - 4));
    g.restore();
    // Plain text: a name from the host is never read as markup.
    g.drawText(QPoint(h + 2, h - 2), mList->cell(row, 0));
    return true;
}
