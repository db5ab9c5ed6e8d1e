// The "+" menu of units in the graph and gauge editors on a 1366x768
// screen, through the real menu: with thousands of units every unit is
// reached with the keyboard, each in its place in name order, every menu
// opened lies on the screen, and the mouse reaches a unit deep in the
// menu. The grouping itself (how many rows, the groups' titles) is tested
// on its own below.

#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ChildTestRun.h"
#include "tests/support/FakeServices.h"
#include "tests/support/OffscreenScreen.h"
#include "tests/ui/CatalogueUnits.h"
#include "tests/ui/EditorWindows.h"
#include "ui/common/LongMenu.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

using namespace graphtest;

const QSize kScreen(1366, 768);

// True in a process whose screen is 1366x768; otherwise the test has run
// in a child process on such a screen, and its result is this test's.
bool onASmallScreen()
{
    if (QGuiApplication::primaryScreen()->size() == kScreen)
        return true;
    QTemporaryDir dir;
    const QString platform = dir.isValid() ? testsupport::OffscreenPlatformOn(dir.path(), kScreen) : QString();
    if (platform.isEmpty()) {
        ADD_FAILURE() << "no screen configuration could be written";
        return false;
    }
    testsupport::runThisTestOn(platform);
    return false;
}

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::activePopupWidget(), key);
}

// What a walk through the open menus found.
struct Walk {
    QStringList units;
    QStringList offScreen;
    // Rows that lie off the screen, wholly or partly.
    int rowsOffScreen = 0;
    QStringList faults;
    int menus = 0;
};

// Goes through `menu` with the arrow keys, each group opened with Right and
// left with Left; the last unit of all is chosen with Return.
void walkWithKeys(QMenu* menu, int total, Walk& walk)
{
    ++walk.menus;
    const QRect screen = menu->screen()->availableGeometry();
    if (!screen.contains(menu->geometry()))
        walk.offScreen << menu->title();
    QList<QAction*> rows;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            rows << action;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (menu->activeAction() != rows[i]) {
            walk.faults << QStringLiteral("row %1 of %2 is not the active one").arg(i).arg(menu->title());
            return;
        }
        const QRect row = menu->actionGeometry(rows[i]).translated(menu->pos());
        walk.rowsOffScreen += !screen.contains(row);
        if (QMenu* group = rows[i]->menu()) {
            press(Qt::Key_Right);
            if (openMenu() != group) {
                walk.faults << QStringLiteral("Right did not open %1").arg(group->title());
                return;
            }
            walkWithKeys(group, total, walk);
            if (walk.units.size() == total || !walk.faults.isEmpty())
                return;
            press(Qt::Key_Left);
        } else {
            walk.units << rows[i]->text();
            if (walk.units.size() == total) {
                press(Qt::Key_Return);
                return;
            }
        }
        if (i + 1 < rows.size())
            press(Qt::Key_Down);
    }
}

// With the mouse: the last row of every menu on the way down, then the
// middle row of the last menu, clicked. Its text, or empty on a fault.
QString pointAndClick(QStringList& faults)
{
    QMenu* menu = openMenu();
    int level = 0;
    while (menu) {
        // Each menu on the way down, for a person to look at.
        if (!testsupport::samplesFolder().isEmpty())
            menu->grab().save(
                QDir(testsupport::samplesFolder()).filePath(QStringLiteral("unit_menu_level_%1.png").arg(level++)));
        const QList<QAction*> rows = menu->actions();
        QAction* last = rows.isEmpty() ? nullptr : rows.last();
        if (!last) {
            faults << QStringLiteral("an empty menu");
            return {};
        }
        if (QMenu* group = last->menu()) {
            QTest::mouseMove(menu, menu->actionGeometry(last).center());
            if (!QTest::qWaitFor([&] { return group->isVisible(); }, 3000)) {
                faults << QStringLiteral("pointing did not open %1").arg(group->title());
                return {};
            }
            menu = group;
            continue;
        }
        QAction* middle = rows[rows.size() / 2];
        const QString text = middle->text();
        QTest::mouseMove(menu, menu->actionGeometry(middle).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(middle).center());
        return text;
    }
    faults << QStringLiteral("no menu open");
    return {};
}

enum class Editor { Graph, Gauge };

struct Case {
    Editor editor;
    int units;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << (c.editor == Editor::Graph ? "graph editor, " : "gauge editor, ") << c.units << " units";
}

class LongUnitMenu : public GraphTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graphModel.views = &windowViews;
        GraphEditorStartup::Install(bar, services, graphModel);
        GaugeEditorStartup::Install(bar, services, catalogue, graphModel);
    }
    void TearDown() override
    {
        testsupport::deleteEditorWindows();
        GraphTest::TearDown();
    }

    // The editor of `graph` on its Units tab, shown; its "+" button.
    QToolButton* openOnUnits(const GraphRef& graph)
    {
        graph->ShowEditWindow();
        QWidget* window = nullptr;
        QToolButton* add = nullptr;
        if (auto* editor = dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow)) {
            editor->TabPanel1()->setCurrentIndex(1);
            window = editor;
            add = editor->AddUnitbutton();
        } else if (auto* gauge = dynamic_cast<GaugeSetupWindow*>(graph->myEditGaugeWindow)) {
            gauge->TabPanel1()->setCurrentIndex(0);
            window = gauge;
            add = gauge->AddUnitbutton();
        }
        if (!window)
            return nullptr;
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return add;
    }

    testsupport::FakeServices fakes;
    // The real menus, not the scripted prompts.
    ui::QtPrompts realPrompts;
    Services services{fakes.clock, fakes.keys, fakes.files, realPrompts};
    MenuBar1 bar;
    GraphWindowStartup::Views windowViews{
        bar, realPrompts, GraphEditorStartup::EditorMaker(services, graphModel.state, bar),
        GaugeEditorStartup::EditorMaker(services, graphModel.state, catalogue, bar)};
};

TEST_P(LongUnitMenu, EveryUnitIsReachedInNameOrderAndAddedWhenChosen)
{
    if (!onASmallScreen())
        return;
    const Case c = GetParam();
    // Names in no order, in mixed letter case; the unit chosen last has
    // files of its own, as a series needs.
    const QStringList words{"attic", "Boiler", "cellar", "Den", "east wing", "Freezer", "garage", "Hall"};
    for (int i = 0; i < c.units - 1; ++i) {
        const int k = int((qint64(i) * 7919) % (c.units - 1));
        catalogueunits::addUnit(catalogue, 1000 + i, QStringLiteral("%1 %2").arg(words[k % words.size()]).arg(k), 0);
    }
    makeUnit(QStringLiteral("Zone valve"), 7);
    QStringList expected;
    for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i)
        expected << catalogue.GetDatabaseByIndex(i)->name;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    ASSERT_EQ(expected.last(), QStringLiteral("Zone valve"));

    const GraphRef graph = addGraph(QStringLiteral("Den"), 50, c.editor == Editor::Gauge ? "gauge" : "graph");
    QToolButton* add = openOnUnits(graph);
    ASSERT_NE(add, nullptr);

    Walk walk;
    QTimer::singleShot(0, [&] {
        if (!openMenu()) {
            walk.faults << QStringLiteral("no menu open");
            return;
        }
        press(Qt::Key_Down);
        walkWithKeys(openMenu(), int(expected.size()), walk);
        // A walk that failed leaves the menu open: close it.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(walk.faults.join(u'\n').toStdString(), "");
    EXPECT_EQ(walk.offScreen.join(u'\n').toStdString(), "") << "menus not wholly on the screen";
    EXPECT_EQ(walk.rowsOffScreen, 0);
    ASSERT_EQ(walk.units.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(walk.units[i].toStdString(), expected[i].toStdString()) << "row " << i;
    EXPECT_GT(walk.menus, 1);
    ASSERT_EQ(graph->MyQueries.size(), 1u) << "the unit chosen is added";
    ASSERT_TRUE(graph->MyQueries[0]->MyUnit);
    EXPECT_EQ(graph->MyQueries[0]->MyUnit->name, QStringLiteral("Zone valve"));

    // The mouse reaches a unit deep in the menu: a unit without files is
    // still found by its name, and adding it asks nothing.
    QString clicked;
    QStringList faults;
    QTimer::singleShot(0, [&] {
        clicked = pointAndClick(faults);
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
    EXPECT_FALSE(clicked.isEmpty());
    const auto added = std::find_if(graph->MyQueries.begin(), graph->MyQueries.end(), [&](const auto& series) {
        return series->MyUnit && series->MyUnit->name == clicked;
    });
    EXPECT_NE(added, graph->MyQueries.end()) << clicked.toStdString() << " is added";
}

INSTANTIATE_TEST_SUITE_P(Homes, LongUnitMenu,
                         ::testing::Values(Case{Editor::Graph, 3000}, Case{Editor::Gauge, 3000},
                                           Case{Editor::Graph, 30000}, Case{Editor::Gauge, 30000}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.editor == Editor::Graph ? "graph_" : "gauge_") +
                                    std::to_string(info.param.units) + "_units";
                         });

// ---- the grouping ----

// What a menu filled with FillLongMenu shows, every group opened as the
// user opens it: the rows in order, the titles of the groups at the top,
// the most rows one menu holds and how deep the groups go.
struct Shown {
    QStringList rows;
    QStringList topTitles;
    // Every group's title, each level's in order, a group's own groups
    // after it in brackets.
    QString titles;
    qsizetype widest = 0;
    int depth = 0;
};

void collect(QMenu& menu, Shown& shown, int depth)
{
    shown.widest = std::max(shown.widest, menu.actions().size());
    shown.depth = std::max(shown.depth, depth);
    for (QAction* action : menu.actions()) {
        if (QMenu* group = action->menu()) {
            if (depth == 1)
                shown.topTitles << group->title();
            shown.titles += (shown.titles.isEmpty() || shown.titles.endsWith(QLatin1Char('[')) ? "" : " | ") +
                            group->title() + QStringLiteral(" [");
            if (!group->isEmpty())
                ADD_FAILURE() << "a group is filled before it opens";
            emit group->aboutToShow();
            collect(*group, shown, depth + 1);
            if (shown.titles.endsWith(QStringLiteral(" [")))
                shown.titles.chop(2);
            else
                shown.titles += QLatin1Char(']');
        } else {
            shown.rows << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    }
}

std::vector<PopupRow> numbered(int count)
{
    std::vector<PopupRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("unit %1").arg(i, 5, 10, QLatin1Char('0')), i});
    return rows;
}

TEST(LongMenu, RowsThatDoNotFitGoIntoGroupsThatDo)
{
    struct Row {
        const char* how;
        std::vector<PopupRow> rows;
        int perMenu;
        int depth;
    };
    std::vector<PopupRow> withCurrent = numbered(100);
    PopupRow separator;
    separator.separator = true;
    withCurrent.insert(withCurrent.begin(), {{QStringLiteral("unit 00042"), 42}, separator});
    const std::vector<Row> table = {
        {"fewer than fit", numbered(5), 10, 1},
        {"as many as fit", numbered(10), 10, 1},
        {"one more", numbered(11), 10, 2},
        {"a thousand", numbered(1000), 10, 3},
        {"thirty thousand, 32 a menu", numbered(30000), 32, 3},
        {"thirty thousand, 31 a menu", numbered(30000), 31, 4},
        {"a current choice above", withCurrent, 10, 3},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.how);
        QMenu menu;
        ui::FillLongMenu(menu, row.rows, row.perMenu);
        Shown shown;
        collect(menu, shown, 1);
        QStringList expected;
        for (const PopupRow& r : row.rows)
            expected << (r.separator ? QStringLiteral("-") : r.text);
        EXPECT_TRUE(shown.rows == expected) << shown.rows.size() << " rows shown of " << expected.size();
        EXPECT_LE(shown.widest, row.perMenu);
        EXPECT_EQ(shown.depth, row.depth);
    }

    // The current choice stays at the top, above the groups.
    QMenu menu;
    ui::FillLongMenu(menu, withCurrent, 10);
    ASSERT_GE(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("unit 00042"));
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_NE(menu.actions()[2]->menu(), nullptr);

    // A row's tag is what its action carries, in a group too.
    QMenu deep;
    const std::vector<PopupRow> rows = numbered(50);
    ui::FillLongMenu(deep, rows, 10);
    QMenu* group = deep.actions().last()->menu();
    ASSERT_NE(group, nullptr);
    emit group->aboutToShow();
    EXPECT_EQ(group->actions().last()->data(), QVariant(49));
}

// A group is titled by the starts of its first and last rows, each long
// enough to tell it from the row across the group's edge and from the
// other end of its own group; texts are shown as they are.
TEST(LongMenu, GroupsAreTitledByTheStartsOfTheirFirstAndLastRows)
{
    const auto titles = [](const QStringList& texts, int perMenu) {
        std::vector<PopupRow> rows;
        for (const QString& text : texts)
            rows.push_back({text, text});
        QMenu menu;
        ui::FillLongMenu(menu, rows, perMenu);
        Shown shown;
        collect(menu, shown, 1);
        return shown.topTitles.join(QStringLiteral(" | ")).toStdString();
    };
    EXPECT_EQ(titles({"Attic", "Bath", "Bed", "Cellar"}, 2), "A – Ba | Be – C");
    EXPECT_EQ(titles({"unit 0001", "unit 0002", "unit 0003", "unit 0101"}, 2),
              "unit 0001 – unit 0002 | unit 0003 – unit 01");
    EXPECT_EQ(titles({"R&D lab", "R&D office", "Salt & Pepper", "Store"}, 2), "R&&D l – R&&D o | Sa – St");
    // Names alike but for letter case are told apart by what follows, or
    // shown whole.
    EXPECT_EQ(titles({"lamp", "Lamp 2", "LAMP 3", "lamp 4"}, 2), "lamp – Lamp 2 | LAMP 3 – lamp 4");

    // The groups inside a group are told from the rows beside that group
    // too: the first one inside "Hall 325 – Hall 9" read "Hall 3 – Hall 4",
    // as if it held the group before it.
    std::vector<PopupRow> rows;
    for (const char* text : {"Hall 1", "Hall 300", "Hall 310", "Hall 324", "Hall 325", "Hall 4", "Hall 41", "Hall 9"})
        rows.push_back({QString::fromLatin1(text), 0});
    QMenu menu;
    ui::FillLongMenu(menu, rows, 2);
    Shown shown;
    collect(menu, shown, 1);
    EXPECT_EQ(shown.titles.toStdString(), "Hall 1 – Hall 324 [Hall 1 – Hall 30 | Hall 31 – Hall 324] | "
                                          "Hall 325 – Hall 9 [Hall 325 – Hall 4 | Hall 41 – Hall 9]");
}

}  // namespace

