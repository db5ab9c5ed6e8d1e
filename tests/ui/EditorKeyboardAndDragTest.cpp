// The two editors as the user drives them with the keyboard and the mouse:
// the Tab key's way through a page (indexes count within each parent, a
// group's controls at the group's place, bevel buttons skipped), and a
// real pointer drag in each list whose rows can be dragged to a new order.

#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ChildTestRun.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/EditorWindows.h"
#include "tests/ui/FocusChain.h"
#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/gaugeeditor/GaugeSetupWindow.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace graphtest;

// The key of the start of a zone, which both zone lists show.
const QString kZoneStart = QStringLiteral("zoneStart");

class EditorKeyboardAndDragTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graphModel.views = &windowViews;
        GraphEditorStartup::Install(bar, services.services, graphModel);
        GaugeEditorStartup::Install(bar, services.services, catalogue, graphModel);
    }

    void TearDown() override
    {
        testsupport::deleteEditorWindows();
        m_graph.reset();
        GraphTest::TearDown();
    }

    // A graph or gauge with four series (units "A" to "D") and four zones
    // (starting at 0, 10, 20, 30), opened in its editor.
    QWidget* openEditor(const QString& kind, const std::vector<std::pair<QString, QString>>& keys = {})
    {
        const bool gauge = kind == QLatin1String("gauge");
        GraphRef graph = addGraph(gauge ? QStringLiteral("Dial") : QStringLiteral("House"),
                                  (gauge ? 8100 : 8200) + double(++m_opened), kind);
        for (const auto& [key, value] : keys)
            graph->MyXML->SetStringValue(key, value);
        m_graph = graph;
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            const QString name = QString::fromLatin1(names[i]);
            IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(name);
            graph->AddUnit(unit ? unit : makeUnit(name, 100 + i));
            auto zone = std::make_shared<CXML>();
            zone->Name = QStringLiteral("zone");
            zone->SetStringValue(kZoneStart, QString::number(i * 10));
            graph->MyXML->InsertContainer(zone);
        }
        graph->ShowEditWindow();
        QWidget* editor =
            gauge ? dynamic_cast<QWidget*>(graph->myEditGaugeWindow) : dynamic_cast<QWidget*>(graph->MyEditWindow);
        EXPECT_NE(editor, nullptr);
        if (editor) {
            editor->show();
            editor->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        }
        return editor;
    }

    // The preferences file: forget it, then see whether a save wrote it.
    void forgetSave() { QFile::remove(graphModel.state.PrefFolder.NativePath()); }
    bool saved() const { return QFile::exists(graphModel.state.PrefFolder.NativePath()); }

    int m_opened = 0;
    // The graph of the editor opened last.
    GraphRef m_graph;
    testsupport::FakeServices services;
    MenuBar1 bar;
    GraphWindowStartup::Views windowViews{
        bar, services.prompts, GraphEditorStartup::EditorMaker(services.services, graphModel.state, bar),
        GaugeEditorStartup::EditorMaker(services.services, graphModel.state, catalogue, bar)};
};

// ---- Tab order ----

struct TabCase {
    const char* what;
    const char* kind;  // "graph" or "gauge"
    // Settings of the graph (here: the axis fields enabled).
    std::vector<std::pair<QString, QString>> keys;
    int page;
    const char* start;
    // The chain from `start` on, within the page, as the layout's indexes
    // give it per parent.
    QStringList chain;
    // What real Tab presses reach from `start`: the enabled controls of the
    // chain (the time frame date and the pointer sliders start disabled),
    // then on past the tab panel.
    QStringList tabbed;
};

const TabCase kTabCases[] = {
    {"graph editor, Layout page: the axis group in its own order, then the image group, then the page",
     "graph",
     {{"Autoscale0", "false"}, {"Autoscale1", "false"}, {"autoBinaryLabelSize", "false"}},
     0,
     "YAxisStartField",
     {"YAxisStartField",
      "YAxisEndField",
      "YAxisStartField1",
      "YAxisEndField1",
      "BinaryLabelsWidthField",
      "AutoscaleSecondaryCheckbox",
      "AutoscaleCheckbox",
      "AutosizeBinaryLabelsCheckbox",
      "DrawLegendCheckbox",
      "SaveFileCheckbox",
      "AppendDateCheckbox",
      "SaveAsPopup",
      "DrawVertLinesCheckbox",
      "DrawHorizLinesCheckbox",
      "YAxisUnitsField1",
      "YAxisUnitsField",
      "HeightPopup",
      "WidthPopup",
      "TimeFrameDate",
      "TimeFramePopup",
      "NameField",
      "FontPopup"},
     {"YAxisEndField",
      "YAxisStartField1",
      "YAxisEndField1",
      "BinaryLabelsWidthField",
      "AutoscaleSecondaryCheckbox",
      "AutoscaleCheckbox",
      "AutosizeBinaryLabelsCheckbox",
      "DrawLegendCheckbox",
      "SaveFileCheckbox",
      "AppendDateCheckbox",
      "SaveAsPopup",
      "DrawVertLinesCheckbox",
      "DrawHorizLinesCheckbox",
      "YAxisUnitsField1",
      "YAxisUnitsField",
      "HeightPopup",
      "WidthPopup",
      "TimeFramePopup",
      "NameField",
      "FontPopup"}},
    {"gauge editor, Units page: the list, the legend box, the three sliders; the bevel buttons are skipped",
     "gauge",
     {},
     0,
     "unitListbox",
     {"unitListbox", "DrawLegendChecbox", "StartSlider", "EndSlider", "WidthSlider"},
     {"DrawLegendChecbox", "FontPopup", "GaugeTypePopup"}},
};

TEST_F(EditorKeyboardAndDragTest, TabFollowsEachParentsOwnIndexes)
{
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(c.what);
        QWidget* editor = openEditor(QString::fromLatin1(c.kind), c.keys);
        ASSERT_NE(editor, nullptr);
        auto* panel = editor->findChild<QTabWidget*>(QStringLiteral("TabPanel1"));
        ASSERT_NE(panel, nullptr);
        panel->setCurrentIndex(c.page);
        QApplication::processEvents();
        auto* start = editor->findChild<QWidget*>(QString::fromLatin1(c.start));
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(testsupport::focusChainFrom(start, int(c.chain.size())).join(u' ').toStdString(),
                  c.chain.join(u' ').toStdString());
        EXPECT_EQ(testsupport::tabPresses(start, int(c.tabbed.size())).join(u' ').toStdString(),
                  c.tabbed.join(u' ').toStdString());
        delete editor;
    }
}

// ---- real drag ----

// On the offscreen platform QDrag::exec returns at once with no drop (its
// platform drag does nothing), so what QAbstractItemView::startDrag does
// with the drop's answer never runs there. The minimal platform keeps Qt's
// own in-process drag (QSimpleDrag): exec runs a drag loop fed by the
// application's mouse events, delivers the drop to the widget under the
// pointer, returns the action the drop answered, and startDrag acts on it
// as on a desktop (a "move" removes the dragged rows from the source). So
// the drag tests run again in a child process on that platform: true when
// this process is the one that drags; otherwise the child's result is this
// test's.
bool dragsHere()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return true;
    testsupport::runThisTestOn(QStringLiteral("minimal:enable_fonts"));
    return false;
}

// The user's drag in `list`: presses at `from`, moves until Qt starts the
// drag, and within the drag's own loop moves to `to` and releases there.
void dragWithThePointer(ListBox& list, QPoint from, QPoint to)
{
    QWidget* viewport = list.viewport();
    QTimer inTheDrag;
    inTheDrag.setSingleShot(true);
    bool released = false;
    QObject::connect(&inTheDrag, &QTimer::timeout, &list, [&] {
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        released = true;
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    inTheDrag.start(0);
    const int step = QApplication::startDragDistance() + 2;
    for (int i = 1; i <= 3 && !released; ++i)
        QTest::mouseMove(viewport, from + QPoint(step * i, 0));
    if (!released) {
        // No drag started: the release still ends the press.
        inTheDrag.stop();
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    }
    QApplication::processEvents();
}

QStringList columnTexts(const ListBox& list, int column)
{
    QStringList texts;
    for (int r = 0; r < list.rowCount(); ++r)
        texts << list.cell(r, column);
    return texts;
}

struct DragCase {
    const char* what;
    const char* kind;
    int page;
    const char* list;
    // The cell pressed to start the drag, and the column read back.
    int pressColumn;
    int readColumn;
    QStringList before;
    // Whether the window stores the series order after a drop.
    bool series;
};

const DragCase kDragCases[] = {
    {"graph editor, series list, dragged by its unit name",
     "graph",
     1,
     "UnitListbox",
     0,
     0,
     {"A", "B", "C", "D"},
     true},
    {"graph editor, zone list, dragged by the start cell that opens its editor",
     "graph",
     2,
     "ZoneListbox",
     1,
     1,
     {"0", "10", "20", "30"},
     false},
    {"gauge editor, series list, dragged by the display name cell that opens its editor",
     "gauge",
     0,
     "unitListbox",
     1,
     0,
     {"A", "B", "C", "D"},
     true},
    {"gauge editor, zone list, dragged by its check box cell",
     "gauge",
     1,
     "ZoneListbox",
     6,
     0,
     {"0", "10", "20", "30"},
     false},
};

// A real pointer drag of the last of four rows to the top leaves all four
// rows, in the dropped order, and the series take that order.
TEST_F(EditorKeyboardAndDragTest, ARealDragOfTheLastRowToTheTopKeepsEveryRow)
{
    if (!dragsHere())
        return;
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.what);
        QWidget* editor = openEditor(QString::fromLatin1(c.kind));
        ASSERT_NE(editor, nullptr);
        editor->findChild<QTabWidget*>(QStringLiteral("TabPanel1"))->setCurrentIndex(c.page);
        QApplication::processEvents();
        auto* list = editor->findChild<ListBox*>(QString::fromLatin1(c.list));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(columnTexts(*list, c.readColumn), c.before);

        const QRect last = list->visualRect(list->model()->index(3, c.pressColumn));
        const QRect top = list->visualRect(list->model()->index(0, c.pressColumn));
        forgetSave();
        // The right part of the cell: clear of a check box at its left.
        dragWithThePointer(*list, QPoint(last.right() - 8, last.center().y()), QPoint(top.right() - 8, top.top() + 2));

        const QStringList dropped{c.before[3], c.before[0], c.before[1], c.before[2]};
        EXPECT_EQ(columnTexts(*list, c.readColumn).join(u' ').toStdString(), dropped.join(u' ').toStdString());
        if (c.series) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return saved(); }, 5000)) << "no reorder ran";
            QStringList order;
            for (const auto& series : m_graph->MyQueries)
                order << (series->MyUnit ? series->MyUnit->name : QString());
            EXPECT_EQ(order.join(u' ').toStdString(), dropped.join(u' ').toStdString());
        }
        delete editor;
        QApplication::processEvents();
    }
}

// A drop that leaves the rows where they were still stores the order: the
// reorder step runs on every drop.
TEST_F(EditorKeyboardAndDragTest, ADropThatKeepsTheOrderStillStoresIt)
{
    if (!dragsHere())
        return;
    for (const char* kind : {"graph", "gauge"}) {
        SCOPED_TRACE(kind);
        const bool gauge = QLatin1String(kind) == QLatin1String("gauge");
        QWidget* editor = openEditor(QString::fromLatin1(kind));
        ASSERT_NE(editor, nullptr);
        editor->findChild<QTabWidget*>(QStringLiteral("TabPanel1"))->setCurrentIndex(gauge ? 0 : 1);
        QApplication::processEvents();
        auto* list = editor->findChild<ListBox*>(gauge ? QStringLiteral("unitListbox") : QStringLiteral("UnitListbox"));
        ASSERT_NE(list, nullptr);
        forgetSave();
        // The first row, dropped on the upper half of the second: before
        // the second row, where it stood. (Qt refuses a drop on the dragged
        // row itself.)
        const int column = gauge ? 5 : 0;
        const QRect first = list->visualRect(list->model()->index(0, column));
        const QRect second = list->visualRect(list->model()->index(1, column));
        dragWithThePointer(*list, QPoint(first.right() - 30, first.center().y()),
                           QPoint(second.right() - 8, second.top() + 2));
        EXPECT_EQ(columnTexts(*list, 0).join(u' ').toStdString(), "A B C D");
        EXPECT_TRUE(testsupport::waitUntil([&] { return saved(); }, 3000)) << "no reorder ran";
        delete editor;
        QApplication::processEvents();
    }
}

}  // namespace
