// The graph editor's series list over a list of its own: the rows a graph
// gives, each cell click and menu choice reaching its row's series, the
// preview and the saved preferences; the change-unit menu, adding, removing
// and reordering, with one unit shown in two series.

#include "ui/grapheditor/GraphSeriesList.h"

#include "graphs/series/SavedQueryKeys.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/ListBox.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace graphtest;
namespace SQ = SavedQueryKeys;
using SQ::kColor;
using SQ::kDiscreteIndex;
using SQ::kDisplayName;
using SQ::kElementName;
using SQ::kMouseOver;
using SQ::kPlotType;
using SQ::kPointType;
using SQ::kScaleIndex;
using SQ::kTrans;
using testsupport::ScriptedPrompts;
using L = GraphSeriesList;

struct DropList : ListBox {
    using ListBox::dropEvent;
};

// The editor's "Units" tab as far as the series list needs it: the list
// laid out as the window lays it out, the two buttons, the reorder timer.
struct UnitsTab {
    QWidget window;
    DropList* list = new DropList;
    QToolButton* add = new QToolButton(&window);
    QToolButton* remove = new QToolButton(&window);
    QTimer* reorderTimer = new QTimer(&window);
    bool settingUp = false;
    int displays = 0;
    int titleTimerArms = 0;
    std::unique_ptr<GraphSeriesList> series;

    explicit UnitsTab(const GraphRef& graph)
    {
        window.setObjectName(QStringLiteral("GraphSetupWindow"));
        window.resize(891, 200);
        list->setParent(&window);
        list->setGeometry(82, 10, 761, 161);
        list->setColumns(L::kColumnCount);
        list->setColumnWidths(QStringLiteral("175,200,45,65,65,90,65,*"));
        list->setDefaultRowHeight(14);
        list->setDragReorder(true);
        list->setVerticalGridLines(true);
        add->setGeometry(40, 10, 30, 26);
        add->setText(QStringLiteral("+"));
        remove->setGeometry(40, 35, 30, 26);
        remove->setText(QStringLiteral("-"));
        remove->setEnabled(false);
        reorderTimer->setInterval(100);
        GraphSeriesList::Window w;
        w.widget = &window;
        w.graph = [graph] { return graph.get(); };
        w.settingUp = [this] { return settingUp; };
        w.updateDisplay = [this, graph] {
            ++displays;
            graph->BuildGraph();
        };
        w.armTitleUpdateTimer = [this] { ++titleTimerArms; };
        series = std::make_unique<GraphSeriesList>(w, *list, *add, *remove, *reorderTimer);
        window.show();
        QApplication::processEvents();
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->cell(r, c);
        return out;
    }

    // Drags the selected row to stand before `before`, as the user drops it.
    void dragRowTo(int row, int before)
    {
        list->setListIndex(row);
        const QRect target = before < list->rowCount()
                                 ? list->visualRect(list->model()->index(before, 0))
                                 : list->visualRect(list->model()->index(list->rowCount() - 1, 0));
        const QPoint at = before < list->rowCount() ? QPoint(target.center().x(), target.top() + 2)
                                                    : QPoint(target.center().x(), target.bottom() - 1);
        QMimeData* data = list->model()->mimeData(list->selectionModel()->selectedIndexes());
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        list->dropEvent(&drop);
        delete data;
    }
};

class GraphSeriesListTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        lamp = makeUnit(QStringLiteral("Lamp"), 10);
        heater = makeUnit(QStringLiteral("heater"), 20);
        door = makeUnit(QStringLiteral("Door"), 30);
        attic = makeUnit(QStringLiteral("Attic"), 40);
        graph = addGraph(QStringLiteral("House"), 5);
        graph->AddUnit(lamp);
        graph->AddUnit(heater);
        graph->AddUnit(door);
    }

    void TearDown() override
    {
        tab.reset();
        graph.reset();
        GraphTest::TearDown();
    }

    UnitsTab& open()
    {
        tab = std::make_unique<UnitsTab>(graph);
        tab->settingUp = true;
        tab->series->BuildSelectedUnitDisplay();
        tab->series->BuildAvailableUnitsList();
        tab->settingUp = false;
        return *tab;
    }

    // A second series of `unit`, as the change-unit menu can make one.
    SavedQueryRef addDuplicate(const IndexSupport::UnitRef& unit)
    {
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(unit);
        graph->MyQueries.push_back(series);
        graph->MyXML->InsertContainer(series->MyXML);
        return series;
    }

    // The graph's "SavedQuery" elements as the preferences file holds them.
    std::vector<CXMLRef> savedSeries() const
    {
        CXML saved;
        EXPECT_EQ(saved.loadFromFile(Globals::PrefFolder), CXMLLoadResult::Read);
        std::vector<CXMLRef> out;
        const CXMLRef graphs = saved.GetContainer(kSavedGraphs, 1);
        if (!graphs)
            return out;
        for (qint64 i = 1; i <= graphs->GetContainerCount(kGraphNode); ++i) {
            const CXMLRef doc = graphs->GetContainer(kGraphNode, i);
            if (doc->GetStringValue(GraphSettingsKeys::kName) != graph->Name)
                continue;
            for (qint64 k = 1; k <= doc->GetContainerCount(kElementName); ++k)
                out.push_back(doc->GetContainer(kElementName, k));
        }
        return out;
    }

    void forgetSavedFile() { QFile::remove(Globals::PrefFolder.NativePath()); }
    bool savedFileExists() const { return QFile::exists(Globals::PrefFolder.NativePath()); }

    IndexSupport::UnitRef lamp, heater, door, attic;
    GraphRef graph;
    std::unique_ptr<UnitsTab> tab;
    ScriptedPrompts prompts;
};

// ---- rows ----

TEST_F(GraphSeriesListTest, RowsShowEachSeriesSettingsAsTheListLabelsThem)
{
    const SavedQueryRef s = graph->MyQueries[1];
    struct Case {
        const char* what;
        std::function<void(CXML&)> store;
        int column;
        QString shown;
    } cases[] = {
        {"no settings: dots none", [](CXML&) {}, L::kDots, QStringLiteral("none")},
        {"no settings: primary scale", [](CXML&) {}, L::kScale, QStringLiteral("Primary")},
        {"no settings: smooth", [](CXML&) {}, L::kPlot, QStringLiteral("Smooth")},
        {"no settings: opaque", [](CXML&) {}, L::kOpacity, QStringLiteral("100%")},
        {"no settings: legend is the unit", [](CXML&) {}, L::kLegend, QStringLiteral("heater")},
        {"dot in any case shows dots", [](CXML& x) { x.SetStringValue(kPointType, QStringLiteral("DOT")); }, L::kDots,
         QStringLiteral("dots")},
        {"unknown point style", [](CXML& x) { x.SetStringValue(kPointType, QStringLiteral("star")); }, L::kDots,
         QString()},
        {"scale -1", [](CXML& x) { x.SetIntegervalue(kScaleIndex, -1); }, L::kScale, QStringLiteral("onoff")},
        {"scale 3", [](CXML& x) { x.SetIntegervalue(kScaleIndex, 3); }, L::kScale, QString()},
        {"lane without a number", [](CXML& x) { x.SetIntegervalue(kScaleIndex, 2); }, L::kScale,
         QStringLiteral("Binary 1")},
        {"lane 5",
         [](CXML& x) {
             x.SetIntegervalue(kScaleIndex, 2);
             x.SetIntegervalue(kDiscreteIndex, 5);
         },
         L::kScale, QStringLiteral("Binary 5")},
        {"plot type in another case", [](CXML& x) { x.SetStringValue(kPlotType, QStringLiteral("MOTIONLOGIC")); },
         L::kPlot, QStringLiteral("Logic Motion")},
        {"unknown plot type", [](CXML& x) { x.SetStringValue(kPlotType, QStringLiteral("sparkle")); }, L::kPlot,
         QString()},
        {"opacity 35", [](CXML& x) { x.SetIntegervalue(kTrans, 35); }, L::kOpacity, QStringLiteral("35%")},
        {"legend tags unexpanded",
         [](CXML& x) { x.SetStringValue(kDisplayName, QStringLiteral("now <value>")); }, L::kLegend,
         QStringLiteral("now <value>")},
        {"empty legend stays empty", [](CXML& x) { x.SetStringValue(kDisplayName, QString()); }, L::kLegend,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto element = std::make_shared<CXML>();
        element->Name = kElementName;
        element->SetDoubleValue(SQ::kUniqueID, heater->UniqueID);
        c.store(*element);
        graph->MyXML->removeContainer(s->MyXML);
        s->MyXML = element;
        graph->MyXML->InsertContainer(element);
        UnitsTab& t = open();
        EXPECT_EQ(t.list->cell(1, c.column), c.shown);
        EXPECT_EQ(t.list->cell(1, L::kUnit), QStringLiteral("heater"));
    }
}

TEST_F(GraphSeriesListTest, ASeriesWhoseUnitIsGoneIsListedByItsStoredNameAndId)
{
    auto element = std::make_shared<CXML>();
    element->Name = kElementName;
    element->SetDoubleValue(SQ::kUniqueID, 99);
    element->SetStringValue(SQ::kName, QStringLiteral("Garage"));
    auto lost = std::make_shared<cSavedQuery>();
    lost->LoadFromXML(element);
    graph->MyQueries.push_back(lost);
    graph->MyXML->InsertContainer(element);

    UnitsTab& t = open();
    ASSERT_EQ(t.list->rowCount(), 4);
    EXPECT_EQ(t.list->cell(3, L::kUnit), QStringLiteral("Garage (not found)"));
    EXPECT_EQ(t.list->cell(3, L::kLegend), QStringLiteral("unit not found"));
    EXPECT_EQ(t.list->cellTag(3, L::kUnit).toDouble(), 99);
    EXPECT_EQ(t.series->SelectedUnits().size(), 3u);
    EXPECT_EQ(t.column(L::kUnit).mid(0, 3), (QStringList{"Lamp", "heater", "Door"}));
}

// ---- cell clicks and menus ----

// Each choice lands in the clicked row's own series, also when another row
// shows the same unit: the third row here is a second series of "Lamp".
TEST_F(GraphSeriesListTest, EachCellChoiceReachesItsRowsSeriesThePreviewAndTheSavedFile)
{
    const SavedQueryRef second = addDuplicate(lamp);
    const SavedQueryRef first = graph->MyQueries[0];
    second->SetScaleIndex(2);
    second->SetDiscreteIndex(3);
    struct Case {
        const char* what;
        int row;
        int column;
        QVariant answer;  // the pop-up tag, or the colour
        QString key;
        QString stored;
        int cellColumn;
        QString cell;
    } cases[] = {
        {"Dots: Box", 3, L::kDots, QStringLiteral("Box"), kPointType, QStringLiteral("box"), L::kDots,
         QStringLiteral("Box")},
        {"Dots: Dots", 3, L::kDots, QStringLiteral("Dots"), kPointType, QStringLiteral("dot"), L::kDots,
         QStringLiteral("dots")},
        {"Dots: text in another case", 3, L::kDots, QStringLiteral("TRIANGLE"), kPointType,
         QStringLiteral("triangle"), L::kDots, QStringLiteral("Triangle")},
        {"Opacity: 20%", 3, L::kOpacity, QStringLiteral("20%"), kTrans, QStringLiteral("20"), L::kOpacity,
         QStringLiteral("20%")},
        {"Plot in a lane: Logic Motion", 3, L::kPlot, QStringLiteral("Logic Motion"), kPlotType,
         QStringLiteral("MotionLogic"), L::kPlot, QStringLiteral("Logic Motion")},
        {"Scale: lane 5 keeps the lane plot type", 3, L::kScale, QStringLiteral("Binary 5"), kDiscreteIndex,
         QStringLiteral("5"), L::kScale, QStringLiteral("Binary 5")},
        {"Scale: Secondary leaves the lane", 3, L::kScale, QStringLiteral("Secondary"), kPlotType,
         QStringLiteral("smooth"), L::kPlot, QStringLiteral("Smooth")},
        {"Plot on an axis: on/off", 3, L::kPlot, QStringLiteral("on/off"), kPlotType, QStringLiteral("OnOff"),
         L::kPlot, QStringLiteral("On/Off")},
        {"Scale: Binary 0 enters a lane", 3, L::kScale, QStringLiteral("Binary 0"), kPlotType,
         QStringLiteral("binaryFilled"), L::kPlot, QStringLiteral("Filled Both ON and OFF")},
        {"Colour", 3, L::kColor, QColor(10, 20, 30), kColor, QStringLiteral("10, 20, 30"), L::kDots,
         QStringLiteral("Triangle")},
    };
    UnitsTab& t = open();
    ASSERT_EQ(t.list->rowCount(), 4);
    // The second "Lamp" row is the last one; move it between the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.column == L::kColor)
            prompts.answerColour(c.answer.value<QColor>());
        else
            prompts.answerPopUp(c.answer);
        forgetSavedFile();
        GraphWorkSets::RedrawNeededDictionary->clear();
        const int displays = t.displays;
        t.list->setListIndex(-1);

        EXPECT_TRUE(t.series->UnitListbox_CellClick(c.row, c.column, 5, 5));
        EXPECT_EQ(t.list->listIndex(), c.row);
        EXPECT_EQ(second->MyXML->GetStringValue(c.key), c.stored);
        EXPECT_FALSE(first->MyXML->ObjectExists(c.key) && first->MyXML->GetStringValue(c.key) == c.stored)
            << "the other series of the same unit is untouched";
        EXPECT_EQ(t.list->cell(c.row, c.cellColumn), c.cell);
        EXPECT_EQ(t.displays, displays + 1);
        EXPECT_TRUE(inRedrawSet(graph)) << "the preview is queued for a drawing";
        const std::vector<CXMLRef> saved = savedSeries();
        ASSERT_EQ(saved.size(), 4u);
        EXPECT_EQ(saved[3]->GetStringValue(c.key), c.stored);
    }
    EXPECT_EQ(prompts.unscripted, 0);
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Select color for Lamp"));
}

TEST_F(GraphSeriesListTest, MenusOfferTheirFixedRowsWithNothingMarked)
{
    graph->MyQueries[2]->SetScaleIndex(2);
    UnitsTab& t = open();
    struct Case {
        int row;
        int column;
        QStringList rows;
    } cases[] = {
        {0, L::kDots, {"None", "Dots", "Circle", "Box", "Square", "Triangle"}},
        {0, L::kScale,
         {"Primary", "Secondary", "Binary 0", "Binary 1", "Binary 2", "Binary 3", "Binary 4", "Binary 5", "Binary 6",
          "Binary 7"}},
        {0, L::kPlot, {"Smooth", "Discreet", "Smooth Filled", "Discreet Filled", "on/off", "None"}},
        {2, L::kPlot,
         {"Motion Report (ignores offs, use with dots)", "Motion Report with line (ignores offs, use with dots)",
          "Logic", "Logic Filled", "Logic Centered", "Logic Motion", "Filled When ON", "Filled Both ON and OFF",
          "HVAC Status"}},
        {0, L::kOpacity, {"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}},
    };
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.answerPopUp(std::nullopt);
        t.series->UnitListbox_CellClick(c.row, c.column, 0, 0);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].rows, c.rows);
    }
}

// A dismissed menu, a cancelled chooser and a menu answered with a tag it
// never offered all choose nothing; only the scale menu rebuilds and saves
// then.
TEST_F(GraphSeriesListTest, NoChoiceChangesNothingAndAnswersAsEachColumnDoes)
{
    struct Case {
        const char* what;
        int column;
        std::optional<QVariant> answer;
        bool result;
        bool saves;
    } cases[] = {
        {"Dots dismissed", L::kDots, std::nullopt, false, false},
        {"Dots unknown tag", L::kDots, QVariant(QStringLiteral("Star")), false, false},
        {"Plot dismissed", L::kPlot, std::nullopt, false, false},
        {"Plot: a lane row on an axis menu", L::kPlot, QVariant(QStringLiteral("Logic")), false, false},
        {"Opacity dismissed", L::kOpacity, std::nullopt, false, false},
        {"Opacity unknown tag", L::kOpacity, QVariant(35), false, false},
        {"Scale dismissed", L::kScale, std::nullopt, true, true},
        {"Scale unknown tag", L::kScale, QVariant(QStringLiteral("Binary 9")), true, true},
        {"Colour cancelled", L::kColor, std::nullopt, true, false},
    };
    UnitsTab& t = open();
    const QString before = QString::fromUtf8(graph->MyXML->SaveToString().toBase64());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.column == L::kColor)
            prompts.answerColour(std::nullopt);
        else
            prompts.answerPopUp(c.answer);
        forgetSavedFile();
        const int displays = t.displays;
        EXPECT_EQ(t.series->UnitListbox_CellClick(1, c.column, 0, 0), c.result);
        EXPECT_EQ(t.list->listIndex(), 1) << "the row is selected all the same";
        EXPECT_EQ(QString::fromUtf8(graph->MyXML->SaveToString().toBase64()), before);
        EXPECT_EQ(savedFileExists(), c.saves);
        EXPECT_EQ(t.displays, displays + (c.saves ? 1 : 0));
    }
}

TEST_F(GraphSeriesListTest, ARowWithoutItsSeriesRaisesTheNilObjectErrorBeforeStoring)
{
    UnitsTab& t = open();
    graph->RemoveQuery(graph->MyQueries[1]);
    prompts.answerPopUp(QStringLiteral("Box"));
    forgetSavedFile();
    EXPECT_THROW(t.series->UnitListbox_CellClick(1, L::kDots, 0, 0), NilObjectException);
    EXPECT_EQ(t.list->cell(1, L::kDots), QStringLiteral("none"));
    EXPECT_FALSE(savedFileExists());
    // The plot menu looks the series up first: no menu is shown.
    prompts.asked.clear();
    EXPECT_THROW(t.series->UnitListbox_CellClick(1, L::kPlot, 0, 0), NilObjectException);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(GraphSeriesListTest, TheUnitCellOpensItsMenuOnlyFromItsLast15Pixels)
{
    UnitsTab& t = open();
    ASSERT_EQ(t.list->columnWidth(L::kUnit), 175);
    prompts.answerPopUp(std::nullopt);
    EXPECT_FALSE(t.series->UnitListbox_CellClick(0, L::kUnit, 159, 3));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(t.list->listIndex(), 0);
    EXPECT_FALSE(t.series->UnitListbox_CellClick(1, L::kUnit, 160, 3));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(t.list->listIndex(), 1);
    // Columns without a branch only select.
    for (const int column : {int(L::kMouseover), 8, -1})
        EXPECT_FALSE(t.series->UnitListbox_CellClick(2, column, 1, 1));
    EXPECT_EQ(t.list->listIndex(), 2);
}

TEST_F(GraphSeriesListTest, TheLegendNameFollowsEachKeystrokeAndSavesThroughTheTitleTimer)
{
    UnitsTab& t = open();
    EXPECT_TRUE(t.series->UnitListbox_CellClick(1, L::kLegend, 4, 4));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor->inherits("QLineEdit"));
    forgetSavedFile();
    QTest::keyClicks(editor, QStringLiteral("Hot"));
    EXPECT_EQ(graph->MyQueries[1]->MyXML->GetStringValue(kDisplayName), QStringLiteral("heaterHot"));
    EXPECT_EQ(t.titleTimerArms, 3);
    EXPECT_FALSE(savedFileExists()) << "the timer's action saves, not the keystroke";
    // Emptied, the name is stored empty: the key exists.
    t.list->setCell(1, L::kLegend, QString());
    t.series->UnitListbox_CellTextChange(1, L::kLegend);
    EXPECT_TRUE(graph->MyQueries[1]->MyXML->ObjectExists(kDisplayName));
    EXPECT_EQ(graph->MyQueries[1]->GetDisplayName(false), QString());
    // While the editor fills its controls nothing is stored.
    t.settingUp = true;
    t.list->setCell(1, L::kLegend, QStringLiteral("ignored"));
    t.series->UnitListbox_CellTextChange(1, L::kLegend);
    EXPECT_EQ(graph->MyQueries[1]->GetDisplayName(false), QString());
    EXPECT_EQ(t.titleTimerArms, 4);
}

TEST_F(GraphSeriesListTest, TheMouseoverBoxStoresSavesAndRebuildsUnlessSettingUp)
{
    UnitsTab& t = open();
    const QRect cell = t.list->visualRect(t.list->model()->index(2, L::kMouseover));
    const QPoint box(cell.left() + 9, cell.center().y());
    forgetSavedFile();
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(t.list->cellCheck(2, L::kMouseover));
    EXPECT_TRUE(graph->MyQueries[2]->getMouseData());
    EXPECT_TRUE(inRedrawSet(graph));
    ASSERT_EQ(savedSeries().size(), 3u);
    EXPECT_EQ(savedSeries()[2]->GetStringValue(kMouseOver), QStringLiteral("True"));

    t.settingUp = true;
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(t.list->cellCheck(2, L::kMouseover));
    EXPECT_TRUE(graph->MyQueries[2]->getMouseData()) << "nothing is stored while setting up";
}

// ---- keys and the remove button ----

TEST_F(GraphSeriesListTest, ReturnEditsTheSelectedRowAndBackspaceRemovesIt)
{
    UnitsTab& t = open();
    EXPECT_FALSE(t.series->UnitListbox_KeyDown(QStringLiteral("\r"))) << "no row selected";
    EXPECT_FALSE(t.remove->isEnabled());
    t.list->setListIndex(1);
    EXPECT_TRUE(t.remove->isEnabled());
    EXPECT_TRUE(t.series->UnitListbox_KeyDown(QStringLiteral("\r")));
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QLineEdit"));
    EXPECT_FALSE(t.series->UnitListbox_KeyDown(QStringLiteral("x")));
    t.list->setFocus();
    t.list->setListIndex(1);
    EXPECT_TRUE(t.series->UnitListbox_KeyDown(QStringLiteral("\b")));
    EXPECT_EQ(t.column(L::kUnit), (QStringList{"Lamp", "Door"}));
    EXPECT_EQ(graph->MyQueries.size(), 2u);
    // Backspace with nothing selected still refreshes and saves.
    forgetSavedFile();
    t.list->setListIndex(-1);
    EXPECT_TRUE(t.series->UnitListbox_KeyDown(QStringLiteral("\b")));
    EXPECT_TRUE(savedFileExists());
    EXPECT_EQ(graph->MyQueries.size(), 2u);
}

// ---- adding ----

TEST_F(GraphSeriesListTest, TheAddMenuOffersUnshownNamedUnitsByNameAndAddsWithoutSaving)
{
    makeUnit(QString(), 50);
    UnitsTab& t = open();
    EXPECT_EQ(t.series->addMenu(), (QStringList{"Attic"}));
    makeUnit(QStringLiteral("bath"), 60);
    t.series->BuildAvailableUnitsList();
    EXPECT_EQ(t.series->addMenu(), (QStringList{"Attic", "bath"}));

    forgetSavedFile();
    prompts.answerPopUp(QStringLiteral("bath"));
    emit t.add->pressed();
    EXPECT_EQ(t.column(L::kUnit), (QStringList{"Lamp", "heater", "Door", "bath"}));
    EXPECT_EQ(t.list->listIndex(), -1);
    EXPECT_EQ(t.series->addMenu(), (QStringList{"Attic"}));
    EXPECT_TRUE(inRedrawSet(graph));
    EXPECT_FALSE(savedFileExists()) << "an added series waits for the next save";
    // The new series' colour is the colour table's fourth.
    EXPECT_EQ(graph->MyQueries[3]->GetColor(), Globals::gColorXML->GetColorValue(QStringLiteral("4")));

    // A name that names no unit any more adds nothing and keeps the list.
    t.list->setListIndex(0);
    t.series->AddUnitbutton_Action(QStringLiteral("Cellar"));
    EXPECT_EQ(graph->MyQueries.size(), 4u);
    EXPECT_EQ(t.list->listIndex(), 0);

    // Removing brings the unit back into the menu.
    t.list->setListIndex(3);
    t.series->RemoveUnitButton_Action();
    EXPECT_EQ(t.series->addMenu(), (QStringList{"Attic", "bath"}));
    EXPECT_EQ(savedSeries().size(), 3u);
}

// ---- one unit in two series ----

TEST_F(GraphSeriesListTest, ChangingAUnitToOneAlreadyShownKeepsBothSeries)
{
    graph->MyQueries[1]->SetDisplayName(QStringLiteral("warmth"));
    graph->MyQueries[1]->SetColor(0x112233);
    UnitsTab& t = open();
    prompts.answerPopUp(lamp->UniqueID);
    t.series->UnitListbox_CellClick(1, L::kUnit, 170, 3);
    const ScriptedPrompts::Question& menu = prompts.asked.back();
    EXPECT_EQ(menu.rows, (QStringList{"heater", "-", "Attic", "Door", "heater", "Lamp"}));

    ASSERT_EQ(graph->MyQueries.size(), 3u);
    const SavedQueryRef rebound = graph->MyQueries[1];
    EXPECT_EQ(rebound->MyUnit, lamp);
    EXPECT_EQ(rebound->GetDisplayName(false), QStringLiteral("warmth")) << "its other settings stay";
    EXPECT_EQ(rebound->GetColor(), 0x112233u);
    EXPECT_EQ(t.list->cell(1, L::kUnit), QStringLiteral("Lamp"));
    EXPECT_EQ(t.list->cellTag(1, L::kUnit).toDouble(), lamp->UniqueID);
    EXPECT_TRUE(inRedrawSet(graph));
    std::vector<CXMLRef> saved = savedSeries();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]->GetDoubleValue(SQ::kUniqueID), lamp->UniqueID);
    EXPECT_EQ(saved[1]->GetDoubleValue(SQ::kUniqueID), lamp->UniqueID);

    // Each row keeps editing its own series.
    prompts.answerPopUp(QStringLiteral("50%"));
    t.series->UnitListbox_CellClick(1, L::kOpacity, 0, 0);
    EXPECT_EQ(rebound->getTransparency(), 50);
    EXPECT_EQ(graph->MyQueries[0]->getTransparency(), 100);
    // The swatch of each row is its own series' colour.
    const QImage shot = t.list->viewport()->grab().toImage();
    const QRect swatch1 = t.list->visualRect(t.list->model()->index(1, L::kColor));
    EXPECT_EQ(shot.pixelColor(swatch1.center() - QPoint(3, 0)), QColor(0x11, 0x22, 0x33));
}

TEST_F(GraphSeriesListTest, ChangeUnitMenuAnswersItDoesNotOfferChooseNothing)
{
    UnitsTab& t = open();
    forgetSavedFile();
    for (const QVariant& answer : {QVariant(12345.0), QVariant(QStringLiteral("Lamp")), QVariant()}) {
        prompts.answerPopUp(answer);
        t.series->UnitListbox_CellClick(0, L::kUnit, 170, 3);
    }
    prompts.answerPopUp(std::nullopt);
    t.series->UnitListbox_CellClick(0, L::kUnit, 170, 3);
    EXPECT_EQ(graph->MyQueries[0]->MyUnit, lamp);
    EXPECT_EQ(t.list->cell(0, L::kUnit), QStringLiteral("Lamp"));
    EXPECT_FALSE(savedFileExists());
}

// The reorder and the removal go by each row's own series: with "Lamp"
// shown twice, both series survive a reorder and the save, and removing
// the second row removes the second series.
TEST_F(GraphSeriesListTest, ReorderAndRemoveWithOneUnitShownTwiceKeepEverySeries)
{
    const SavedQueryRef lamp2 = addDuplicate(lamp);
    lamp2->SetDisplayName(QStringLiteral("lamp again"));
    auto zone = std::make_shared<CXML>();
    zone->Name = kZoneNode;
    graph->MyXML->InsertContainer(zone);
    UnitsTab& t = open();
    ASSERT_EQ(t.column(L::kLegend), (QStringList{"Lamp", "heater", "Door", "lamp again"}));

    // The second "Lamp" row to the top.
    t.dragRowTo(3, 0);
    EXPECT_EQ(t.column(L::kLegend), (QStringList{"lamp again", "Lamp", "heater", "Door"}));
    EXPECT_TRUE(t.reorderTimer->isActive());
    EXPECT_TRUE(t.reorderTimer->isSingleShot());
    EXPECT_EQ(graph->MyQueries[0]->GetDisplayName(false), QStringLiteral("Lamp")) << "not before the timer";
    forgetSavedFile();
    testsupport::waitUntil([&] { return !t.reorderTimer->isActive(); }, 2000);
    QApplication::processEvents();

    QStringList order;
    for (const SavedQueryRef& s : graph->MyQueries)
        order << s->GetDisplayName(false);
    EXPECT_EQ(order, (QStringList{"lamp again", "Lamp", "heater", "Door"}));
    // The zone first, then the series in the new order.
    const std::vector<CXMLRef>& children = graph->MyXML->Containers();
    ASSERT_EQ(children.size(), 6u);  // the empty first slot, the zone, four series
    EXPECT_EQ(children[1], zone);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(children[i + 2], graph->MyQueries[i]->MyXML);
    std::vector<CXMLRef> saved = savedSeries();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0]->GetStringValue(kDisplayName), QStringLiteral("lamp again"));
    EXPECT_EQ(saved[1]->GetDoubleValue(SQ::kUniqueID), lamp->UniqueID);
    EXPECT_TRUE(inRedrawSet(graph));

    // Removing the first "Lamp" row (now row 1) removes that series, not the
    // first series of the unit.
    t.list->setListIndex(1);
    t.series->RemoveSelectedUnits();
    ASSERT_EQ(graph->MyQueries.size(), 3u);
    EXPECT_EQ(graph->MyQueries[0], lamp2);
    EXPECT_EQ(t.column(L::kLegend), (QStringList{"lamp again", "heater", "Door"}));
    saved = savedSeries();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]->GetStringValue(kDisplayName), QStringLiteral("lamp again"));
    // Its unit still has a row, yet one entry of it left the shown units:
    // the add menu offers it as the catalogue's other units are offered.
    EXPECT_EQ(t.series->SelectedUnits().size(), 2u);
}

TEST_F(GraphSeriesListTest, TheListIsStripedAndMarksTheColumnsThatOpenAChoice)
{
    graph->MyQueries[0]->SetColor(0xC81E1E);
    UnitsTab& t = open();
    const QImage shot = t.list->viewport()->grab().toImage();
    auto cellRect = [&](int row, int column) { return t.list->visualRect(t.list->model()->index(row, column)); };
    // Even rows shaded, odd rows not, also below the last row.
    EXPECT_EQ(shot.pixelColor(cellRect(0, L::kLegend).topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF));
    EXPECT_NE(shot.pixelColor(cellRect(1, L::kLegend).topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF));
    const QRect below = cellRect(2, L::kLegend).translated(0, 2 * t.list->rowHeight());
    EXPECT_EQ(shot.pixelColor(below.topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF)) << "row position 4";
    // The swatch in the series' colour, at full strength.
    EXPECT_EQ(shot.pixelColor(cellRect(0, L::kColor).center() - QPoint(3, 0)), QColor(0xC8, 0x1E, 0x1E));
    // The mark: its top edge 7 pixels above the cell's bottom, 5 from its
    // right, in the cell's text colour; none in the legend column.
    auto markPixel = [&](int row, int column) {
        const QRect r = cellRect(row, column);
        return shot.pixelColor(r.left() + r.width() - 8, r.top() + r.height() - 7);
    };
    for (const int column : {int(L::kUnit), int(L::kDots), int(L::kScale), int(L::kPlot), int(L::kOpacity)})
        EXPECT_EQ(markPixel(1, column).lightness() < 100, true) << column;
    EXPECT_GT(markPixel(1, L::kLegend).lightness(), 200);
}

}  // namespace
