// The gauge editor: opening a gauge of every type fills the controls from
// its settings and writes nothing; each control's change reaches its key,
// queues a preview and saves or not as it should; creating a gauge (named
// and cancelled); type switches keep the other types' keys and the bar page
// shows the gauge's own values; the pointer sliders and their reset; the
// window's events and menu commands; the layout at the design size and
// resized; screenshots of several gauge types with a real preview.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "graphs/gauges/GaugeRendering.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/gaugeeditor/cDoubleSlider.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"

#include "app/CompositionRoot.h"
#include "tests/support/QuitPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace graphtest;

// Runs gauge editors against a graph model joined to a menu bar, scripted services and a window
// factory, then compares four things: the controls, the gauge's settings document, the set of
// graphs waiting to be redrawn and the preferences file. gauge() registers a gauge with given keys
// and edit() opens its editor through the gauge's own command, so the views must be installed in
// SetUp first. forget() wipes the traces of earlier steps, which is why it stands just before the
// action under test: saved() and inRedrawSet() then tell what that action did. TearDown deletes
// the windows before the graphs and the model they point into.
class GaugeEditorTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        // Three fonts with known names make the font popup the same on each machine. The popup
        // holds two rows of its own besides these, "Default" and a separator, so it has five rows
        // in these tests.
        graphModel.state.fontList = {QStringLiteral("Helvetica"), QStringLiteral("Verdana"),
                                     QStringLiteral("DejaVu Sans")};
        // The model keeps a pointer to this fixture's member. It must be set before the first
        // ShowEditWindow, since the factory behind it makes the editors.
        graphModel.views = &windowViews;
        // The New Gauge test calls bar.links.newGauge with no preparation of its own, so it leans
        // on the bar being wired here.
        GaugeEditorStartup::Install(bar, services.services, catalogue, graphModel);
    }

    void TearDown() override
    {
        // Deleting one window can destroy other top-level widgets that it owns, so raw pointers
        // from topLevelWidgets() could dangle halfway through the loop. A QPointer turns null when
        // its widget goes, and deleting null does nothing. Windows that were closed but still wait
        // for their deferred deletion are found here too, as hidden widgets stay in the list.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<GaugeSetupWindow*>(w) || dynamic_cast<GraphWindow*>(w))
                windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // Events left behind by the deleted windows run now, while the graphs and the model still
        // exist.
        QApplication::processEvents();
        // The fixture lets go of its graphs before the base class takes the rest down, so this
        // vector holds none of them beyond that point.
        gauges.clear();
        GraphTest::TearDown();
    }

    // A registered gauge whose settings document holds `keys`.
    GraphRef gauge(const QString& name, const std::vector<std::pair<QString, QString>>& keys = {})
    {
        // The number grows with the gauges made so far, 5000 for the first and 5001 for the
        // second, so two gauges of one test don't share it. Pushing the graph into the vector
        // below is what moves the count on.
        GraphRef graph = addGraph(name, 5000 + double(gauges.size()), QStringLiteral("gauge"));
        for (const auto& [key, value] : keys)
            graph->MyXML->SetStringValue(key, value);
        gauges.push_back(graph);
        return graph;
    }

    // The gauge's edit command, as the Graphs menu gives it.
    GaugeSetupWindow* edit(const GraphRef& graph)
    {
        // With an editor already open for the graph, this brings back the same window instead of
        // making another. After a close the graph's pointer is null again and a new editor is
        // made.
        graph->ShowEditWindow();
        auto* window = dynamic_cast<GaugeSetupWindow*>(graph->myEditGaugeWindow);
        // A function that returns a value can't use the ASSERT macros, so a missing editor is
        // reported here and null still goes back to the caller. Tests that want to stop at that
        // point assert on the result themselves.
        EXPECT_NE(window, nullptr);
        return window;
    }

    QString prefsPath() const { return graphModel.state.PrefFolder.NativePath(); }
    // Forgets earlier saves and queued drawings: what follows is the
    // action's own.
    void forget()
    {
        // saved() looks at nothing but the file's existence, so a file from an earlier step would
        // pass for a new save. If there is no file yet, the removal just fails and the result is
        // ignored.
        QFile::remove(prefsPath());
        graphModel.workSets.RedrawNeededDictionary->clear();
    }
    // Tells that a save happened since the last forget(), not how many there were or what they
    // wrote. Tests that care about the content read the file.
    bool saved() const { return QFile::exists(prefsPath()); }

    std::vector<GraphRef> gauges;
    // Members are built in the order they are declared. windowViews is made from the bar and the
    // services, and prompts refers into services, so both must stay above them.
    testsupport::FakeServices services;
    // The test's menu bar, which the windows and the graphs' menu entries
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

// ---------------------------------------------------------------------------
// Opening

TEST_F(GaugeEditorTest, OpeningAGaugeOfEveryTypeShowsItsTypeAndLabelsAndWritesNothing)
{
    // An absent key counts as the horizontal meter and gets its labels, including "Draw On Top".
    // The unknown type in the last row also shows row 0, so the zone heading is what tells the two
    // apart: it stays at "Draw Above", the text a window has before a type is applied. The row in
    // small letters shows that the case of a stored type doesn't matter.
    const struct {
        QString stored;  // empty: no "GaugeType" key
        int row;
        QString raised;
        QString zoneHeading;
        bool barsShown;
    } cases[] = {
        {"", 0, "Draw Raised", "Draw On Top", false},
        {"horizMeter", 0, "Draw Raised", "Draw On Top", false},
        {"vertMeter", 1, "Draw Raised", "Draw On Top", false},
        {"horizBars", 2, "Draw Raised", "Draw On Top", false},
        {"SemiCircleMeter", 3, "Draw Minor Ticks", "Fill Zone", false},
        {"semicirclemeter", 3, "Draw Minor Ticks", "Fill Zone", false},
        {"vertBars", 4, "Draw Raised", "Draw On Top", true},
        {"FullCircleMeter", 5, "Draw Minor Ticks", "Fill Zone", false},
        {"roundMeterGauge", 6, "Draw Minor Ticks", "Fill Zone", false},
        {"SquareMeter1", 7, "Draw Minor Ticks", "Fill Zone", false},
        {"SquareMeter2", 8, "Draw Minor Ticks", "Fill Zone", false},
        {"SquareMeter3", 9, "Draw Minor Ticks", "Fill Zone", false},
        {"SquareMeter4", 10, "Draw Minor Ticks", "Fill Zone", false},
        {"wideMeter", 11, "Draw Minor Ticks", "Fill Zone", false},
        // Not a type: the popup keeps its opening row and labels.
        {"spiralMeter", 0, "Draw Raised", "Draw Above", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        GraphRef graph = gauge(QStringLiteral("Gauge %1").arg(n++));
        // An empty entry leaves the key out altogether, which is a different case from a key
        // stored with an empty text.
        if (!c.stored.isEmpty())
            graph->MyXML->SetStringValue(kGaugeType, c.stored);
        // The whole document is compared as text, so a default written back during the filling
        // would show up even for a key this test doesn't know about.
        const QByteArray before = graph->MyXML->SaveToString();
        forget();
        GaugeSetupWindow* window = edit(graph);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GaugeTypePopup()->currentIndex(), c.row);
        EXPECT_EQ(window->DrawRaisedCheckbox()->text(), c.raised);
        EXPECT_EQ(window->ZoneListbox()->heading(6), c.zoneHeading);
        // isHidden() reports the widget's own state, whereas isVisible() is also false while a
        // parent is hidden. The bar controls can thus be checked with another tab in front.
        EXPECT_EQ(!window->AdvancedBarGraphControls1()->isHidden(), c.barsShown);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Edit Gauge: ") + graph->Name);
        EXPECT_EQ(graph->MyXML->SaveToString(), before) << "opening writes no key";
        EXPECT_FALSE(saved()) << "opening saves nothing";
        EXPECT_TRUE(inRedrawSet(graph)) << "opening asks for a preview";
        EXPECT_FALSE(window->settingUp.raised());
        EXPECT_EQ(window->myGraph, graph);
        // Closing saves the preferences, which the forget() of the next round wipes out again
        // before it opens its gauge.
        window->close();
    }
}

TEST_F(GaugeEditorTest, OpeningFillsEveryFieldFromTheSettingsOrTheirDefaults)
{
    // This gauge has no settings of its own, so what the fields show are the editor's defaults: a
    // scale from 0 to 100 with a tick at each 10, legend and raised look on, smoothing off.
    GraphRef plain = gauge(QStringLiteral("Porch"));
    GaugeSetupWindow* window = edit(plain);
    EXPECT_EQ(window->nameField()->text(), QStringLiteral("Porch")) << "no title: the name";
    EXPECT_EQ(window->ScaleStartField()->text(), QStringLiteral("0"));
    EXPECT_EQ(window->ScaleEndField()->text(), QStringLiteral("100"));
    EXPECT_EQ(window->TickIntervalField()->text(), QStringLiteral("10"));
    EXPECT_TRUE(window->DrawLegendChecbox()->isChecked());
    EXPECT_TRUE(window->DrawRaisedCheckbox()->isChecked());
    EXPECT_FALSE(window->DrawSmoothCheckbox()->isChecked());
    EXPECT_EQ(window->FontPopup()->currentText(), QStringLiteral("Default"));
    EXPECT_FALSE(plain->MyXML->ObjectExists(QStringLiteral("title"))) << "absent keys stay absent";

    // The values differ from the defaults, so a field that ignored its key would be noticed. An
    // end of -40 below a start of 12.5 is shown as stored, neither swapped nor limited, and the
    // flags are read in mixed letter case.
    GraphRef set = gauge(QStringLiteral("Attic"), {{"title", ""},
                                                   {"scaleStart", "12.5"},
                                                   {"scaleEnd", "-40"},
                                                   {"tickInterval", "2.5"},
                                                   {"drawLegend", "False"},
                                                   {"glass", "false"},
                                                   {"SmoothZone", "TRUE"},
                                                   {"font", "verdana"}});
    // The variable moves on to another gauge's editor while the earlier window stays open. Each
    // gauge has its own editor, and TearDown deletes those left.
    window = edit(set);
    EXPECT_EQ(window->nameField()->text(), QString()) << "a title stored empty shows empty";
    EXPECT_EQ(window->ScaleStartField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(window->ScaleEndField()->text(), QStringLiteral("-40"));
    EXPECT_EQ(window->TickIntervalField()->text(), QStringLiteral("2.5"));
    EXPECT_FALSE(window->DrawLegendChecbox()->isChecked());
    EXPECT_FALSE(window->DrawRaisedCheckbox()->isChecked());
    EXPECT_TRUE(window->DrawSmoothCheckbox()->isChecked());
    EXPECT_EQ(window->FontPopup()->currentText(), QStringLiteral("Verdana")) << "letter case ignored";

    GraphRef gone = gauge(QStringLiteral("Shed"), {{"font", "Not Installed Sans"}});
    window = edit(gone);
    // A font that isn't in the list falls back to the "Default" row on screen. That selection must
    // not count as the user's choice, or merely opening the gauge would remove its stored font.
    EXPECT_EQ(window->FontPopup()->currentIndex(), 0);
    EXPECT_EQ(gone->MyXML->GetStringValue(kFont), QStringLiteral("Not Installed Sans")) << "the key stays";

    // A separator in a combo box has an empty text, so looking up an empty font name by text alone
    // would land on it.
    GraphRef empty = gauge(QStringLiteral("Cellar"), {{"font", ""}});
    window = edit(empty);
    EXPECT_EQ(window->FontPopup()->currentText(), QStringLiteral("Default")) << "the separator row is no font";
}

TEST_F(GaugeEditorTest, VerticalBarsGaugeOpensWithItsBarSettings)
{
    GraphRef graph = gauge(QStringLiteral("Bars"), {{"GaugeType", "vertBars"},
                                                    {"graphHeight", "320"},
                                                    {"BarWidth", "44"},
                                                    {"barGap", "0.35"},
                                                    {"drawValue", "True"},
                                                    {"valueSuffix", " kW"}});
    const QByteArray before = graph->MyXML->SaveToString();
    GaugeSetupWindow* window = edit(graph);
    AdvancedBarGraphControls* bars = window->AdvancedBarGraphControls1();
    EXPECT_EQ(bars->HeightSlider()->value(), 320);
    EXPECT_EQ(bars->HeightBox()->text(), QStringLiteral("320"));
    EXPECT_EQ(bars->BarWidthSlider()->value(), 44);
    // The slider counts in hundredths because it holds whole numbers: a stored gap of 0.35 stands
    // at 35.
    EXPECT_EQ(bars->BarGapSlider()->value(), 35);
    EXPECT_TRUE(bars->DrawValuesCheckbox()->isChecked());
    EXPECT_FALSE(bars->RotateValueCheckbox()->isChecked());
    EXPECT_EQ(bars->SuffixText()->text(), QStringLiteral(" kW"));
    EXPECT_EQ(graph->MyXML->SaveToString(), before);
}

TEST_F(GaugeEditorTest, SecondEditCommandBringsTheSameEditorAndAClosedOneIsMadeAnew)
{
    GraphRef graph = gauge(QStringLiteral("Porch"));
    GaugeSetupWindow* first = edit(graph);
    QPointer<GaugeSetupWindow> watch(first);
    // The tab serves as a marker. A new editor opens on the first tab, so finding the second one
    // still in front shows that the edit command left the open window as it was.
    first->TabPanel1()->setCurrentIndex(1);
    EXPECT_EQ(edit(graph), first);
    EXPECT_EQ(first->TabPanel1()->currentIndex(), 1) << "not filled again";

    forget();
    first->close();
    // The graph forgets its editor during the close itself, before the window is destroyed, so an
    // edit command in between doesn't get a dying window.
    EXPECT_EQ(graph->myEditGaugeWindow, nullptr);
    EXPECT_TRUE(saved()) << "closing always saves";
    // Closing only schedules the deletion. With no event loop running, the deferred delete has to
    // be sent by hand before the watch can turn null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    GaugeSetupWindow* second = edit(graph);
    EXPECT_NE(second, nullptr);
    // The new window may get the address of the old one, so comparing pointers would prove
    // nothing. The first tab in front shows that this is a fresh editor.
    EXPECT_EQ(second->TabPanel1()->currentIndex(), 0);
}

// At the program's quit the editor closes as a quit: the shut-down saves.
TEST_F(GaugeEditorTest, TheQuitCommandClosesTheEditorWithoutSavingItself)
{
    GraphRef graph = gauge(QStringLiteral("Shed"));
    GaugeSetupWindow* editor = edit(graph);
    ASSERT_NE(editor, nullptr);
    QPointer<GaugeSetupWindow> watch(editor);
    forget();
    // The link is set by the test because the fixture doesn't build the whole program; the menu
    // command then reaches the real quit request.
    bar.links.quit = [] { CompositionRoot::RequestQuit(); };
    AppMenuCommands::Install(bar, catalogue, prompts);
    // The command is given from inside a running event loop, as a quit has to end that loop.
    EXPECT_TRUE(testsupport::runProgramLoop([this] { bar.dispatch(QStringLiteral("FileQuit")); }));
    testsupport::endQuit();
    // Whether the window has been destroyed yet or just hidden depends on when its deferred
    // deletion runs, so either one passes.
    EXPECT_TRUE(!watch || !watch->isVisible());
    EXPECT_EQ(graph->myEditGaugeWindow, nullptr);
    EXPECT_FALSE(saved()) << "the shut-down saves, not the editor";
}

// ---------------------------------------------------------------------------
// Each control's change

TEST_F(GaugeEditorTest, EachControlWritesItsKeyQueuesAPreviewAndSavesOnlyWhereItShould)
{
    GraphRef graph = gauge(QStringLiteral("Porch"), {{"GaugeType", "vertBars"}});
    GaugeSetupWindow* w = edit(graph);
    AdvancedBarGraphControls* bars = w->AdvancedBarGraphControls1();
    // The rows run in order on one gauge and build on each other. A control set to the value it
    // already has reports no change, so "font default" needs the font picked before it, "type
    // back" needs the switch before it and "bar gap 0" needs the 35. The saves column shows the
    // rule: the legend, raised and smooth boxes and the two popups save at once, while text
    // fields, sliders and the bar page only queue a preview.
    const struct {
        const char* what;
        std::function<void()> change;
        QString key;
        QString value;  // as stored (numbers: as read back); empty with `removed`
        bool saves;
        bool removed = false;
        bool number = false;
    } cases[] = {
        {"title", [&] { w->nameField()->setText(QStringLiteral("Front porch")); }, "title", "Front porch", false},
        {"title emptied", [&] { w->nameField()->clear(); }, "title", "", false},
        {"scale start", [&] { w->ScaleStartField()->setText(QStringLiteral("12.50")); }, "scaleStart", "12.5", false,
         false, true},
        {"scale start no number", [&] { w->ScaleStartField()->setText(QStringLiteral("abc")); }, "scaleStart", "0",
         false, false, true},
        {"scale end", [&] { w->ScaleEndField()->setText(QStringLiteral("250")); }, "scaleEnd", "250", false, false,
         true},
        {"tick interval", [&] { w->TickIntervalField()->setText(QStringLiteral("-5")); }, "tickInterval", "-5", false,
         false, true},
        {"legend", [&] { w->DrawLegendChecbox()->setChecked(false); }, "drawLegend", "False", true},
        {"raised", [&] { w->DrawRaisedCheckbox()->setChecked(false); }, "glass", "False", true},
        {"smooth", [&] { w->DrawSmoothCheckbox()->setChecked(true); }, "SmoothZone", "True", true},
        {"font", [&] { w->FontPopup()->setCurrentIndex(w->FontPopup()->findText(QStringLiteral("DejaVu Sans"))); },
         "font", "DejaVu Sans", true},
        {"font default", [&] { w->FontPopup()->setCurrentIndex(0); }, "font", "", true, true},
        {"type", [&] { w->GaugeTypePopup()->setCurrentIndex(6); }, "GaugeType", "roundMeterGauge", true},
        {"type back", [&] { w->GaugeTypePopup()->setCurrentIndex(4); }, "GaugeType", "vertBars", true},
        {"height slider", [&] { bars->HeightSlider()->setValue(300); }, "graphHeight", "300", false},
        {"height box beyond the slider", [&] { bars->HeightBox()->setText(QStringLiteral("1000")); }, "graphHeight",
         "1000", false},
        {"bar width box", [&] { bars->BarWidthBox()->setText(QStringLiteral("150")); }, "BarWidth", "150", false},
        {"bar gap slider", [&] { bars->BarGapSlider()->setValue(35); }, "barGap", "0.35", false, false, true},
        {"bar gap 0", [&] { bars->BarGapSlider()->setValue(0); }, "barGap", "0", false, false, true},
        {"draw values", [&] { bars->DrawValuesCheckbox()->click(); }, "drawValue", "True", false},
        {"rotate values", [&] { bars->RotateValueCheckbox()->click(); }, "RotateValue", "True", false},
        {"suffix", [&] { bars->SuffixText()->setText(QStringLiteral("%")); }, "valueSuffix", "%", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in each round: one row that saves would otherwise make the next row look as if it
        // had saved too, and the redraw mark would stay set from the first row on.
        forget();
        c.change();
        // Choosing "Default" takes the font key away instead of storing a word for it, so absence
        // is the thing to check here.
        if (c.removed) {
            EXPECT_FALSE(graph->MyXML->ObjectExists(c.key));
        } else {
            EXPECT_TRUE(graph->MyXML->ObjectExists(c.key));
            // Numbers are compared by value because the stored text may be written differently
            // from what was typed: "12.50" counts as 12.5, and "abc" reads as 0.
            if (c.number)
                EXPECT_DOUBLE_EQ(graph->MyXML->GetDoubleValue(c.key), c.value.toDouble());
            else
                EXPECT_EQ(graph->MyXML->GetStringValue(c.key), c.value);
        }
        EXPECT_TRUE(inRedrawSet(graph)) << "the preview is asked for";
        EXPECT_EQ(saved(), c.saves);
    }
    // The flags event writes all three keys at every change.
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("drawValue")), QStringLiteral("True"));
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("RotateValue")), QStringLiteral("True"));
    // Closing saves what the fields wrote.
    forget();
    w->close();
    EXPECT_TRUE(saved());
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The suffix came from the last row, which doesn't save, and the file was removed before the
    // close. Finding the key in the file therefore shows that closing wrote the current settings.
    EXPECT_TRUE(file.readAll().contains("valueSuffix"));
}

TEST_F(GaugeEditorTest, ChangesWhileSettingUpWriteNothing)
{
    GraphRef graph = gauge(QStringLiteral("Porch"));
    GaugeSetupWindow* w = edit(graph);
    const QByteArray before = graph->MyXML->SaveToString();
    forget();
    {
        // The flag is raised for the length of this block and lowered at its closing brace. Each
        // control gets a value other than the one it shows, such as the legend from on to off and
        // the type from row 0 to 7, so each really reports a change that the editor has to ignore.
        ui::SettingUpGuard guard(w->settingUp);
        w->nameField()->setText(QStringLiteral("x"));
        w->ScaleStartField()->setText(QStringLiteral("5"));
        w->DrawLegendChecbox()->setChecked(false);
        w->DrawSmoothCheckbox()->setChecked(true);
        w->FontPopup()->setCurrentIndex(2);
        w->GaugeTypePopup()->setCurrentIndex(7);
    }
    EXPECT_EQ(graph->MyXML->SaveToString(), before);
    EXPECT_FALSE(saved());
    EXPECT_FALSE(inRedrawSet(graph));
    EXPECT_EQ(w->DrawRaisedCheckbox()->text(), QStringLiteral("Draw Minor Ticks")) << "the type still relabels";
}

// ---------------------------------------------------------------------------
// Type switches

TEST_F(GaugeEditorTest, TypeSwitchesKeepTheOtherTypesKeysAndTheBarPageShowsTheGaugesOwn)
{
    // The gauge has no type key, so it opens as a horizontal meter while already holding settings
    // for vertical bars. They must survive unseen until the type is switched.
    GraphRef graph = gauge(
        QStringLiteral("Power"),
        {{"graphHeight", "180"}, {"BarWidth", "12"}, {"barGap", "0.5"}, {"RotateValue", "True"}, {"valueSuffix", "W"}});
    GaugeSetupWindow* w = edit(graph);
    AdvancedBarGraphControls* bars = w->AdvancedBarGraphControls1();
    EXPECT_FALSE(!bars->isHidden());
    // Switching to vertical bars shows the gauge's stored values, not the
    // page's design values.
    w->GaugeTypePopup()->setCurrentIndex(GaugeSetupWindow::kVertBarsRow);
    EXPECT_TRUE(!bars->isHidden());
    EXPECT_EQ(bars->HeightSlider()->value(), 180);
    EXPECT_EQ(bars->BarWidthBox()->text(), QStringLiteral("12"));
    EXPECT_EQ(bars->BarGapSlider()->value(), 50);
    EXPECT_TRUE(bars->RotateValueCheckbox()->isChecked());
    EXPECT_EQ(bars->SuffixText()->text(), QStringLiteral("W"));
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("graphHeight")), QStringLiteral("180"))
        << "filling the page writes nothing";

    // One trip to another type and back. A switch that cleaned up the keys of the type it leaves
    // would lose the bar settings here.
    w->GaugeTypePopup()->setCurrentIndex(0);
    EXPECT_FALSE(!bars->isHidden());
    w->GaugeTypePopup()->setCurrentIndex(GaugeSetupWindow::kVertBarsRow);
    for (const char* key : {"graphHeight", "BarWidth", "barGap", "RotateValue", "valueSuffix"})
        EXPECT_TRUE(graph->MyXML->ObjectExists(QString::fromLatin1(key))) << key;
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 0) << "the type changes no tab";

    // "glass" is one key under both captions.
    w->GaugeTypePopup()->setCurrentIndex(0);
    // The box is cleared under the caption "Draw Raised" and looked at again under "Draw Minor
    // Ticks". The state carries over because both captions stand for the same stored key.
    w->DrawRaisedCheckbox()->setChecked(false);
    w->GaugeTypePopup()->setCurrentIndex(6);
    EXPECT_EQ(w->DrawRaisedCheckbox()->text(), QStringLiteral("Draw Minor Ticks"));
    EXPECT_FALSE(w->DrawRaisedCheckbox()->isChecked());
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("glass")), QStringLiteral("False"));
}

TEST_F(GaugeEditorTest, NewVerticalBarsGaugeKeepsItsBarKeysAbsentUntilTheUserChangesOne)
{
    GraphRef graph = gauge(QStringLiteral("Fresh"));
    GaugeSetupWindow* w = edit(graph);
    w->GaugeTypePopup()->setCurrentIndex(GaugeSetupWindow::kVertBarsRow);
    AdvancedBarGraphControls* bars = w->AdvancedBarGraphControls1();
    // The page shows its defaults of 250, 30 and a gap of 0.20, which is 20 on the slider. Setting
    // the controls to these values must not count as a change, or the keys checked below would
    // appear.
    EXPECT_EQ(bars->HeightSlider()->value(), 250);
    EXPECT_EQ(bars->BarWidthSlider()->value(), 30);
    EXPECT_EQ(bars->BarGapSlider()->value(), 20);
    for (const char* key : {"graphHeight", "BarWidth", "barGap", "drawValue", "RotateValue", "valueSuffix"})
        EXPECT_FALSE(graph->MyXML->ObjectExists(QString::fromLatin1(key))) << key;
}

// ---------------------------------------------------------------------------
// Creating a gauge

TEST_F(GaugeEditorTest, NewGaugeIsNamedCreatedRegisteredAndSaved)
{
    AppMenuCommands::Event_EnableMenuItems(bar, catalogue);
    EXPECT_TRUE(bar.item(QStringLiteral("FileNewGauge")).enabled());

    forget();
    // The answer has to be waiting before the command is given, because the name is asked for
    // while the command runs.
    prompts.answerName(QStringLiteral("Porch"));
    bar.links.newGauge();
    ASSERT_EQ(prompts.asked.size(), 1u);
    GraphRef graph = graphModel.GetGraphByName(QStringLiteral("Porch"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graphModel.GetGraphByID(graph->UniqueID), graph);
    auto* w = dynamic_cast<GaugeSetupWindow*>(graph->myEditGaugeWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("New Gauge: Porch"));
    EXPECT_EQ(w->nameField()->text(), QStringLiteral("Porch"));
    EXPECT_EQ(w->FontPopup()->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(w->GaugeTypePopup()->currentIndex(), 0);
    EXPECT_EQ(graph->graphType, QStringLiteral("gauge"));
    EXPECT_FALSE(w->settingUp.raised());
    EXPECT_FALSE(inRedrawSet(graph)) << "no preview until the first change";

    // Exactly these keys, no children, last in "SavedGraphs".
    const CXML& doc = *graph->MyXML;
    EXPECT_EQ(doc.Name, QStringLiteral("GRAPH"));
    // The five are the type, title, name, image format and id checked below. The gauge type isn't
    // among them: the popup shows the horizontal meter because the key is absent, not because it
    // was stored.
    EXPECT_EQ(doc.GetKeyCount(), 5);
    EXPECT_EQ(doc.GetStringValue(kGraphType), QStringLiteral("gauge"));
    EXPECT_EQ(doc.GetStringValue(kTitle), QStringLiteral("Porch"));
    EXPECT_EQ(doc.GetStringValue(kName), QStringLiteral("Porch"));
    EXPECT_EQ(doc.GetStringValue(kImageFormat), QStringLiteral("png"));
    EXPECT_EQ(doc.GetDoubleValue(kUniqueID), graph->UniqueID);
    EXPECT_EQ(doc.GetContainerCount(kSeriesNode), 0);
    EXPECT_EQ(doc.GetContainerCount(kZoneNode), 0);
    // Compares the document itself, not its text. The saved list holds the very document that the
    // gauge edits, so later changes are part of the next save.
    EXPECT_EQ(graphModel.gGraphXML->Containers().back(), graph->MyXML);
    // The editor is still open, so this save comes from creating the gauge and not from a close.
    ASSERT_TRUE(saved());
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Porch"));

    // A second one gets an id of its own.
    prompts.answerName(QStringLiteral("Attic"));
    bar.links.newGauge();
    GraphRef second = graphModel.GetGraphByName(QStringLiteral("Attic"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->UniqueID, graph->UniqueID);
    EXPECT_EQ(graphModel.GetGraphByID(second->UniqueID), second);

    // Renaming retitles the editor.
    prompts.answerName(QStringLiteral("Front Porch"));
    EXPECT_TRUE(w->_RenameMenuitem_Action());
    // The window turns from "New Gauge" to "Edit Gauge" with the rename. The gauge's name and its
    // title are separate keys that merely start out with the same text.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit Gauge: Front Porch"));
    EXPECT_EQ(graph->MyXML->GetStringValue(kTitle), QStringLiteral("Porch")) << "the title keeps its text";
}

TEST_F(GaugeEditorTest, CancelledNewGaugeClosesTheEditorAndCreatesNothing)
{
    const size_t graphsBefore = graphModel.gGraphXML->Containers().size();
    forget();
    prompts.answerName(std::nullopt);
    // Made with new and not deleted by the test: the cancelled set-up closes the window, and the
    // close schedules its deletion, which the watch confirms at the end. A window on the stack
    // would be destroyed twice.
    auto* w = new GaugeSetupWindow(services.services, graphModel.state, catalogue, bar);
    QPointer<GaugeSetupWindow> watch(w);
    w->SetupForNew(graphModel);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->myGraph, nullptr);
    EXPECT_EQ(graphModel.gGraphXML->Containers().size(), graphsBefore);
    EXPECT_EQ(graphModel.GetGraphCount(), 0);
    EXPECT_TRUE(saved()) << "the close request saves the preferences";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// ---------------------------------------------------------------------------
// Pointer sliders

TEST_F(GaugeEditorTest, PointerSlidersWriteTheSelectedSeriesAndResetPutsThemBack)
{
    GraphRef graph = gauge(QStringLiteral("Temps"));
    graph->AddUnit(makeUnit(QStringLiteral("Kitchen"), 71));
    graph->AddUnit(makeUnit(QStringLiteral("Cellar"), 72));
    GaugeSetupWindow* w = edit(graph);
    ListBox* list = w->unitListbox();
    ASSERT_EQ(list->rowCount(), 2);
    // With no row selected there is no series to write to, so the sliders are off until the
    // selection below.
    EXPECT_FALSE(w->StartSlider()->isEnabled());
    const QByteArray before = graph->MyQueries[1]->MyXML->SaveToString();
    list->setListIndex(0);
    EXPECT_TRUE(w->StartSlider()->isEnabled());
    EXPECT_EQ(w->StartSlider()->value(), 90) << "an absent start shows as -0.2";

    // One slider step is 0.02. Start and end run from -2 to 2, so position 125 gives 125 * 0.02 -
    // 2 = 0.5; the width runs from 0 to 4, so 200 gives 4. Each position differs from the one
    // before it, which makes the slider report a change. After the last row the three sliders
    // stand at 0, so the reset further down has to move each of them.
    const struct {
        cDoubleSlider* slider;
        int position;
        const char* key;
        int column;
        double value;
        QString cell;
    } cases[] = {
        // The cells show the framework's "-#.##" form.
        {w->StartSlider(), 125, "startOffset", 6, 0.5, ".5"}, {w->StartSlider(), 0, "startOffset", 6, -2, "-2."},
        {w->EndSlider(), 200, "endOffset", 7, 2, "2."},       {w->EndSlider(), 0, "endOffset", 7, -2, "-2."},
        {w->WidthSlider(), 200, "widthRatio", 8, 4, "4."},    {w->WidthSlider(), 0, "widthRatio", 8, 0, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.position));
        forget();
        c.slider->setValue(c.position);
        EXPECT_DOUBLE_EQ(graph->MyQueries[0]->MyXML->GetDoubleValue(QString::fromLatin1(c.key)), c.value);
        EXPECT_EQ(list->cell(0, c.column), c.cell);
        EXPECT_TRUE(inRedrawSet(graph));
        EXPECT_FALSE(saved());
    }
    // The second series was never selected. Comparing its whole document catches a slider that
    // writes to the wrong row or to more than one.
    EXPECT_EQ(graph->MyQueries[1]->MyXML->SaveToString(), before) << "the other series is untouched";

    forget();
    EXPECT_TRUE(w->ResetPointerLInkLabel_MouseDown(1, 1));
    // The button is let go far from where it was pressed, and the reset must have happened all the
    // same.
    w->ResetPointerLInkLabel_MouseUp(500, 500);
    EXPECT_EQ(w->StartSlider()->value(), 90);
    EXPECT_EQ(w->EndSlider()->value(), 150);
    EXPECT_EQ(w->WidthSlider()->value(), 50);
    const CXML& series = *graph->MyQueries[0]->MyXML;
    // Position 90 stands for 90 * 0.02 - 2, which has no exact form in binary, hence the small
    // tolerance here. The values for end and width come out as exactly 1.
    EXPECT_NEAR(series.GetDoubleValue(QStringLiteral("startOffset")), -0.2, 1e-9);
    EXPECT_DOUBLE_EQ(series.GetDoubleValue(QStringLiteral("endOffset")), 1);
    EXPECT_DOUBLE_EQ(series.GetDoubleValue(QStringLiteral("widthRatio")), 1);
    EXPECT_EQ(list->cell(0, 6), QStringLiteral("-.2"));
    EXPECT_TRUE(inRedrawSet(graph));
    EXPECT_FALSE(saved());

    // With the setting-up flag raised a slider writes nothing.
    const QByteArray now = series.SaveToString();
    {
        ui::SettingUpGuard guard(w->settingUp);
        // The slider stood at 150 after the reset, so this is a real move that is ignored because
        // of the flag, not a change that didn't take place.
        w->EndSlider()->setValue(10);
    }
    EXPECT_EQ(series.SaveToString(), now);
}

// Selecting a row only shows its values on the sliders: a plain click
// stores nothing, whatever the row holds (no pointer keys at all, a value
// between two steps, a value beyond a slider's range, a value just typed).
TEST_F(GaugeEditorTest, SelectingARowByMouseShowsItsPointerAndWritesNothing)
{
    GraphRef graph = gauge(QStringLiteral("Temps"));
    // The expected positions follow from the step of 0.02. A start of -0.15 lies at 92.5 and shows
    // as 92; an end of 0.03 lies at 101.5 and shows as 101; a width of 0.58 is exactly 29. An end
    // of 3.5 and a width of 6 lie beyond the last step and stand at 200.
    const struct {
        const char* unit;
        std::vector<std::pair<const char*, double>> keys;
        int start, end, width;
    } rows[] = {
        // shown as -0.2, 1 and 1
        {"Kitchen", {}, 90, 150, 50},
        // between two steps: the step on the minimum's side (-0.16); beyond
        // the range: the slider's end
        {"Cellar", {{"startOffset", -0.15}, {"endOffset", 3.5}, {"widthRatio", 6}}, 92, 200, 200},
        {"Attic", {{"startOffset", -1.8}, {"endOffset", 0.03}, {"widthRatio", 0.58}}, 10, 101, 29},
    };
    for (const auto& r : rows) {
        // The unit goes in first, since adding it creates the series whose document receives the
        // pointer keys on the next lines. The ids come out as 71, 72 and 73.
        graph->AddUnit(makeUnit(QString::fromLatin1(r.unit), 71 + double(graph->MyQueries.size())));
        for (const auto& [key, value] : r.keys)
            graph->MyQueries.back()->MyXML->SetDoubleValue(QString::fromLatin1(key), value);
    }
    GaugeSetupWindow* w = edit(graph);
    w->TabPanel1()->setCurrentIndex(0);
    ListBox* list = w->unitListbox();
    ASSERT_EQ(list->rowCount(), 3);
    // Keeps the stored series together with the texts of the three pointer columns. A selection
    // could rewrite a cell in the slider's number form without altering the key, and the documents
    // alone wouldn't show that.
    const auto snapshot = [&] {
        QList<QByteArray> series;
        for (const SavedQueryRef& q : graph->MyQueries)
            series.append(q->MyXML->SaveToString());
        QStringList cells;
        for (int row = 0; row < list->rowCount(); ++row)
            for (int column = 6; column <= 8; ++column)
                cells.append(list->cell(row, column));
        return std::pair{series, cells};
    };
    const auto clickRow = [&](int row) {
        // The unit cell, left of its menu strip: the click only selects.
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        // Item views take their mouse events on the viewport, and visualRect() gives its rectangle
        // in the viewport's coordinates, so the two go together.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
        QApplication::processEvents();
    };

    const auto before = snapshot();
    forget();
    // Each row, and back to the first, so that every slider moves.
    for (const int row : {0, 1, 2, 0, 2, 1}) {
        SCOPED_TRACE(rows[row].unit);
        clickRow(row);
        // The slider checks below mean nothing if the click selected another row, so the test
        // stops here in that case.
        ASSERT_EQ(list->listIndex(), row);
        EXPECT_TRUE(w->StartSlider()->isEnabled());
        EXPECT_EQ(w->StartSlider()->value(), rows[row].start);
        EXPECT_EQ(w->EndSlider()->value(), rows[row].end);
        EXPECT_EQ(w->WidthSlider()->value(), rows[row].width);
        EXPECT_EQ(snapshot(), before) << "no key and no cell written";
        // Opening a gauge asks for a preview, but selecting a row does not: nothing in the picture
        // has changed.
        EXPECT_FALSE(inRedrawSet(graph));
        EXPECT_FALSE(saved());
    }
    // The last row clicked was the one with a start of -0.15. The slider stands on step 92, which
    // is -0.16, while the stored key keeps its own value.
    EXPECT_NEAR(w->StartSlider()->doubleValue(), -0.16, 1e-12);

    // A width typed into a cell stays as typed through later selections.
    clickRow(0);
    const QRect width = list->visualRect(list->model()->index(0, 8));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, width.center());
    // The click opens a text field inside the cell, and that field takes the focus. If something
    // else has it, the cast gives null and the test stops before typing into it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Selecting the old text first makes the typed 6 replace it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("6"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // A width of 6 lies beyond the slider's end at 4, which makes it a good probe: if the slider
    // wrote back what it can show, the key would drop to 4.
    ASSERT_DOUBLE_EQ(graph->MyQueries[0]->MyXML->GetDoubleValue(QStringLiteral("widthRatio")), 6);
    // Away to a row whose width stands elsewhere, and back: the slider moves.
    for (const int row : {2, 0}) {
        clickRow(row);
        EXPECT_DOUBLE_EQ(graph->MyQueries[0]->MyXML->GetDoubleValue(QStringLiteral("widthRatio")), 6);
        // The cell keeps the typed form "6". A value written by the slider would read "6." with
        // its point, so the text also shows that no slider touched it.
        EXPECT_EQ(list->cell(0, 8), QStringLiteral("6"));
    }
    EXPECT_EQ(w->WidthSlider()->value(), 200);

    // Moving a slider is an edit: it writes the selected series.
    forget();
    // From 90 to 95 is a real move, and 95 * 0.02 - 2 gives the -0.1 expected below.
    w->StartSlider()->setValue(95);
    EXPECT_NEAR(graph->MyQueries[0]->MyXML->GetDoubleValue(QStringLiteral("startOffset")), -0.1, 1e-12);
    EXPECT_TRUE(inRedrawSet(graph));
}

// ---------------------------------------------------------------------------
// Window events and menus

TEST_F(GaugeEditorTest, ViewItemsKeysAndMenusReachTheEditor)
{
    GraphRef graph = gauge(QStringLiteral("Porch"));
    GaugeSetupWindow* w = edit(graph);
    // Tells the bar which window is in front. The commands dispatched below reach the editor
    // through it.
    bar.frontWindow = [w] { return w; };

    // The accessors hand back the bar's own items, by their exact names.
    EXPECT_TRUE(w->FileMenu()->isMenu());
    EXPECT_TRUE(w->UntitledSeparator3()->isSeparator());
    EXPECT_EQ(w->StopIgnoringMenutem()->name(), QStringLiteral("StopIgnoringMenutem"));
    EXPECT_EQ(w->PreferencesMenuitem()->kind(), ui::MenuItemKind::Preferences);
    EXPECT_EQ(w->FileQuit()->kind(), ui::MenuItemKind::Quit);

    // Activating the window gives the shared View items the captions of this editor's tabs, so the
    // captions are read after it.
    w->Event_Activate();
    EXPECT_EQ(w->ViewTab1MenuItem()->displayTitle(), QStringLiteral("Show Units Tab"));
    EXPECT_EQ(w->ViewTab2Menuitem()->displayTitle(), QStringLiteral("Show Range and Zones Tab"));
    EXPECT_EQ(w->ViewTab3Menuitem()->displayTitle(), QStringLiteral("Show Advanced Tab"));
    bar.enablingPass();
    EXPECT_TRUE(w->RenameMenuitem()->enabled());
    EXPECT_TRUE(w->ViewTab3Menuitem()->enabled()) << "whatever the gauge type";

    // The View items and Cmd-digits pick the tabs, by item name with the
    // letter case of the bar's items.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("ViewTab3Menuitem")));
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 2);
    EXPECT_TRUE(bar.dispatch(QStringLiteral("ViewTab2Menuitem")));
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 1);
    // The tab carries over from row to row, starting at 1 from the View item above. A plain "1" is
    // left alone so that it can be typed; with the command key, 1 to 3 pick the tabs at index 0 to
    // 2, while 4 and an empty key are not handled and leave the tab where it is.
    const struct {
        QString key;
        bool command;
        bool handled;
        int tab;
    } keys[] = {{"1", false, false, 1}, {"1", true, true, 0}, {"3", true, true, 2},
                {"4", true, false, 2},  {"2", true, true, 1}, {"", true, false, 1}};
    for (const auto& k : keys) {
        // The editor asks the key service for the modifiers, so the fake one sets them. In Qt the
        // control modifier stands for the Command key on macOS.
        services.keys.down = k.command ? Qt::ControlModifier : Qt::NoModifier;
        EXPECT_EQ(w->Event_KeyDown(k.key), k.handled) << k.key.toStdString();
        EXPECT_EQ(w->TabPanel1()->currentIndex(), k.tab) << k.key.toStdString();
    }

    // Duplicate through the bar's "DuplicateMenuitem" (registered as
    // "duplicateMenuitem"): the copy opens in no editor.
    const qint64 before = graphModel.GetGraphCount();
    EXPECT_TRUE(bar.dispatch(QStringLiteral("DuplicateMenuitem")));
    EXPECT_EQ(graphModel.GetGraphCount(), before + 1);
    EXPECT_EQ(w->myGraph, graph);

    // Rename cancelled changes nothing.
    prompts.answerName(std::nullopt);
    // The command counts as handled even though the user cancels the prompt, so the result alone
    // doesn't tell whether the name changed.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("RenameMenuitem")));
    EXPECT_EQ(graph->Name, QStringLiteral("Porch"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit Gauge: Porch"));

    // Close through the bar's "CloseMenuitem".
    forget();
    EXPECT_TRUE(bar.dispatch(QStringLiteral("CloseMenuitem")));
    EXPECT_EQ(graph->myEditGaugeWindow, nullptr);
    EXPECT_TRUE(saved());
    EXPECT_NE(graphModel.GetGraphByName(QStringLiteral("Porch")), nullptr) << "the gauge stays";
}

TEST_F(GaugeEditorTest, HeaderControlsStandAtTheirPlacesAndFollowTheWindowsSize)
{
    // A window with no gauge, which shows the state before any settings are read. It lives on the
    // stack and is not closed here, because closing schedules a deletion of its own.
    GaugeSetupWindow w(services.services, graphModel.state, catalogue, bar);
    QWidget* content = w.centralWidget();
    EXPECT_EQ(content->size(), QSize(702, 592));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Gauge Setup"));
    EXPECT_EQ(w.GaugeTypePopup()->currentText(), QStringLiteral("Horizontal Meter"));
    EXPECT_TRUE(w.nameField()->text().isEmpty());
    EXPECT_EQ(w.FontPopup()->count(), 2 + graphModel.state.fontList.size());
    EXPECT_EQ(w.FontPopup()->currentIndex(), -1) << "the popup's rows select nothing";
    EXPECT_FALSE(w.SaveReorderTimer()->isActive());
    EXPECT_EQ(w.SaveReorderTimer()->interval(), 100);
    EXPECT_EQ(w.ZoneListbox()->heading(6), QStringLiteral("Draw Above"));
    // The controls may sit inside other containers, so their corners are converted to the content
    // area's coordinates to be compared on one scale.
    const auto geometryOf = [&](QWidget* control) {
        return QRect(control->mapTo(content, QPoint(0, 0)), control->size());
    };
    EXPECT_EQ(geometryOf(w.GaugeCanvas()), QRect(20, 20, 662, 264));
    EXPECT_EQ(geometryOf(w.GaugeTypePopup()), QRect(102, 296, 152, 20));
    EXPECT_EQ(geometryOf(w.nameField()), QRect(318, 297, 364, 22));
    EXPECT_EQ(geometryOf(w.TabPanel1()), QRect(20, 347, 662, 224));
    EXPECT_EQ(geometryOf(w.FontPopup()), QRect(102, 329, 217, 20));

    // The content must grow by the same 300 by 200, from 702 x 592 to 1002 x 792. The canvas takes
    // up both, the name field and the tab panel take the width, and the rows below the canvas move
    // down by 200 without growing taller.
    w.resize(w.width() + 300, w.height() + 200);
    QApplication::processEvents();
    ASSERT_EQ(content->size(), QSize(1002, 792));
    EXPECT_EQ(geometryOf(w.GaugeCanvas()), QRect(20, 20, 962, 464));
    EXPECT_EQ(geometryOf(w.Label1()).top(), 497);
    EXPECT_EQ(geometryOf(w.GaugeTypePopup()).top(), 496);
    EXPECT_EQ(geometryOf(w.nameField()), QRect(318, 497, 664, 22));
    EXPECT_EQ(geometryOf(w.TabPanel1()), QRect(20, 547, 962, 224));
    EXPECT_EQ(geometryOf(w.Label9()).top(), 529);

    // The centring on its own: half the window less half the panel, each
    // halved first.
    content->resize(701, 592);
    // Whole-number halves: 701 gives 350 and 663 gives 331, so the panel's left edge lands at 19.
    // The handler is called directly so that the position comes from these widths.
    w.TabPanel1()->resize(663, 224);
    w.Event_Resized();
    EXPECT_EQ(w.TabPanel1()->x(), 350 - 331);
}

TEST_F(GaugeEditorTest, VerticalBarsPreviewIsShownWholeInTheCanvas)
{
    // A Vertical Bars gauge is far taller than the 264-point canvas: its
    // preview is shrunk to fit, title and bottom labels inside the canvas.
    graphModel.gaugeRenderer = &realGaugeRenderer;
    startThreads();
    GraphRef graph = gauge(QStringLiteral("Bars"), {{"GaugeType", "vertBars"}, {"title", "Living room"}});
    graph->AddUnit(makeUnit(QStringLiteral("Living"), 950));
    GaugeSetupWindow* w = edit(graph);
    cGraphDisplayCanvas* canvas = w->GaugeCanvas();
    // The drawing is done by the worker threads, so the picture arrives some time after the editor
    // opens. The wait ends at the first picture or after ten seconds, and the check below catches
    // the second case.
    waitUntil([&] { return !canvas->MyPicture().isNull(); }, 10000);
    // The threads stop before the renderer is changed back, so no drawing is under way while the
    // model's pointer changes.
    stopThreads();
    graphModel.gaugeRenderer = &renderer;
    const QImage picture = canvas->MyPicture();
    ASSERT_FALSE(picture.isNull());
    // The picture's size is in device pixels and the canvas's in points. On a screen with ratio 2,
    // a picture 800 pixels high is 400 points high.
    const qint64 factor = std::max<qint64>(1, qint64(picture.devicePixelRatio()));
    ASSERT_GT(picture.height() / factor, canvas->height()) << "the gauge is taller than the canvas";

    QImage shot(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent pixels, a place the canvas didn't paint can't pass for the frame,
    // the picture or the backdrop.
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    canvas->Event_Paint(painter);
    painter.end();
    EXPECT_LT(canvas->picScale, 1.0);
    // The height is the tight side here, so it fills the canvas up to the margins and the width
    // follows from the aspect. Both sides are whole pixels, hence the tolerance in the ratio
    // below.
    EXPECT_EQ(canvas->picHeight, canvas->height() - 2 * cGraphDisplayCanvas::kFitMargin);
    EXPECT_NEAR(double(canvas->picWidth) / double(canvas->picHeight), double(picture.width()) / picture.height(), 0.02)
        << "aspect kept";
    const int midX = int(canvas->picLeft + canvas->picWidth / 2);
    // The last row is one less than top plus height: a picture at 2 with a height of 260 ends at
    // row 261.
    const int top = int(canvas->picTop), bottom = int(canvas->picTop + canvas->picHeight - 1);
    ASSERT_GE(top, 0);
    ASSERT_LT(bottom, canvas->height());
    // The frame's top and bottom rows are on the canvas, and just inside
    // them the picture's own first and last rows: what the gauge drew there
    // in the middle of its width.
    EXPECT_EQ(shot.pixelColor(midX, top), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(midX, bottom), QColor(Qt::black));
    // The picture has been shrunk, so a canvas pixel may be a mixture of neighbouring picture
    // pixels. Each colour channel may be off by up to 40.
    const auto close = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 &&
               std::abs(a.blue() - b.blue()) <= 40;
    };
    // Samples two points in from the picture's edge, counted in device pixels: row 2 at ratio 1
    // and row 4 at ratio 2. The bottom sample mirrors it from the last row.
    const QColor pictureTop = picture.pixelColor(picture.width() / 2, 2 * int(factor));
    const QColor pictureBottom = picture.pixelColor(picture.width() / 2, picture.height() - 1 - 2 * int(factor));
    EXPECT_TRUE(close(shot.pixelColor(midX, top + 1), pictureTop))
        << shot.pixelColor(midX, top + 1).name().toStdString() << " " << pictureTop.name().toStdString();
    EXPECT_TRUE(close(shot.pixelColor(midX, bottom - 1), pictureBottom))
        << shot.pixelColor(midX, bottom - 1).name().toStdString() << " " << pictureBottom.name().toStdString();
    // Above and below the picture, the canvas's backdrop.
    EXPECT_EQ(shot.pixelColor(midX, top - 2), QColor(0x55, 0x55, 0x55));
    EXPECT_EQ(shot.pixelColor(midX, bottom + 2), QColor(0x55, 0x55, 0x55));
}

// ---------------------------------------------------------------------------
// Screenshots with real gauge pictures

TEST_F(GaugeEditorTest, ScreenshotsOfSeveralGaugeTypes)
{
    const QString folder = testsupport::samplesFolder();
    // The screenshots are made on request. Without a folder the test counts as skipped, before it
    // starts threads or changes the renderer.
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES names no folder";
    QDir().mkpath(folder);
    graphModel.gaugeRenderer = &realGaugeRenderer;
    startThreads();
    const struct {
        const char* type;
        int tab;
    } shots[] = {{"horizMeter", 0}, {"SemiCircleMeter", 1}, {"vertBars", 2}, {"roundMeterGauge", 0}};
    int n = 0;
    for (const auto& s : shots) {
        GraphRef graph = gauge(QStringLiteral("Shot %1").arg(++n), {{"GaugeType", s.type}, {"title", "Living room"}});
        graph->AddUnit(makeUnit(QStringLiteral("Living %1").arg(n), 900 + n));
        // The zone from 60 to 100 goes into the document before the editor opens, so that both the
        // zone list and the drawn gauge can show it.
        auto zone = std::make_shared<CXML>();
        zone->Name = kZoneNode;
        zone->SetDoubleValue(QStringLiteral("zoneStart"), 60);
        zone->SetDoubleValue(QStringLiteral("zoneEnd"), 100);
        graph->MyXML->InsertContainer(zone);
        GaugeSetupWindow* w = edit(graph);
        w->TabPanel1()->setCurrentIndex(s.tab);
        waitUntil([&] { return !w->GaugeCanvas()->MyPicture().isNull(); }, 10000);
        // A missing picture is reported for this type, and the loop goes on, so the other
        // screenshots are still made.
        EXPECT_FALSE(w->GaugeCanvas()->MyPicture().isNull()) << s.type;
        w->grab().save(QDir(folder).filePath(QStringLiteral("gauge-editor-%1.png").arg(QString::fromLatin1(s.type))));
        w->close();
    }
    stopThreads();
    graphModel.gaugeRenderer = &renderer;
}

}  // namespace
