// The graph editor's series list over a list of its own: the rows a graph
// gives, each cell click and menu choice reaching its row's series, the
// preview and the saved preferences; the change-unit menu, adding, removing
// and reordering, with one unit shown in two series.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/SavedQueryKeys.h"
#include "ui/common/ListBox.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/SettingUpGuard.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace grapheditortest {
namespace {

namespace SQ = SavedQueryKeys;
using SQ::kDiscreteIndex;
using SQ::kDisplayName;
using SQ::kElementName;
using SQ::kMouseOver;
using SQ::kPlotType;
using SQ::kPointType;
using SQ::kScaleIndex;
using SQ::kTrans;

// Column numbers of the series list.
enum Column { kUnit = 0, kLegend, kColour, kDots, kScale, kPlot, kOpacity, kMouseover };

// The list's drop handler, as the platform calls it at the end of a drag.
struct DropAccess : ListBox {
    using ListBox::dropEvent;
};

// The editor window bound to a graph, seen through its series list.
struct UnitsTab {
    QPointer<GraphSetupWindow> window;
    ListBox* list = nullptr;

    explicit UnitsTab(GraphSetupWindow* editor) : window(editor)
    {
        window->TabPanel1()->setCurrentIndex(1);
        list = window->UnitListbox();
        QApplication::processEvents();
    }

    bool click(int row, int column, int x = 5, int y = 5) { return window->UnitListbox_CellClick(row, column, x, y); }
    bool key(const QString& text)
    {
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, text);
        return window->UnitListbox_KeyDown(event);
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->cell(r, c);
        return out;
    }

    QStringList addMenu() const
    {
        QStringList out;
        for (const PopupRow& row : window->AddUnitbutton()->rows)
            out << row.text;
        return out;
    }

    // Drags `row` to stand before `before`, as the user drops it.
    void dragRowTo(int row, int before)
    {
        list->setListIndex(row);
        const QRect target = list->visualRect(list->model()->index(before, 0));
        QMimeData* data = list->model()->mimeData(list->selectionModel()->selectedIndexes());
        QDropEvent drop(QPointF(target.center().x(), target.top() + 2), Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        // A drop reaches the list only within a real drag; its handler is
        // called as the platform calls it.
        (list->*(&DropAccess::dropEvent))(&drop);
        delete data;
    }
};

class GraphSeriesListTest : public GraphEditorTest {
protected:
    void SetUp() override
    {
        GraphEditorTest::SetUp();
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
        GraphEditorTest::TearDown();
    }

    UnitsTab& open()
    {
        if (tab && tab->window)
            delete tab->window.data();
        tab = std::make_unique<UnitsTab>(openEditor(graph));
        graphModel.workSets.RedrawNeededDictionary->clear();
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

    // A series of "Garage" (id 99), a unit the catalogue no longer has.
    void addLostSeries()
    {
        auto element = std::make_shared<CXML>();
        element->Name = kElementName;
        element->SetDoubleValue(SQ::kUniqueID, 99);
        element->SetStringValue(SQ::kName, QStringLiteral("Garage"));
        auto lost = std::make_shared<cSavedQuery>();
        lost->LoadFromXML(element, &catalogue);
        graph->MyQueries.push_back(lost);
        graph->MyXML->InsertContainer(element);
    }

    // The graph's "SavedQuery" elements as the preferences file holds them.
    std::vector<CXMLRef> savedSeries() const
    {
        CXML saved;
        EXPECT_EQ(saved.loadFromFile(graphModel.state.PrefFolder), CXMLLoadResult::Read);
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

    IndexSupport::UnitRef lamp, heater, door, attic;
    GraphRef graph;
    std::unique_ptr<UnitsTab> tab;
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
        {"no settings: dots none", [](CXML&) {}, kDots, QStringLiteral("none")},
        {"no settings: primary scale", [](CXML&) {}, kScale, QStringLiteral("Primary")},
        {"no settings: smooth", [](CXML&) {}, kPlot, QStringLiteral("Smooth")},
        {"no settings: opaque", [](CXML&) {}, kOpacity, QStringLiteral("100%")},
        {"no settings: legend is the unit", [](CXML&) {}, kLegend, QStringLiteral("heater")},
        {"dot in any case shows dots", [](CXML& x) { x.SetStringValue(kPointType, QStringLiteral("DOT")); }, kDots,
         QStringLiteral("dots")},
        {"unknown point style", [](CXML& x) { x.SetStringValue(kPointType, QStringLiteral("star")); }, kDots,
         QString()},
        {"scale -1", [](CXML& x) { x.SetIntegervalue(kScaleIndex, -1); }, kScale, QStringLiteral("onoff")},
        {"scale 3", [](CXML& x) { x.SetIntegervalue(kScaleIndex, 3); }, kScale, QString()},
        {"lane without a number", [](CXML& x) { x.SetIntegervalue(kScaleIndex, 2); }, kScale,
         QStringLiteral("Binary 1")},
        {"lane 5",
         [](CXML& x) {
             x.SetIntegervalue(kScaleIndex, 2);
             x.SetIntegervalue(kDiscreteIndex, 5);
         },
         kScale, QStringLiteral("Binary 5")},
        {"plot type in another case", [](CXML& x) { x.SetStringValue(kPlotType, QStringLiteral("MOTIONLOGIC")); },
         kPlot, QStringLiteral("Logic Motion")},
        {"unknown plot type", [](CXML& x) { x.SetStringValue(kPlotType, QStringLiteral("sparkle")); }, kPlot,
         QString()},
        {"opacity 35", [](CXML& x) { x.SetIntegervalue(kTrans, 35); }, kOpacity, QStringLiteral("35%")},
        {"legend tags unexpanded", [](CXML& x) { x.SetStringValue(kDisplayName, QStringLiteral("now <value>")); },
         kLegend, QStringLiteral("now <value>")},
        {"empty legend stays empty", [](CXML& x) { x.SetStringValue(kDisplayName, QString()); }, kLegend, QString()},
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
        EXPECT_EQ(t.list->cell(1, kUnit), QStringLiteral("heater"));
    }
}

TEST_F(GraphSeriesListTest, ASeriesWhoseUnitIsGoneIsListedByItsStoredNameAndId)
{
    addLostSeries();

    UnitsTab& t = open();
    ASSERT_EQ(t.list->rowCount(), 4);
    EXPECT_EQ(t.list->cell(3, kUnit), QStringLiteral("Garage (not found)"));
    EXPECT_EQ(t.list->cell(3, kLegend), QStringLiteral("unit not found"));
    EXPECT_EQ(t.list->cellTag(3, kUnit).toDouble(), 99);
    EXPECT_EQ(t.window->SelectedUnits.size(), 3u);
    EXPECT_EQ(t.column(kUnit).mid(0, 3), (QStringList{"Lamp", "heater", "Door"}));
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
        {"Dots: Box", 3, kDots, QStringLiteral("Box"), kPointType, QStringLiteral("box"), kDots, QStringLiteral("Box")},
        {"Dots: Dots", 3, kDots, QStringLiteral("Dots"), kPointType, QStringLiteral("dot"), kDots,
         QStringLiteral("dots")},
        {"Dots: text in another case", 3, kDots, QStringLiteral("TRIANGLE"), kPointType, QStringLiteral("triangle"),
         kDots, QStringLiteral("Triangle")},
        {"Opacity: 20%", 3, kOpacity, QStringLiteral("20%"), kTrans, QStringLiteral("20"), kOpacity,
         QStringLiteral("20%")},
        {"Plot in a lane: Logic Motion", 3, kPlot, QStringLiteral("Logic Motion"), kPlotType,
         QStringLiteral("MotionLogic"), kPlot, QStringLiteral("Logic Motion")},
        {"Scale: lane 5 keeps the lane plot type", 3, kScale, QStringLiteral("Binary 5"), kDiscreteIndex,
         QStringLiteral("5"), kScale, QStringLiteral("Binary 5")},
        {"Scale: Secondary leaves the lane", 3, kScale, QStringLiteral("Secondary"), kPlotType,
         QStringLiteral("smooth"), kPlot, QStringLiteral("Smooth")},
        {"Plot on an axis: on/off", 3, kPlot, QStringLiteral("on/off"), kPlotType, QStringLiteral("OnOff"), kPlot,
         QStringLiteral("On/Off")},
        {"Scale: Binary 0 enters a lane", 3, kScale, QStringLiteral("Binary 0"), kPlotType,
         QStringLiteral("binaryFilled"), kPlot, QStringLiteral("Filled Both ON and OFF")},
        {"Colour", 3, kColour, QColor(10, 20, 30), SQ::kColor, QStringLiteral("10, 20, 30"), kDots,
         QStringLiteral("Triangle")},
    };
    UnitsTab& t = open();
    ASSERT_EQ(t.list->rowCount(), 4);
    // The second "Lamp" row is the last one; move it between the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.column == kColour)
            prompts.answerColour(c.answer.value<QColor>());
        else
            prompts.answerPopUp(c.answer);
        forgetSave();
        graphModel.workSets.RedrawNeededDictionary->clear();
        t.list->setListIndex(-1);

        EXPECT_TRUE(t.click(c.row, c.column, 5, 5));
        EXPECT_EQ(t.list->listIndex(), c.row);
        EXPECT_EQ(second->MyXML->GetStringValue(c.key), c.stored);
        EXPECT_FALSE(first->MyXML->ObjectExists(c.key) && first->MyXML->GetStringValue(c.key) == c.stored)
            << "the other series of the same unit is untouched";
        EXPECT_EQ(t.list->cell(c.row, c.cellColumn), c.cell);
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
        {0, kDots, {"None", "Dots", "Circle", "Box", "Square", "Triangle"}},
        {0,
         kScale,
         {"Primary", "Secondary", "Binary 0", "Binary 1", "Binary 2", "Binary 3", "Binary 4", "Binary 5", "Binary 6",
          "Binary 7"}},
        {0, kPlot, {"Smooth", "Discreet", "Smooth Filled", "Discreet Filled", "on/off", "None"}},
        {2,
         kPlot,
         {"Motion Report (ignores offs, use with dots)", "Motion Report with line (ignores offs, use with dots)",
          "Logic", "Logic Filled", "Logic Centered", "Logic Motion", "Filled When ON", "Filled Both ON and OFF",
          "HVAC Status"}},
        {0, kOpacity, {"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}},
    };
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.answerPopUp(std::nullopt);
        t.click(c.row, c.column, 0, 0);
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
        {"Dots dismissed", kDots, std::nullopt, false, false},
        {"Dots unknown tag", kDots, QVariant(QStringLiteral("Star")), false, false},
        {"Plot dismissed", kPlot, std::nullopt, false, false},
        {"Plot: a lane row on an axis menu", kPlot, QVariant(QStringLiteral("Logic")), false, false},
        {"Opacity dismissed", kOpacity, std::nullopt, false, false},
        {"Opacity unknown tag", kOpacity, QVariant(35), false, false},
        {"Scale dismissed", kScale, std::nullopt, true, true},
        {"Scale unknown tag", kScale, QVariant(QStringLiteral("Binary 9")), true, true},
        {"Colour cancelled", kColour, std::nullopt, true, false},
    };
    UnitsTab& t = open();
    const QString before = QString::fromUtf8(graph->MyXML->SaveToString().toBase64());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.column == kColour)
            prompts.answerColour(std::nullopt);
        else
            prompts.answerPopUp(c.answer);
        forgetSave();
        graphModel.workSets.RedrawNeededDictionary->clear();
        EXPECT_EQ(t.click(1, c.column, 0, 0), c.result);
        EXPECT_EQ(t.list->listIndex(), 1) << "the row is selected all the same";
        EXPECT_EQ(QString::fromUtf8(graph->MyXML->SaveToString().toBase64()), before);
        EXPECT_EQ(saved(), c.saves);
        EXPECT_EQ(inRedrawSet(graph), c.saves) << "the preview is rebuilt when the file is saved";
    }
}

TEST_F(GraphSeriesListTest, ARowWithoutItsSeriesRaisesTheNilObjectErrorBeforeStoring)
{
    UnitsTab& t = open();
    graph->RemoveQuery(graph->MyQueries[1]);
    prompts.answerPopUp(QStringLiteral("Box"));
    forgetSave();
    EXPECT_THROW(t.click(1, kDots, 0, 0), NilObjectException);
    EXPECT_EQ(t.list->cell(1, kDots), QStringLiteral("none"));
    EXPECT_FALSE(saved());
    // The plot menu looks the series up first: no menu is shown.
    prompts.asked.clear();
    EXPECT_THROW(t.click(1, kPlot, 0, 0), NilObjectException);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(GraphSeriesListTest, TheUnitCellOpensItsMenuOnlyFromItsLast15Pixels)
{
    UnitsTab& t = open();
    ASSERT_EQ(t.list->columnWidth(kUnit), 175);
    prompts.answerPopUp(std::nullopt);
    EXPECT_FALSE(t.click(0, kUnit, 159, 3));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(t.list->listIndex(), 0);
    EXPECT_FALSE(t.click(1, kUnit, 160, 3));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(t.list->listIndex(), 1);
    // Columns without a branch only select.
    for (const int column : {int(kMouseover), 8, -1})
        EXPECT_FALSE(t.click(2, column, 1, 1));
    EXPECT_EQ(t.list->listIndex(), 2);
}

TEST_F(GraphSeriesListTest, TheLegendNameFollowsEachKeystrokeAndSavesThroughTheTitleTimer)
{
    UnitsTab& t = open();
    EXPECT_TRUE(t.click(1, kLegend, 4, 4));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor->inherits("QLineEdit"));
    forgetSave();
    // The editor opens with its text selected: typing replaces it.
    QTest::keyClicks(editor, QStringLiteral("Hot"));
    EXPECT_EQ(graph->MyQueries[1]->MyXML->GetStringValue(kDisplayName), QStringLiteral("Hot"));
    EXPECT_TRUE(t.window->TitleUpdateTimer()->armed());
    EXPECT_FALSE(saved()) << "the timer's action saves, not the keystroke";
    EXPECT_FALSE(inRedrawSet(graph));
    testsupport::waitUntil([&] { return !t.window->TitleUpdateTimer()->armed(); }, 2000);
    QApplication::processEvents();
    EXPECT_TRUE(inRedrawSet(graph));
    ASSERT_EQ(savedSeries().size(), 3u);
    EXPECT_EQ(savedSeries()[1]->GetStringValue(kDisplayName), QStringLiteral("Hot"));
    // Emptied, the name is stored empty: the key exists.
    t.list->setCell(1, kLegend, QString());
    t.window->UnitListbox_CellTextChange(1, kLegend);
    EXPECT_TRUE(graph->MyQueries[1]->MyXML->ObjectExists(kDisplayName));
    EXPECT_EQ(graph->MyQueries[1]->GetDisplayName(false), QString());
    // While the editor fills its controls nothing is stored or armed.
    t.window->TitleUpdateTimer()->stop();
    ui::SettingUpGuard settingUp(t.window->settingUpFlag());
    t.list->setCell(1, kLegend, QStringLiteral("ignored"));
    t.window->UnitListbox_CellTextChange(1, kLegend);
    EXPECT_EQ(graph->MyQueries[1]->GetDisplayName(false), QString());
    EXPECT_FALSE(t.window->TitleUpdateTimer()->armed());
}

TEST_F(GraphSeriesListTest, TheMouseoverBoxStoresSavesAndRebuildsUnlessSettingUp)
{
    UnitsTab& t = open();
    const QRect cell = t.list->visualRect(t.list->model()->index(2, kMouseover));
    const QPoint box(cell.left() + 9, cell.center().y());
    forgetSave();
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(t.list->cellCheck(2, kMouseover));
    EXPECT_TRUE(graph->MyQueries[2]->getMouseData());
    EXPECT_TRUE(inRedrawSet(graph));
    ASSERT_EQ(savedSeries().size(), 3u);
    EXPECT_EQ(savedSeries()[2]->GetStringValue(kMouseOver), QStringLiteral("True"));

    ui::SettingUpGuard settingUp(t.window->settingUpFlag());
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(t.list->cellCheck(2, kMouseover));
    EXPECT_TRUE(graph->MyQueries[2]->getMouseData()) << "nothing is stored while setting up";
}

// ---- keys and the remove button ----

TEST_F(GraphSeriesListTest, ReturnEditsTheSelectedRowAndBackspaceRemovesIt)
{
    UnitsTab& t = open();
    EXPECT_FALSE(t.key(QStringLiteral("\r"))) << "no row selected";
    EXPECT_FALSE(t.window->RemoveUnitButton()->isEnabled());
    t.list->setListIndex(1);
    EXPECT_TRUE(t.window->RemoveUnitButton()->isEnabled());
    EXPECT_TRUE(t.key(QStringLiteral("\r")));
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QLineEdit"));
    EXPECT_FALSE(t.key(QStringLiteral("x")));
    t.list->setFocus();
    t.list->setListIndex(1);
    EXPECT_TRUE(t.key(QStringLiteral("\b")));
    EXPECT_EQ(t.column(kUnit), (QStringList{"Lamp", "Door"}));
    EXPECT_EQ(graph->MyQueries.size(), 2u);
    // Backspace with nothing selected still refreshes and saves.
    forgetSave();
    t.list->setListIndex(-1);
    EXPECT_TRUE(t.key(QStringLiteral("\b")));
    EXPECT_TRUE(saved());
    EXPECT_EQ(graph->MyQueries.size(), 2u);
}

// A removal leaves no row selected: "-" goes grey and a second press, or
// a second Backspace, takes nothing nobody chose.
TEST_F(GraphSeriesListTest, ARemovalLeavesNoRowSelectedSoASecondPressRemovesNothing)
{
    const struct {
        const char* what;
        std::function<void(UnitsTab&)> remove;
    } ways[] = {
        {"the - button", [](UnitsTab& t) { t.window->RemoveUnitButton()->click(); }},
        {"Backspace", [](UnitsTab& t) { t.key(QStringLiteral("\b")); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        UnitsTab& t = open();
        ASSERT_EQ(t.list->rowCount(), 3);
        t.list->setListIndex(1);
        way.remove(t);
        EXPECT_EQ(t.column(kUnit), (QStringList{"Lamp", "Door"}));
        EXPECT_EQ(t.list->selectedCount(), 0);
        EXPECT_FALSE(t.window->RemoveUnitButton()->isEnabled());
        way.remove(t);
        EXPECT_EQ(t.column(kUnit), (QStringList{"Lamp", "Door"}));
        EXPECT_EQ(graph->MyQueries.size(), 2u);
        // The three series again for the next way.
        const SavedQueryRef lampsNeighbour = graph->MyQueries[1];
        graph->RemoveQuery(lampsNeighbour);
        graph->AddUnit(heater);
        graph->AddUnit(door);
    }
}

// ---- adding ----

TEST_F(GraphSeriesListTest, TheAddMenuOffersUnshownNamedUnitsByNameAndAddsWithoutSaving)
{
    makeUnit(QString(), 50);
    UnitsTab& t = open();
    EXPECT_EQ(t.addMenu(), (QStringList{"Attic"}));
    makeUnit(QStringLiteral("bath"), 60);
    t.window->BuildAvailableUnitsList();
    EXPECT_EQ(t.addMenu(), (QStringList{"Attic", "bath"}));

    forgetSave();
    prompts.answerPopUp(1);
    t.window->AddUnitbutton()->popUpMenu();
    EXPECT_EQ(t.column(kUnit), (QStringList{"Lamp", "heater", "Door", "bath"}));
    EXPECT_EQ(t.list->listIndex(), -1);
    EXPECT_EQ(t.addMenu(), (QStringList{"Attic"}));
    EXPECT_TRUE(inRedrawSet(graph));
    EXPECT_FALSE(saved()) << "an added series waits for the next save";
    // The new series' colour is the colour table's fourth.
    EXPECT_EQ(graph->MyQueries[3]->GetColor(), graphModel.state.gColorXML->GetColorValue(QStringLiteral("4")));

    // A name that names no unit any more adds nothing and keeps the list.
    t.list->setListIndex(0);
    t.window->AddUnitbutton()->addRow(QStringLiteral("Cellar"));
    prompts.answerPopUp(1);
    t.window->AddUnitbutton()->popUpMenu();
    EXPECT_EQ(graph->MyQueries.size(), 4u);
    EXPECT_EQ(t.list->listIndex(), 0);

    // Removing brings the unit back into the menu.
    t.list->setListIndex(3);
    t.window->RemoveUnitButton_Action();
    EXPECT_EQ(t.addMenu(), (QStringList{"Attic", "bath"}));
    EXPECT_EQ(savedSeries().size(), 3u);
}

// ---- one unit in two series ----

TEST_F(GraphSeriesListTest, ChangingAUnitToOneAlreadyShownKeepsBothSeries)
{
    graph->MyQueries[1]->SetDisplayName(QStringLiteral("warmth"));
    graph->MyQueries[1]->SetColor(0x112233);
    UnitsTab& t = open();
    prompts.answerPopUp(lamp->UniqueID);
    t.click(1, kUnit, 170, 3);
    const testsupport::ScriptedPrompts::Question& menu = prompts.asked.back();
    EXPECT_EQ(menu.rows, (QStringList{"heater", "-", "Attic", "Door", "heater", "Lamp"}));

    ASSERT_EQ(graph->MyQueries.size(), 3u);
    const SavedQueryRef rebound = graph->MyQueries[1];
    EXPECT_EQ(rebound->MyUnit, lamp);
    EXPECT_EQ(rebound->GetDisplayName(false), QStringLiteral("warmth")) << "its other settings stay";
    EXPECT_EQ(rebound->GetColor(), 0x112233u);
    EXPECT_EQ(t.list->cell(1, kUnit), QStringLiteral("Lamp"));
    EXPECT_EQ(t.list->cellTag(1, kUnit).toDouble(), lamp->UniqueID);
    EXPECT_TRUE(inRedrawSet(graph));
    std::vector<CXMLRef> saved = savedSeries();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]->GetDoubleValue(SQ::kUniqueID), lamp->UniqueID);
    EXPECT_EQ(saved[1]->GetDoubleValue(SQ::kUniqueID), lamp->UniqueID);

    // Each row keeps editing its own series.
    prompts.answerPopUp(QStringLiteral("50%"));
    t.click(1, kOpacity, 0, 0);
    EXPECT_EQ(rebound->getTransparency(), 50);
    EXPECT_EQ(graph->MyQueries[0]->getTransparency(), 100);
    // The swatch of each row is its own series' colour.
    const QImage shot = t.list->viewport()->grab().toImage();
    const QRect swatch1 = t.list->visualRect(t.list->model()->index(1, kColour));
    EXPECT_EQ(shot.pixelColor(swatch1.center() - QPoint(3, 0)), QColor(0x11, 0x22, 0x33));
}

// A series whose unit was deleted, and whose id the host has given a new
// unit since: the row and the change-unit menu say the old unit is gone,
// the id chooses the new unit, and a removal of the old row leaves the new
// unit's series counted as shown.
TEST_F(GraphSeriesListTest, ASeriesWhoseUnitWasDeletedIsNotTakenForTheUnitThatTookItsId)
{
    ASSERT_EQ(catalogue.DeleteUnits({lamp}, {}), 1);
    QApplication::processEvents();
    const IndexSupport::UnitRef again = makeUnit(QStringLiteral("Lamp again"), 10);
    ASSERT_NE(again, lamp);
    graph->AddUnit(again);

    UnitsTab& t = open();
    EXPECT_EQ(t.column(kUnit), (QStringList{"Lamp (deleted)", "heater", "Door", "Lamp again"}));
    EXPECT_EQ(t.window->SelectedUnits, (std::vector<IndexSupport::UnitRef>{heater, door, again}));

    t.list->selectRows({0});
    t.window->RemoveUnitButton()->click();
    EXPECT_EQ(t.column(kUnit), (QStringList{"heater", "Door", "Lamp again"}));
    EXPECT_EQ(t.window->SelectedUnits, (std::vector<IndexSupport::UnitRef>{heater, door, again}))
        << "the new unit is still shown";

    graph->AddUnit(lamp);
    UnitsTab& reopened = open();
    prompts.answerPopUp(10.0);
    reopened.click(3, kUnit, 170, 3);
    const testsupport::ScriptedPrompts::Question& menu = prompts.asked.back();
    EXPECT_EQ(menu.rows, (QStringList{"Lamp (deleted)", "-", "Attic", "Door", "heater", "Lamp again"}));
    ASSERT_EQ(graph->MyQueries.size(), 4u);
    EXPECT_EQ(graph->MyQueries[3]->MyUnit, again) << "the id's unit now, not the deleted one";
}

TEST_F(GraphSeriesListTest, ChangeUnitMenuAnswersItDoesNotOfferChooseNothing)
{
    UnitsTab& t = open();
    forgetSave();
    for (const QVariant& answer : {QVariant(12345.0), QVariant(QStringLiteral("Lamp")), QVariant()}) {
        prompts.answerPopUp(answer);
        t.click(0, kUnit, 170, 3);
    }
    prompts.answerPopUp(std::nullopt);
    t.click(0, kUnit, 170, 3);
    EXPECT_EQ(graph->MyQueries[0]->MyUnit, lamp);
    EXPECT_EQ(t.list->cell(0, kUnit), QStringLiteral("Lamp"));
    EXPECT_FALSE(saved());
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
    ASSERT_EQ(t.column(kLegend), (QStringList{"Lamp", "heater", "Door", "lamp again"}));

    // The second "Lamp" row to the top.
    t.dragRowTo(3, 0);
    EXPECT_EQ(t.column(kLegend), (QStringList{"lamp again", "Lamp", "heater", "Door"}));
    EXPECT_TRUE(t.window->SaveReorderTimer()->isActive());
    EXPECT_TRUE(t.window->SaveReorderTimer()->isSingleShot());
    EXPECT_EQ(graph->MyQueries[0]->GetDisplayName(false), QStringLiteral("Lamp")) << "not before the timer";
    forgetSave();
    testsupport::waitUntil([&] { return !t.window->SaveReorderTimer()->isActive(); }, 2000);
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
    t.window->RemoveSelectedUnits();
    ASSERT_EQ(graph->MyQueries.size(), 3u);
    EXPECT_EQ(graph->MyQueries[0], lamp2);
    EXPECT_EQ(t.column(kLegend), (QStringList{"lamp again", "heater", "Door"}));
    saved = savedSeries();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]->GetStringValue(kDisplayName), QStringLiteral("lamp again"));
    // One of the unit's two entries left the shown units: the unit still
    // has a row, so the add menu still leaves it out.
    EXPECT_EQ(t.window->SelectedUnits.size(), 3u);
    EXPECT_EQ(t.addMenu(), (QStringList{"Attic"}));
}

TEST_F(GraphSeriesListTest, TheListIsStripedAndMarksTheColumnsThatOpenAChoice)
{
    graph->MyQueries[0]->SetColor(0xC81E1E);
    UnitsTab& t = open();
    const QImage shot = t.list->viewport()->grab().toImage();
    auto cellRect = [&](int row, int column) { return t.list->visualRect(t.list->model()->index(row, column)); };
    // Even rows shaded, odd rows not, also below the last row.
    EXPECT_EQ(shot.pixelColor(cellRect(0, kLegend).topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF));
    EXPECT_NE(shot.pixelColor(cellRect(1, kLegend).topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF));
    const QRect below = cellRect(2, kLegend).translated(0, 2 * t.list->rowHeight());
    EXPECT_EQ(shot.pixelColor(below.topRight() + QPoint(-3, 2)), QColor(0xDF, 0xDF, 0xFF)) << "row position 4";
    // The swatch in the series' colour, at full strength.
    EXPECT_EQ(shot.pixelColor(cellRect(0, kColour).center() - QPoint(3, 0)), QColor(0xC8, 0x1E, 0x1E));
    // The mark: its top edge 7 pixels above the cell's bottom, 5 from its
    // right, in the cell's text colour; none in the legend column.
    auto markPixel = [&](int row, int column) {
        const QRect r = cellRect(row, column);
        return shot.pixelColor(r.left() + r.width() - 8, r.top() + r.height() - 7);
    };
    for (const int column : {int(kUnit), int(kDots), int(kScale), int(kPlot), int(kOpacity)})
        EXPECT_EQ(markPixel(1, column).lightness() < 100, true) << column;
    EXPECT_GT(markPixel(1, kLegend).lightness(), 200);
}

// The "Units" tab as a reviewer sees it: several series (one unit twice, a
// series whose unit is gone, lanes, opacity, point styles, mouse-over) with
// a row selected, and the change-unit menu's rows.
TEST_F(GraphSeriesListTest, ScreenshotsOfTheUnitsTab)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no samples folder";
    // A day of values every ten minutes, so the preview shows every series.
    const double now = DateValue::Now().TotalSeconds();
    for (int step = 24 * 6; step >= 0; --step) {
        const double hoursAgo = step / 6.0;
        lamp->AppendDatapoint(now - hoursAgo * 3600, std::fmod(std::floor(hoursAgo / 2), 2), true);
        heater->AppendDatapoint(now - hoursAgo * 3600, 40 + 25 * std::sin(hoursAgo / 5), true);
        door->AppendDatapoint(now - hoursAgo * 3600, std::fmod(std::floor(hoursAgo * 1.5), 3) == 0 ? 1 : 0, true);
    }
    for (const auto& unit : {lamp, heater, door})
        unit->Flush();
    graphModel.lineGraphRenderer = &realLineRenderer;
    startThreads();
    graph->MyQueries[0]->SetColor(0xD03030);
    graph->MyQueries[0]->SetPointType(QStringLiteral("dot"));
    graph->MyQueries[0]->setMouseData(true);
    graph->MyQueries[1]->SetColor(0x2060D0);
    graph->MyQueries[1]->SetDisplayName(QStringLiteral("Heater <value>"));
    graph->MyQueries[1]->SetScaleIndex(1);
    graph->MyQueries[1]->SetPlotType(QStringLiteral("SmoothFilled"));
    graph->MyQueries[1]->setTransparency(60);
    graph->MyQueries[2]->SetColor(0x30A050);
    graph->MyQueries[2]->SetScaleIndex(2);
    graph->MyQueries[2]->SetDiscreteIndex(3);
    graph->MyQueries[2]->SetPlotType(QStringLiteral("MotionNoLine"));
    graph->MyQueries[2]->SetPointType(QStringLiteral("triangle"));
    const SavedQueryRef again = addDuplicate(lamp);
    again->SetColor(0xE0A020);
    again->SetDisplayName(QStringLiteral("Lamp (second)"));
    again->SetScaleIndex(2);
    again->SetDiscreteIndex(1);
    again->SetPlotType(QStringLiteral("hvacPlot"));
    again->setTransparency(30);
    addLostSeries();

    UnitsTab& t = open();
    // open() forgets the drawing the editor asked for, which a running
    // redraw thread may or may not have taken already: ask for the preview.
    graphModel.workSets.EnterRedraw(graph);
    graphModel.wakeupARedrawThread();
    t.list->setListIndex(1);
    ASSERT_TRUE(waitUntil([&] { return !t.window->Canvas1()->MyPicture().isNull(); }, 20000));
    spinEventLoop(50);
    t.window->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_units_tab.png")));
    t.list->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_series_list.png")));
}

}  // namespace
}  // namespace grapheditortest
