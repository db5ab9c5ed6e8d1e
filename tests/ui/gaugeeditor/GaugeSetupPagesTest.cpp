// The gauge editor's three tab pages in the editor window: where every page
// control lies and what it starts with, how the pages follow a wider window,
// the pages filled from a loaded gauge (pointer sliders and the bar-graph
// panel on their exact grid positions, nothing written back), every
// bar-graph control reaching its key, and screenshots of the three tabs.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "graphs/gauges/GaugeRendering.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/HeadingDrag.h"
#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/gaugeeditor/cDoubleSlider.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace graphtest;

// Drives real gauge editor windows through a fixture and compares widget geometry, widget state
// and the gauge's settings document with fixed expectations. Most tests call open, which registers
// a gauge with given keys and shows its editor, then act on controls and read back the widgets or
// the stored keys. Windows shown this way are recorded in opened, whose size also numbers the next
// gauge, and they are deleted before the base fixture is torn down. Measuring a page needs showTab
// first, so that its layout is settled.
class GaugeSetupPagesTest : public GraphTest {
protected:
    // The base class sets up first because the steps after it work on the graph model. The model
    // receives only the address of windowViews, a fixture member, so that member has to stay alive
    // as long as a graph may open windows through it.
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graphModel.views = &windowViews;
        GaugeEditorStartup::Install(bar, services.services, catalogue, graphModel);
    }

    // Editors go before the base teardown because they were built on the graph model's state. A
    // window that has already been destroyed leaves its QPointer null, and deleting null does
    // nothing, so tests may close windows themselves.
    void TearDown() override
    {
        for (const QPointer<GaugeSetupWindow>& w : opened)
            delete w.data();
        // Runs events still queued by the deletions while the graph model exists.
        QApplication::processEvents();
        GraphTest::TearDown();
    }

    // A registered gauge whose settings document holds `keys`, opened in its
    // editor.
    GaugeSetupWindow* open(const QString& name, const std::vector<std::pair<QString, QString>>& keys,
                           GraphRef* made = nullptr)
    {
        // The count of windows opened so far makes the number differ within a test: 7000 for the
        // first gauge, 7001 for the second. The keys go in before the editor is shown, so the
        // window loads them instead of its defaults.
        GraphRef graph = addGraph(name, 7000 + double(opened.size()), QStringLiteral("gauge"));
        for (const auto& [key, value] : keys)
            graph->MyXML->SetStringValue(key, value);
        // Handed out before the window is shown, so the caller has its graph even when no window
        // results.
        if (made)
            *made = graph;
        graph->ShowEditWindow();
        auto* window = dynamic_cast<GaugeSetupWindow*>(graph->myEditGaugeWindow);
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure. Callers repeat the check with ASSERT_NE before they touch the
        // window.
        EXPECT_NE(window, nullptr);
        opened.emplace_back(window);
        return window;
    }

    // Switches the page and then lets pending show and layout events run, so that positions read
    // afterwards are those of the visible page.
    static void showTab(GaugeSetupWindow& w, int tab)
    {
        w.TabPanel1()->setCurrentIndex(tab);
        QApplication::processEvents();
    }

    // Measures against the window's central widget, not the control's own page, so the result
    // includes the offset of the tab panel. The control must be a descendant of the central
    // widget, as mapTo requires.
    static QRect placeOf(GaugeSetupWindow& w, const QWidget* control)
    {
        return QRect(control->mapTo(w.centralWidget(), QPoint(0, 0)), control->size());
    }

    std::vector<QPointer<GaugeSetupWindow>> opened;
    testsupport::FakeServices services;
    // The test's menu bar, which the editors and the graphs' menu entries
    // show; the graph model goes in TearDown, before it.
    MenuBar1 bar;
    // The graph windows' factory, opening gauge editors.
    GraphWindowStartup::Views windowViews{
        bar,
        services.prompts,
        {},
        GaugeEditorStartup::EditorMaker(services.services, graphModel.state, catalogue, bar)};
    ScriptedPrompts& prompts = services.prompts;
};

// Each page control: its tab, its place at the design size, whether it
// widens with the window.
struct Placed {
    // Looked up as the Qt object name, so odd spellings such as DrawLegendChecbox have to stay
    // exactly as the window has them.
    const char* name;
    int tab;
    // In central widget coordinates, as placeOf returns them, and valid for the window's initial
    // width.
    QRect place;
    // When set, the control takes the whole extra width of the window and keeps its left edge, top
    // and height. Unset, the rectangle must not change at all.
    bool widens = false;
};

const Placed kPlaces[] = {
    {"unitListbox", 0, {28, 385, 650, 116}, true},
    {"RemoveUnitButton", 0, {60, 505, 30, 26}},
    {"AddUnitbutton", 0, {31, 505, 30, 26}},
    {"AddZoneButton", 1, {28, 385, 30, 26}},
    {"RemoveZoneButton", 1, {28, 410, 30, 26}},
    {"ZoneListbox", 1, {66, 385, 594, 116}, true},
    {"Label3", 1, {64, 506, 78, 20}},
    {"ScaleStartField", 1, {152, 505, 45, 22}},
    {"Label4", 1, {232, 507, 78, 20}},
    {"ScaleEndField", 1, {320, 506, 45, 22}},
    {"Label5", 1, {418, 507, 85, 20}},
    {"TickIntervalField", 1, {513, 506, 45, 22}},
    {"DrawLegendChecbox", 0, {28, 543, 164, 20}},
    {"DrawRaisedCheckbox", 1, {66, 538, 154, 20}},
    {"StartSlider", 0, {151, 528, 125, 23}},
    {"EndSlider", 0, {288, 528, 125, 23}},
    {"WidthSlider", 0, {425, 528, 125, 23}},
    {"Label6", 0, {168, 505, 100, 20}},
    {"Label7", 0, {306, 505, 100, 20}},
    {"Label8", 0, {441, 505, 100, 20}},
    {"AddSpecialButton", 1, {28, 475, 30, 26}},
    {"DrawSmoothCheckbox", 1, {252, 538, 154, 20}},
    {"AdvancedBarGraphControls1", 2, {32, 384, 537, 176}},
    {"ResetPointerLInkLabel", 0, {464, 545, 112, 20}},
};

TEST_F(GaugeSetupPagesTest, PageControlsStandOnTheirTabsAndFollowAWiderWindow)
{
    GaugeSetupWindow* w = open("Porch", {{"GaugeType", "vertBars"}});
    ASSERT_NE(w, nullptr);
    // Checks one window width over the three tabs. A control is measured only while its own tab is
    // current, and its parent must be that tab's page, so a control put on the wrong page fails
    // even if its coordinates happen to match.
    const auto check = [&](int extraWidth) {
        for (int tab = 0; tab < 3; ++tab) {
            showTab(*w, tab);
            for (const Placed& p : kPlaces) {
                if (p.tab != tab)
                    continue;
                auto* control = ui::Control<QWidget>(w, QString::fromLatin1(p.name));
                EXPECT_EQ(control->parentWidget(), w->TabPanel1()->widget(p.tab)) << p.name;
                QRect expected = p.place;
                // With 300 more pixels unitListbox is expected to grow from 650 to 950 and
                // ZoneListbox from 594 to 894.
                if (p.widens)
                    expected.setWidth(expected.width() + extraWidth);
                EXPECT_EQ(placeOf(*w, control), expected) << p.name << " with " << extraWidth << " more";
            }
        }
    };
    check(0);
    w->resize(w->width() + 300, w->height());
    QApplication::processEvents();
    check(300);
}

// Both lists keep the column widths the editor gives them when the user
// drags a heading's edge, and their rows, still draggable within the list,
// show no drop indicator.
TEST_F(GaugeSetupPagesTest, TheListsKeepTheirColumnWidthsAndShowNoDropIndicator)
{
    GaugeSetupWindow* w = open("Porch", {{"GaugeType", "SemiCircleMeter"}});
    ASSERT_NE(w, nullptr);
    const std::pair<int, ListBox*> lists[] = {{0, w->unitListbox()}, {1, w->ZoneListbox()}};
    for (const auto& [tab, list] : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        showTab(*w, tab);
        // Read before the drag, since the heading must come out of a 40 pixel pull at its edge
        // with this same width.
        const int before = list->header()->sectionSize(1);
        EXPECT_EQ(testsupport::dragHeadingEdge(*list, 1, 40), before);
        EXPECT_FALSE(list->showDropIndicator());
        EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
    }
}

TEST_F(GaugeSetupPagesTest, PageControlsStartAsTheLayoutMakesThem)
{
    // Built directly, with no gauge behind it, so the values below come from the layout and not
    // from a loaded settings document. It is a local object and is therefore kept out of opened,
    // which would delete it a second time.
    GaugeSetupWindow w(services.services, graphModel.state, catalogue, bar);
    QApplication::processEvents();
    ListBox* units = w.unitListbox();
    EXPECT_EQ(units->columnCount(), 9);
    EXPECT_EQ(units->rowCount(), 0);
    EXPECT_EQ(units->rowHeight(), 16);
    EXPECT_EQ(units->selectionMode(), QAbstractItemView::SingleSelection);
    // Seven fixed columns of 347 pixels; the two "*" columns share the rest.
    EXPECT_EQ(units->columnWidth(2), 75);
    EXPECT_EQ(units->columnWidth(4), 40);
    EXPECT_EQ(units->columnWidth(8), 44);
    // An odd remainder cannot be halved in whole pixels: 303 would split into 151 and 152, hence
    // the tolerance of one.
    EXPECT_LE(std::abs(units->columnWidth(0) - units->columnWidth(1)), 1);
    ListBox* zones = w.ZoneListbox();
    EXPECT_EQ(zones->columnCount(), 7);
    EXPECT_EQ(zones->rowCount(), 0);
    EXPECT_EQ(zones->selectionMode(), QAbstractItemView::ExtendedSelection);

    // The two remove buttons start disabled, as nothing is selected yet, while the adding buttons
    // can be used at once.
    const struct {
        QToolButton* button;
        const char* caption;
        bool enabled;
    } buttons[] = {{w.RemoveUnitButton(), "-", false},
                   {w.AddUnitbutton(), "+", true},
                   {w.AddZoneButton(), "+", true},
                   {w.RemoveZoneButton(), "-", false},
                   {w.AddSpecialButton(), "+", true}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->isEnabled(), b.enabled);
        EXPECT_EQ(b.button->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(b.button->font().bold());
        EXPECT_EQ(b.button->font().pixelSize(), 16);
    }
    EXPECT_EQ(w.AddSpecialButton()->toolTip(), QStringLiteral("Select from a list of special zones"));

    EXPECT_EQ(w.ScaleStartField()->text(), QStringLiteral("0"));
    EXPECT_EQ(w.ScaleEndField()->text(), QStringLiteral("100"));
    EXPECT_EQ(w.TickIntervalField()->text(), QStringLiteral("10"));
    EXPECT_EQ(w.Label3()->text(), QStringLiteral("Scale start:"));
    EXPECT_EQ(w.Label5()->text(), QStringLiteral("Tick Interval:"));
    EXPECT_TRUE(w.DrawLegendChecbox()->isChecked());
    EXPECT_TRUE(w.DrawRaisedCheckbox()->isChecked());
    EXPECT_FALSE(w.DrawSmoothCheckbox()->isChecked());

    // With no row selected the sliders are disabled and their double range is 0 to 0. The integer
    // range of 0 to 100 is separate from it, and loading a row brings a wider one, as end
    // positions above 100 in the tests below show.
    for (cDoubleSlider* slider : {w.StartSlider(), w.EndSlider(), w.WidthSlider()}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(slider->value(), 0);
        EXPECT_EQ(slider->doubleMinimum(), 0);
        EXPECT_EQ(slider->doubleMaximum(), 0);
        EXPECT_TRUE(slider->hasTracking());
    }
    EXPECT_EQ(w.Label6()->text(), QStringLiteral("Pointer Start"));
    EXPECT_EQ(w.Label8()->text(), QStringLiteral("Pointer Width"));
    QLabel* link = w.ResetPointerLInkLabel();
    EXPECT_FALSE(link->isEnabled());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->font().pixelSize(), 9);
    EXPECT_EQ(link->text(), QStringLiteral("reset pointer settings"));

    AdvancedBarGraphControls* bars = w.AdvancedBarGraphControls1();
    EXPECT_TRUE(bars->isHidden());
    EXPECT_EQ(bars->size(), QSize(537, 176));
    EXPECT_EQ(bars->HeightSlider()->value(), 250);
    EXPECT_EQ(bars->focusPolicy(), Qt::NoFocus);
}

// Texts that do not fit their controls are cut off on screen.
TEST_F(GaugeSetupPagesTest, EveryCaptionFitsItsControl)
{
    GaugeSetupWindow* w = open("Fit", {{"GaugeType", "vertBars"}});
    ASSERT_NE(w, nullptr);
    std::vector<QWidget*> controls;
    for (const Placed& p : kPlaces)
        controls.push_back(ui::Control<QWidget>(w, QString::fromLatin1(p.name)));
    // findChildren searches recursively, so captions nested inside the bar-graph panel are
    // measured too.
    for (QWidget* c : w->AdvancedBarGraphControls1()->findChildren<QWidget*>())
        controls.push_back(c);
    for (QWidget* control : controls) {
        QString text;
        int room = control->width();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            text = box->text();
            // A check box shares its width with the indicator and the gap beside it, and both
            // depend on the style. If they took 20 pixels together, a box 164 wide would leave 144
            // for its text.
            room -= box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                    box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else {
            // Only labels and check boxes are measured here; lists, fields, sliders and buttons
            // are passed over.
            continue;
        }
        EXPECT_LE(control->fontMetrics().horizontalAdvance(text), room) << control->objectName().toStdString();
        EXPECT_LE(control->fontMetrics().height(), control->height()) << control->objectName().toStdString();
    }
}

// The row's stored pointer values lie on the 0.02 grid but divide to just
// under a whole number of steps; selecting the row must neither move the
// slider a step low nor write the lower value back.
TEST_F(GaugeSetupPagesTest, SelectingASeriesPutsThePointerSlidersOnItsExactValues)
{
    GraphRef graph;
    GaugeSetupWindow* w = open("Temps", {}, &graph);
    ASSERT_NE(w, nullptr);
    // The unit is added after the editor was opened, so the list has to be rebuilt by hand below
    // before there is a row to select.
    graph->AddUnit(makeUnit(QStringLiteral("Kitchen"), 71));
    CXML& series = *graph->MyQueries[0]->MyXML;
    series.SetDoubleValue(QStringLiteral("startOffset"), -1.8);
    series.SetDoubleValue(QStringLiteral("endOffset"), 1.14);
    series.SetDoubleValue(QStringLiteral("widthRatio"), 0.58);
    {
        // The guard lives only for this block. It must be gone before the row is selected, or the
        // check that selecting writes nothing would run with the window still marked as setting
        // up.
        ui::SettingUpGuard guard(w->settingUp);
        w->buildSelectedUnitDisplay(*graph);
    }
    // Taken after the offsets are stored and the list is built, so that the comparison below
    // covers just the selection.
    const QByteArray before = series.SaveToString();
    w->unitListbox()->setListIndex(0);
    // One step is 0.02 and the offset sliders count from -2. So -1.8 is 0.2 / 0.02 = step 10 and
    // 1.14 is 3.14 / 0.02 = step 157, while the width counts from 0 and 0.58 gives step 29.
    // Cutting off the fraction instead of rounding could give 9, 156 or 28.
    EXPECT_EQ(w->StartSlider()->value(), 10);
    EXPECT_EQ(w->EndSlider()->value(), 157);
    EXPECT_EQ(w->WidthSlider()->value(), 29);
    EXPECT_NEAR(w->StartSlider()->doubleValue(), -1.8, 1e-9);
    EXPECT_NEAR(w->EndSlider()->doubleValue(), 1.14, 1e-9);
    EXPECT_NEAR(w->WidthSlider()->doubleValue(), 0.58, 1e-9);
    EXPECT_TRUE(w->ResetPointerLInkLabel()->isEnabled());
    EXPECT_TRUE(w->RemoveUnitButton()->isEnabled());
    EXPECT_EQ(series.SaveToString(), before) << "selecting a row writes nothing";

    // Index -1 clears the selection, and the controls that act on a selected series must be
    // disabled with it.
    w->unitListbox()->setListIndex(-1);
    for (QWidget* c : std::initializer_list<QWidget*>{w->StartSlider(), w->EndSlider(), w->WidthSlider(),
                                                      w->ResetPointerLInkLabel(), w->RemoveUnitButton()})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(GaugeSetupPagesTest, ResetLinkActsOnlyWhileEnabledAndOnRelease)
{
    GraphRef graph;
    GaugeSetupWindow* w = open("Reset", {}, &graph);
    ASSERT_NE(w, nullptr);
    graph->AddUnit(makeUnit(QStringLiteral("Cellar"), 72));
    {
        ui::SettingUpGuard guard(w->settingUp);
        w->buildSelectedUnitDisplay(*graph);
    }
    showTab(*w, 0);
    const CXML& series = *graph->MyQueries[0]->MyXML;
    // No row is selected yet, so the link is disabled. A reset would store endOffset, which makes
    // the key's absence the proof that the click had no effect.
    QTest::mouseClick(w->ResetPointerLInkLabel(), Qt::LeftButton);
    EXPECT_FALSE(series.ObjectExists(QStringLiteral("endOffset"))) << "a disabled link ignores the mouse";

    w->unitListbox()->setListIndex(0);
    // Moving the slider outside the setting-up guard writes through to the series, which gives the
    // reset a value that differs from its default.
    w->EndSlider()->setDoubleValue(-1.5);
    EXPECT_NEAR(series.GetDoubleValue(QStringLiteral("endOffset")), -1.5, 1e-9);
    QTest::mousePress(w->ResetPointerLInkLabel(), Qt::LeftButton);
    EXPECT_NEAR(series.GetDoubleValue(QStringLiteral("endOffset")), -1.5, 1e-9) << "nothing happens on the press";
    // The release lies far outside the 112 by 20 label, yet the reset still has to happen. It
    // returns the end pointer to 1, which is (1 + 2) / 0.02 = step 150.
    QTest::mouseRelease(w->ResetPointerLInkLabel(), Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(w->EndSlider()->value(), 150);
    EXPECT_DOUBLE_EQ(series.GetDoubleValue(QStringLiteral("endOffset")), 1);
}

TEST_F(GaugeSetupPagesTest, BarGraphGaugeOpensOnTheAdvancedPanelWithItsNearestPercent)
{
    GraphRef graph;
    GaugeSetupWindow* w = open("Bars", {{"GaugeType", "vertBars"}, {"barGap", "0.29"}, {"BarWidth", "12"}}, &graph);
    ASSERT_NE(w, nullptr);
    const QByteArray before = graph->MyXML->SaveToString();
    AdvancedBarGraphControls* bars = w->AdvancedBarGraphControls1();
    EXPECT_FALSE(bars->isHidden());
    // In binary floating point 0.29 * 100 comes out slightly below 29, so dropping the fraction
    // would show 28. The box and the slider both have to show the nearest percent.
    EXPECT_EQ(bars->BarGapBox()->text(), QStringLiteral("29"));
    EXPECT_EQ(bars->BarGapSlider()->value(), 29);
    EXPECT_EQ(bars->BarWidthSlider()->value(), 12);
    EXPECT_EQ(graph->MyXML->SaveToString(), before) << "opening writes no bar key";

    // Leaving the type hides the panel and keeps the keys.
    w->GaugeTypePopup()->setCurrentIndex(0);
    EXPECT_TRUE(bars->isHidden());
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("barGap")), QStringLiteral("0.29"));
}

// One change of one bar-graph control: the key it reaches and the value
// stored there, with a preview asked for and nothing saved.
struct BarChange {
    const char* what;
    std::function<void(AdvancedBarGraphControls&)> change;
    // The complete set of bar keys the change may create, with their exact stored text. A bar key
    // that is not listed here must stay absent from the document.
    std::vector<std::pair<QString, QString>> stored;
};

TEST_F(GaugeSetupPagesTest, EveryBarGraphControlReachesItsKeyAndAsksForAPreview)
{
    // The expected texts also pin the conversions: a height of 260.9 loses its fraction, a gap is
    // stored as percent / 100, so 29 becomes .29 and 250 becomes 2.5, and a typed bar width of 150
    // is kept as it is. Changing either value check box or the suffix stores those three keys
    // together.
    const BarChange changes[] = {
        {"height slider", [](auto& b) { b.HeightSlider()->setValue(320); }, {{"graphHeight", "320"}}},
        {"height box", [](auto& b) { b.HeightBox()->setText("260.9"); }, {{"graphHeight", "260"}}},
        {"bar width slider", [](auto& b) { b.BarWidthSlider()->setValue(2); }, {{"BarWidth", "2"}}},
        {"bar width box", [](auto& b) { b.BarWidthBox()->setText("150"); }, {{"BarWidth", "150"}}},
        {"bar gap slider", [](auto& b) { b.BarGapSlider()->setValue(29); }, {{"barGap", ".29"}}},
        {"bar gap box", [](auto& b) { b.BarGapBox()->setText("250"); }, {{"barGap", "2.5"}}},
        {"draw values",
         [](auto& b) { b.DrawValuesCheckbox()->click(); },
         {{"drawValue", "True"}, {"RotateValue", "False"}, {"valueSuffix", ""}}},
        {"rotate values",
         [](auto& b) { b.RotateValueCheckbox()->click(); },
         {{"drawValue", "False"}, {"RotateValue", "True"}, {"valueSuffix", ""}}},
        {"suffix",
         [](auto& b) { b.SuffixText()->setText(" kW"); },
         {{"drawValue", "False"}, {"RotateValue", "False"}, {"valueSuffix", " kW"}}},
    };
    const QStringList barKeys{"graphHeight", "BarWidth", "barGap", "drawValue", "RotateValue", "valueSuffix"};
    for (const BarChange& c : changes) {
        SCOPED_TRACE(c.what);
        GraphRef graph;
        // A new gauge for each change, so keys stored by an earlier one cannot satisfy or spoil
        // the checks.
        GaugeSetupWindow* w = open(QString::fromLatin1(c.what), {{"GaugeType", "vertBars"}}, &graph);
        ASSERT_NE(w, nullptr);
        const QString prefs = graphModel.state.PrefFolder.NativePath();
        // The preferences file and the redraw set are emptied after the editor has opened and just
        // before the change, so whatever is found in them afterwards was caused by the change
        // alone.
        QFile::remove(prefs);
        graphModel.workSets.RedrawNeededDictionary->clear();
        c.change(*w->AdvancedBarGraphControls1());
        // Starts with the six bar keys and loses those the change stores. For the height slider
        // five remain, and each of them must be missing from the document.
        QStringList untouched = barKeys;
        for (const auto& [key, value] : c.stored) {
            EXPECT_TRUE(graph->MyXML->ObjectExists(key)) << key.toStdString();
            EXPECT_EQ(graph->MyXML->GetStringValue(key), value) << key.toStdString();
            untouched.removeAll(key);
        }
        for (const QString& key : untouched)
            EXPECT_FALSE(graph->MyXML->ObjectExists(key)) << key.toStdString() << " is not this control's";
        EXPECT_TRUE(inRedrawSet(graph)) << "the preview is asked for";
        EXPECT_FALSE(QFile::exists(prefs)) << "the bar settings wait for the next save";
    }
}

TEST_F(GaugeSetupPagesTest, ScreenshotsOfTheThreeTabs)
{
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES names no folder";
    QDir().mkpath(folder);
    // Real pictures are wanted here, so the fixture's usual renderer is replaced before the
    // threads start and put back after they have stopped. In that order the pointer does not
    // change while they run.
    graphModel.gaugeRenderer = &realGaugeRenderer;
    startThreads();
    const struct {
        const char* type;
        int tab;
        const char* file;
    } shots[] = {{"SemiCircleMeter", 0, "gauge-editor-units-tab.png"},
                 {"horizMeter", 1, "gauge-editor-range-and-zones-tab.png"},
                 {"vertBars", 2, "gauge-editor-advanced-tab.png"},
                 {"roundMeterGauge", 2, "gauge-editor-advanced-tab-empty.png"}};
    for (const auto& s : shots) {
        // Does not use open, because the units and zones must be in the gauge before its editor is
        // shown.
        GraphRef graph = addGraph(QString::fromLatin1(s.file), 7900 + double(opened.size()), QStringLiteral("gauge"));
        graph->MyXML->SetStringValue(QStringLiteral("GaugeType"), QString::fromLatin1(s.type));
        graph->MyXML->SetStringValue(QStringLiteral("title"), QStringLiteral("Living room"));
        graph->MyXML->SetDoubleValue(QStringLiteral("barGap"), 0.35);
        graph->MyXML->SetBooleanValue(QStringLiteral("drawValue"), true);
        graph->MyXML->SetStringValue(QStringLiteral("valueSuffix"), QStringLiteral("°F"));
        // The numbers of the two units cannot meet: over the four passes the first runs from 990
        // to 993 and the second from 995 to 998.
        graph->AddUnit(makeUnit(QStringLiteral("Living room temperature"), 990 + double(opened.size())));
        graph->AddUnit(makeUnit(QStringLiteral("Outside"), 995 + double(opened.size())));
        for (const auto& [start, end] : {std::pair{40.0, 60.0}, std::pair{60.0, 100.0}}) {
            // A new container for each zone, since both are inserted into the same document and
            // must stay separate nodes.
            auto zone = std::make_shared<CXML>();
            zone->Name = kZoneNode;
            zone->SetDoubleValue(QStringLiteral("zoneStart"), start);
            zone->SetDoubleValue(QStringLiteral("zoneEnd"), end);
            graph->MyXML->InsertContainer(zone);
        }
        graph->ShowEditWindow();
        auto* w = dynamic_cast<GaugeSetupWindow*>(graph->myEditGaugeWindow);
        ASSERT_NE(w, nullptr);
        // Recorded by hand so that TearDown deletes this window too, and so that the next pass
        // gets new numbers for its gauge and units.
        opened.emplace_back(w);
        // Selects the second row, Outside, so the units tab is captured with its pointer controls
        // enabled.
        if (s.tab == 0)
            w->unitListbox()->setListIndex(1);
        showTab(*w, s.tab);
        // The canvas has no picture until the gauge has been drawn, so grabbing at once could
        // capture an empty preview. Events are then run once more to let the window paint what
        // arrived.
        waitUntil([&] { return !w->GaugeCanvas()->MyPicture().isNull(); }, 10000);
        QApplication::processEvents();
        w->grab().save(QDir(folder).filePath(QString::fromLatin1(s.file)));
    }
    stopThreads();
    graphModel.gaugeRenderer = &renderer;
}

}  // namespace
