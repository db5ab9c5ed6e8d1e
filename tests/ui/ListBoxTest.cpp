/*
 * Drives a real list box widget through code calls, simulated keys and mouse, and hand-made drops,
 * and checks what its hooks hear, which rows it selects and what it paints. Many tests build on
 * one fixture, a shown list of five rows whose hooks add to counters; the type-ahead tests refill
 * it and hand it a clock that they step themselves. The sorting and painting tests build their own
 * bare lists. Clicks and drops are aimed with the rectangles the view reports, so a list must be
 * sized, shown and laid out before it is pointed at.
 */
#include "ui/common/ListBox.h"

#include "tests/support/FakeServices.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/HeadingDrag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The drop handler is reached directly: the application hands a drop only
// to the widget that the same (real) drag has entered.
struct DropList : ListBox {
    using ListBox::dropEvent;
};

// A list of five rows ("Alpha" ... ) with an editable second column, drag
// reorder on, counting what its hooks hear.
struct CountingList {
    // The hooks set below capture `this`, so a CountingList has to stay at the address where it
    // was built; moving it would leave them counting into the old object.
    std::unique_ptr<DropList> list = std::make_unique<DropList>();
    int edits = 0;
    int clicks = 0;
    int reorders = 0;
    int actions = 0;
    // The first row of the dropped block after the drop; -1 until a drop is heard.
    int lastReorder = -1;

    // The hooks are set before the rows are added, so a fill that raised one of them would show up
    // in the counts of every test that expects none.
    CountingList()
    {
        list->resize(300, 200);
        list->setColumns(2);
        list->setHeading(0, QStringLiteral("Name"));
        list->setHeading(1, QStringLiteral("Note"));
        list->setColumnWidths(QStringLiteral("*, 100"));
        list->setColumnEditable(1, true);
        list->setMultipleSelection(true);
        list->setDragReorder(true);
        list->hooks.cellTextChange = [this](int, int) { ++edits; };
        // False leaves the click to the list, which then selects as usual; true would keep it from
        // selecting.
        list->hooks.cellClick = [this](int, int, int, int) {
            ++clicks;
            return false;
        };
        list->hooks.rowsReordered = [this](int at) {
            ++reorders;
            lastReorder = at;
        };
        list->hooks.cellAction = [this](int, int) { ++actions; };
        // The tag is worked out before its row is added, so the tags run from 1.0 for "Alpha" to
        // 5.0 for "Echo".
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
            list->addRow({QString::fromLatin1(name), QString()}, {QVariant(double(list->rowCount() + 1))});
        // Showing the list and running the pending events lays out the rows, which the tests need
        // before they ask for a cell's rectangle.
        list->show();
        QApplication::processEvents();
    }

    // In the viewport's coordinates, which is why the tests send their clicks to the viewport and
    // not to the list.
    QPoint cellCentre(int row, int column) const
    {
        return list->visualRect(list->model()->index(row, column)).center();
    }

    // Drops the rows selected at the time of the call, so select first. The height of `at` within
    // a row decides the outcome: near its top the rows land above it, near its bottom below it.
    void dropSelectionAt(QPoint at)
    {
        // The model hands the data over to the caller and the drop event does not take it, so it
        // is deleted here, after the handler has finished with it.
        QMimeData* data = list->model()->mimeData(list->selectionModel()->selectedIndexes());
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        list->dropEvent(&drop);
        delete data;
    }

    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->cell(r, 0);
        return out;
    }
};

// The counts expected after one action. Ended edits, counted in `actions`, are left to a test of
// their own.
struct Raised {
    int edits;
    int clicks;
    int reorders;
};

struct ActionCase {
    const char* what;
    std::function<void(CountingList&)> act;
    Raised raised;
};

TEST(ListBoxEvents, OnlyUserActionsRaiseEditsClicksAndReorders)
{
    const std::vector<ActionCase> cases = {
        {"filling rows from code",
         [](CountingList& l) {
             l.list->addRow({QStringLiteral("Foxtrot"), QStringLiteral("x")});
             l.list->insertRow(0, {QStringLiteral("Golf")});
         },
         {0, 0, 0}},
        {"setting cell texts and tags from code",
         [](CountingList& l) {
             // Column 1 is the editable one, so the same change typed by the user would count as
             // an edit.
             l.list->setCell(1, 1, QStringLiteral("note"));
             l.list->setCellTag(1, 1, QStringLiteral("tag"));
         },
         {0, 0, 0}},
        {"sorting from code and pressing a heading",
         [](CountingList& l) {
             l.list->sortRows(0, Qt::DescendingOrder);
             l.list->pressHeader(0);
         },
         {0, 0, 0}},
        {"opening an editor from code without typing",
         [](CountingList& l) {
             // The editor opens on the cell's present text; as nothing changes in it, no edit is
             // heard.
             l.list->editCell(2, 1);
             QApplication::processEvents();
         },
         {0, 0, 0}},
        {"typing three keys into a cell",
         [](CountingList& l) {
             l.list->editCell(2, 1);
             QApplication::processEvents();
             // The editor is found through the keyboard focus, which it has once the pending
             // events have run.
             auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             // A failed assertion leaves just this lambda; the loop below still compares the
             // counts.
             ASSERT_NE(editor, nullptr);
             // An edit is heard for every change of the text, not at the end of the edit: three
             // keys give three, and the cell already reads "abc" while the editor is open.
             QTest::keyClicks(editor, QStringLiteral("abc"));
             EXPECT_EQ(l.list->cell(2, 1), QStringLiteral("abc"));
         },
         {3, 0, 0}},
        {"clicking a cell",
         [](CountingList& l) { QTest::mouseClick(l.list->viewport(), Qt::LeftButton, {}, l.cellCentre(3, 0)); },
         {0, 1, 0}},
        {"dragging two rows to the end",
         [](CountingList& l) {
             l.list->selectRows({0, 1});
             const QRect last = l.list->visualRect(l.list->model()->index(4, 0));
             // Just inside the lower edge of "Echo", so the rows go below it. Three rows remain
             // above the moved pair, which therefore starts at row 3.
             l.dropSelectionAt(QPoint(last.center().x(), last.bottom() - 1));
             EXPECT_EQ(l.names(), (QStringList{"Charlie", "Delta", "Echo", "Alpha", "Bravo"}));
             EXPECT_EQ(l.lastReorder, 3);
         },
         {0, 0, 1}},
        // The window's reorder step runs on every drop.
        {"dropping rows where they already stand",
         [](CountingList& l) {
             l.list->selectRows({1});
             const QRect row = l.list->visualRect(l.list->model()->index(1, 0));
             // Just inside the upper edge of the dragged row itself: "Bravo" goes in above its own
             // place and stays row 1, yet the hook is called.
             l.dropSelectionAt(QPoint(row.center().x(), row.top() + 1));
             EXPECT_EQ(l.names(), (QStringList{"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
             EXPECT_EQ(l.lastReorder, 1);
         },
         {0, 0, 1}},
    };
    // Each case gets a new list, so neither counts nor row order carry over from the one before.
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        CountingList l;
        c.act(l);
        EXPECT_EQ(l.edits, c.raised.edits);
        EXPECT_EQ(l.clicks, c.raised.clicks);
        EXPECT_EQ(l.reorders, c.raised.reorders);
    }
}

TEST(ListBoxEvents, EndingAnEditRaisesOneActionAndKeepsTheText)
{
    CountingList l;
    // The Return that ends the edit is the editor's, not a key typed into
    // the list.
    int listKeys = 0;
    // Returns false so that the hook merely counts and would not swallow a key.
    l.list->hooks.keyDown = [&](QKeyEvent&) {
        ++listKeys;
        return false;
    };
    l.list->editCell(0, 1);
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("hi"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(listKeys, 0);
    // Two letters and a Return give one action: it marks the end of the edit, unlike the text
    // change hook, which hears the letters.
    EXPECT_EQ(l.actions, 1);
    EXPECT_EQ(l.list->cell(0, 1), QStringLiteral("hi"));
    // Column 0 is not editable: no editor opens.
    l.list->editCell(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

TEST(ListBoxEvents, ACellClickThatIsHandledDoesNotSelect)
{
    CountingList l;
    l.list->hooks.cellClick = [](int, int, int, int) { return true; };
    QTest::mouseClick(l.list->viewport(), Qt::LeftButton, {}, l.cellCentre(2, 0));
    EXPECT_EQ(l.list->selectedCount(), 0);
    // With the hook cleared the same click selects row 2. This also shows that the first click was
    // aimed at a row, so the zero above is the hook's doing.
    l.list->hooks.cellClick = nullptr;
    QTest::mouseClick(l.list->viewport(), Qt::LeftButton, {}, l.cellCentre(2, 0));
    EXPECT_EQ(l.list->listIndex(), 2);
}

// Type-ahead with a hand-stepped tick counter.
struct TypeAheadList : CountingList {
    // The list reads this clock on later keys and sees the ticks the test adds, so the clock has
    // to last as long as keys are sent.
    testsupport::FakeClock clock;
    TypeAheadList()
    {
        // The new rows are out of name order on purpose of the searches: "kitchen" is row 0,
        // "Attic" 1, "Bath" 2, "attic fan" 3 and "Basement" 4.
        list->deleteAllRows();
        for (const char* name : {"kitchen", "Attic", "Bath", "attic fan", "Basement"})
            list->addRow(QString::fromLatin1(name));
        list->setTypeAheadColumn(0);
        clock.ticks = 1000;
        list->setClock(clock);
        list->setFocus();
    }
};

TEST(ListBoxTypeAhead, QuickKeysSearchTogetherAndAPauseStartsAgain)
{
    TypeAheadList l;
    QTest::keyClick(l.list.get(), Qt::Key_A);
    EXPECT_EQ(l.list->listIndex(), 1);  // "Attic", case ignored
    // One tick short of the limit, so the next keys still join the "a". The clock stands still
    // while they are typed, and the final space rules out "Attic", leaving "attic fan".
    l.clock.ticks += ListBox::kTypeAheadTicks - 1;
    QTest::keyClicks(l.list.get(), QStringLiteral("ttic "));
    EXPECT_EQ(l.list->typeAheadBuffer(), QStringLiteral("attic "));
    EXPECT_EQ(l.list->listIndex(), 3);  // "attic fan"
    // A pause of exactly the limit already starts a new search.
    l.clock.ticks += ListBox::kTypeAheadTicks;
    QTest::keyClick(l.list.get(), Qt::Key_B);
    EXPECT_EQ(l.list->typeAheadBuffer(), QStringLiteral("b"));
    // "Bath" is expected although "Basement" in row 4 is the next match below the current row 3.
    EXPECT_EQ(l.list->listIndex(), 2);
    // A buffer that matches nothing leaves the selection alone.
    QTest::keyClicks(l.list.get(), QStringLiteral("zz"));
    // The clock has not moved, so the buffer had grown to "bzz".
    EXPECT_EQ(l.list->listIndex(), 2);
}

TEST(ListBoxTypeAhead, ArrowKeysStillMoveTheSelection)
{
    TypeAheadList l;
    // A key-down hook that takes only Return, as the unit list's does.
    int returns = 0;
    // The hook sees keys before the list does. False passes them on to type-ahead and to the arrow
    // keys' own handling; true ends the matter.
    l.list->hooks.keyDown = [&](QKeyEvent& key) {
        if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
            return false;
        ++returns;
        return true;
    };
    QTest::keyClick(l.list.get(), Qt::Key_K);
    ASSERT_EQ(l.list->listIndex(), 0);
    QTest::keyClick(l.list.get(), Qt::Key_Down);
    EXPECT_EQ(l.list->listIndex(), 1);
    // Down and Up cancel out, from row 1 to 2 and back, so both directions are tested.
    QTest::keyClick(l.list.get(), Qt::Key_Down);
    QTest::keyClick(l.list.get(), Qt::Key_Up);
    EXPECT_EQ(l.list->listIndex(), 1);
    QTest::keyClick(l.list.get(), Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    // Neither the arrows nor the Return taken by the hook add to the buffer or clear it.
    EXPECT_EQ(l.list->typeAheadBuffer(), QStringLiteral("k"));
}

TEST(ListBoxSorting, HookOrdersItsColumnTextsTheRestAndSelectionFollowsRows)
{
    ListBox list;
    list.setColumns(2);
    list.setMultipleSelection(true);
    // Asked for before there are rows; the index then has to keep up with adding, sorting,
    // removing and retagging.
    list.indexTagsOf(0);
    const QStringList names{"b", "C", "a"};
    const QStringList counts{"12,345", "9", "1,000"};
    for (int i = 0; i < 3; ++i)
        list.addRow({names[i], counts[i]}, {QVariant(double(i + 1))});
    // Compares column 1 as numbers. As texts "1,000" and "12,345" would both come before "9"; as
    // numbers the order is 9, 1,000, 12,345. False for column 0 leaves that column to the list's
    // own text comparison. The result is for ascending order; the list turns it round for
    // descending.
    list.hooks.compareRows = [&](int r1, int r2, int column, int& result) {
        if (column != 1)
            return false;
        const double a = list.cell(r1, 1).remove(QLatin1Char(',')).toDouble();
        const double b = list.cell(r2, 1).remove(QLatin1Char(',')).toDouble();
        result = a > b ? 1 : (a < b ? -1 : 0);
        return true;
    };
    list.selectRows({0});  // "b"
    int selectionChanges = 0;
    // Set after the selection is made, so that the count covers the sorting alone.
    list.hooks.selectionChange = [&] { ++selectionChanges; };

    list.pressHeader(1);
    EXPECT_EQ(list.cell(0, 1), QStringLiteral("9"));
    EXPECT_EQ(list.cell(2, 1), QStringLiteral("12,345"));
    // A second press on the same heading reverses the order; the press on the other heading below
    // starts ascending again.
    list.pressHeader(1);
    EXPECT_EQ(list.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(list.cell(0, 1), QStringLiteral("12,345"));
    list.pressHeader(0);
    EXPECT_EQ(list.cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(list.cell(2, 0), QStringLiteral("C"));  // letter case ignored

    // The rows now stand "a", "b", "C". "b" was selected in row 0 and is still selected in row 1;
    // as the same row stays selected, the hook hears nothing.
    EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
    EXPECT_EQ(list.cell(1, 0), QStringLiteral("b"));
    EXPECT_EQ(selectionChanges, 0);
    // The tag index follows the rows' new places.
    EXPECT_EQ(list.rowWithTag(0, 2.0), 2);
    // Removes "a", whose tag was 3.0, so "C" with tag 2.0 moves up from row 2 to row 1.
    list.removeRow(0);
    EXPECT_EQ(list.rowWithTag(0, 2.0), 1);
    EXPECT_EQ(list.rowWithTag(0, 3.0), -1);
    // Row 0 is now "b"; its old tag 1.0 must no longer be found once 7.0 replaces it.
    list.setCellTag(0, 0, 7.0);
    EXPECT_EQ(list.rowWithTag(0, 7.0), 0);
    EXPECT_EQ(list.rowWithTag(0, 1.0), -1);
}

TEST(ListBoxPainting, BackgroundHookRunsOnBelowTheLastRowAndTextHookReplacesText)
{
    ListBox list;
    list.resize(200, 200);
    list.setColumns(2);
    list.setColumnWidths(QStringLiteral("*, 50"));
    list.setDefaultRowHeight(16);
    for (int i = 0; i < 3; ++i)
        list.addRow({QStringLiteral("row"), QStringLiteral("1")});
    int maxRow = -1;
    int textCalls = 0;
    // The painter's origin is the cell's own corner, so the fill starts at 0,0 in every row. Row
    // numbers run on past the three real rows.
    list.hooks.cellBackgroundPaint = [&](QPainter& p, int row, int, const QSize& size) {
        maxRow = std::max(maxRow, row);
        if (row % 2 == 1)
            p.fillRect(QRect(QPoint(0, 0), size), QColor(0xDD, 0xDD, 0xDD));
        return false;
    };
    // True for column 0 puts the red square in place of the text; false for column 1 lets the list
    // draw its own.
    list.hooks.cellTextPaint = [&](QPainter& p, int, int column, const QSize&, int, int) {
        ++textCalls;
        if (column != 0)
            return false;
        p.fillRect(QRect(0, 0, 4, 4), Qt::red);
        return true;
    };
    list.show();
    // The picture is of the viewport, without the heading, so row r starts at 16 * r: row 5 covers
    // y 80 to 95 and is sampled at 88.
    const QImage shot = list.viewport()->grab().toImage();
    // Twelve and a half rows would fill 200 pixels; row 8 asks for nine, 144 pixels, and leaves
    // room for the heading and frame.
    EXPECT_GE(maxRow, 8);  // 200 pixels of 16-pixel rows
    EXPECT_GT(textCalls, 0);
    // Row 5 lies below the last row and is shaded all the same.
    EXPECT_EQ(shot.pixelColor(20, 5 * 16 + 8), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::red));
}

// A checked box shows its mark as plainly in the selected row as in any
// other, whether a text hook paints the row's texts or the style does.
TEST(ListBoxPainting, ACheckedBoxInTheSelectedRowShowsItsMark)
{
    for (const bool textHook : {false, true}) {
        SCOPED_TRACE(textHook ? "a text hook" : "no text hook");
        ListBox list;
        list.resize(200, 100);
        list.setColumns(2);
        list.setColumnWidths(QStringLiteral("*, 40"));
        list.setDefaultRowHeight(16);
        list.setColumnCheckBox(1, true);
        for (int i = 0; i < 2; ++i) {
            list.addRow({QStringLiteral("row")});
            list.setCellCheck(i, 1, true);
        }
        // The hook paints nothing itself, but its being set is what makes this run differ from the
        // first.
        if (textHook)
            list.hooks.cellTextPaint = [](QPainter&, int, int, const QSize&, int, int) { return false; };
        list.show();
        // Clicks column 0, because a click on the box in column 1 would toggle it.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(0, 0)).center());
        ASSERT_TRUE(list.isSelected(0));
        const QImage shot = list.viewport()->grab().toImage();
        // Pixels of the mark: dark as the list's text.
        const auto markPixels = [&](int row) {
            const QRect cell = list.visualRect(list.model()->index(row, 1));
            int dark = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (qGray(shot.pixel(x, y)) < 90)
                        ++dark;
            return dark;
        };
        const int unselected = markPixels(1);
        // The unselected row is the measure for the selected one. Without a mark there, half of it
        // would be zero and the next check would pass on anything.
        ASSERT_GT(unselected, 5);
        EXPECT_GE(markPixels(0), unselected / 2) << "selected " << markPixels(0) << ", unselected " << unselected;
        if (!testsupport::samplesFolder().isEmpty())
            shot.save(QDir(testsupport::samplesFolder())
                          .filePath(QStringLiteral("list_check_selected_%1.png").arg(textHook ? "hook" : "style")));
    }
}

// A check box column: the user's click toggles it and is heard, code sets
// it silently; a row tag travels with its row through a drag.
TEST(ListBoxEvents, CheckBoxCellsAndRowTagsFollowTheirRows)
{
    CountingList l;
    l.list->setColumnCheckBox(1, true);
    std::vector<std::pair<int, int>> toggles;
    l.list->hooks.cellCheckChange = [&](int row, int column) { toggles.emplace_back(row, column); };
    for (int r = 0; r < l.list->rowCount(); ++r)
        l.list->setRowTag(r, QStringLiteral("tag of ") + l.list->cell(r, 0));
    // Row 2, "Charlie", is the row dragged below, so its box can be followed to its new place.
    l.list->setCellCheck(2, 1, true);
    EXPECT_TRUE(l.list->cellCheck(2, 1));
    EXPECT_FALSE(l.list->cellCheck(2, 0)) << "not a check box column";
    EXPECT_TRUE(toggles.empty());

    const QRect cell = l.list->visualRect(l.list->model()->index(1, 1));
    // Nine pixels in from the cell's left edge lies on the box.
    QTest::mouseClick(l.list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 9, cell.center().y()));
    EXPECT_TRUE(l.list->cellCheck(1, 1));
    // Stops the test before toggles[0] is read from an empty list.
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0], std::make_pair(1, 1));
    // A row added later gets its box too, cleared.
    const int added = l.list->addRow({QStringLiteral("Foxtrot")});
    EXPECT_FALSE(l.list->cellCheck(added, 1));

    l.list->setListIndex(2);
    // Three pixels above the centre of "Alpha" is still in its upper part, so "Charlie" lands
    // above it and "Alpha" becomes row 1.
    l.dropSelectionAt(l.cellCentre(0, 0) - QPoint(0, 3));
    EXPECT_EQ(l.names().first(), QStringLiteral("Charlie"));
    EXPECT_EQ(l.list->rowTag(0).toString(), QStringLiteral("tag of Charlie"));
    EXPECT_TRUE(l.list->cellCheck(0, 1));
    EXPECT_EQ(l.list->rowTag(1).toString(), QStringLiteral("tag of Alpha"));
}

// Removing a row never selects another one: the selection keeps the rows
// that were selected and still stand, whichever row was current, and the
// selection hook hears what is left.
TEST(ListBoxRows, RemovingARowSelectsNoOtherRow)
{
    const struct {
        const char* what;
        bool multiple;
        // Must not be empty: its last entry is made the current row.
        std::vector<int> selected;
        int removed;
        QStringList selectedAfter;
    } cases[] = {
        {"single: the selected row", false, {2}, 2, {}},
        {"single: the selected last row", false, {4}, 4, {}},
        {"single: another row", false, {1}, 3, {"Bravo"}},
        {"several: the current row", true, {1, 2}, 2, {"Bravo"}},
        {"several: a row not selected", true, {0, 3}, 1, {"Alpha", "Delta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingList l;
        l.list->setMultipleSelection(c.multiple);
        l.list->selectRows(c.selected);
        // NoUpdate moves the current row without touching the selection, so the two can be set
        // apart.
        l.list->setCurrentItem(l.list->topLevelItem(c.selected.back()), 0, QItemSelectionModel::NoUpdate);
        // Stays -1 if the hook is silent, which is accepted; if it is called several times, the
        // last count is the one checked.
        int heard = -1;
        l.list->hooks.selectionChange = [&] { heard = l.list->selectedCount(); };
        l.list->removeRow(c.removed);
        QApplication::processEvents();
        // Compared by name, since rows below the removed one move up: "Delta" goes from row 3 to
        // row 2.
        QStringList after;
        for (const int row : l.list->selectedRows())
            after << l.list->cell(row, 0);
        EXPECT_EQ(after, c.selectedAfter);
        if (heard >= 0) {
            EXPECT_EQ(heard, int(c.selectedAfter.size())) << "the hook's last word";
        }
    }
}

// Column widths: the user drags a heading's edge to widen a column unless
// the list's columns are fixed; fixed columns still take the widths given,
// and a list whose rows can be dragged shows no drop indicator.
TEST(ListBoxColumns, FixedColumnsKeepTheirWidthsWhenTheUserDragsAHeadingEdge)
{
    for (const bool resizable : {true, false}) {
        SCOPED_TRACE(resizable ? "resizable" : "fixed");
        CountingList l;
        if (!resizable)
            l.list->setResizableColumns(false);
        // Given after the columns are fixed, to show that code can still set widths. A plain 120
        // gives the drag a known start: 120 + 40 = 160 when it takes effect.
        l.list->setColumnWidths(QStringLiteral("120, 100"));
        EXPECT_EQ(l.list->header()->sectionSize(0), 120);
        const int width = testsupport::dragHeadingEdge(*l.list, 0, 40);
        EXPECT_EQ(width, resizable ? 160 : 120);
        EXPECT_FALSE(l.list->showDropIndicator());
    }
}

}  // namespace
