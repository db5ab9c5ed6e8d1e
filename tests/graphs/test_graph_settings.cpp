// The graph settings document: keys, readers' defaults and stored forms,
// binding a graph to its document, renaming, the chart fonts and colours
// and the debug flag.

#include "tests/graphs/GraphTestSupport.h"

namespace graphtest {
namespace {

// Checks how a graph and its settings document stay in step. Getters read named values from MyXML
// and fall back to defaults, setters write them back as text, and LoadFromXML binds a graph to a
// document, registers it with the model by id and name and creates its menu entry. Some setters
// reach further: a report setting invalidates the series, a new name updates the registry and
// window titles, and the debug flag is passed on to series and units. The tests therefore look at
// the document, the model and the live objects together.
class GraphSettingsTest : public GraphTest {};

TEST_F(GraphSettingsTest, ReadersGiveTheirDefaultsForMissingKeysAndKeepStoredEmptyText)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    struct Case {
        const char* what;
        std::function<QVariant()> read;
        QVariant missing;
    };
    // QVariant lets text and boolean settings share one table. Autoscale is on by default for both
    // axes, while the other switches are off.
    const Case cases[] = {
        {"width", [&] { return QVariant(graph->GetWidth()); }, QStringLiteral("long")},
        {"height", [&] { return QVariant(graph->GetHeight()); }, QStringLiteral("short")},
        {"ReportType", [&] { return QVariant(graph->GetReportType()); }, QStringLiteral("24")},
        {"legendlocation", [&] { return QVariant(graph->GetLegendLocation()); }, QStringLiteral("TopLeft")},
        {"suffix", [&] { return QVariant(graph->GetSuffix()); }, QString()},
        {"suffix2", [&] { return QVariant(graph->GetSecondaySuffix()); }, QString()},
        {"Autoscale0", [&] { return QVariant(graph->GetAutoscale(0)); }, true},
        {"Autoscale1", [&] { return QVariant(graph->GetAutoscale(1)); }, true},
        {"appenddate", [&] { return QVariant(graph->GetAppendDate()); }, false},
        {"keepupdated", [&] { return QVariant(graph->GetKeepUpdated()); }, false},
        {"drawbackground", [&] { return QVariant(graph->GetDrawBackground()); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.missing) << c.what;
    // A missing date gives an empty optional, not some default day.
    EXPECT_FALSE(graph->GetReportDate());

    // A stored empty text is a value, not a missing key.
    graph->MyXML->SetStringValue(kWidth, QString());
    // The default "long" must not come back here: it applies to a missing key, not to an empty
    // value.
    EXPECT_EQ(graph->GetWidth(), QString());
}

TEST_F(GraphSettingsTest, SettersStoreTheKeyedForms)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    // The last argument is the axis, and its number ends the key: axis 1 is stored under
    // Autoscale1, axis 0 under YAxisStart0.
    graph->SetAutoscale(false, 1);
    graph->SetYAxisStart(2, 0);
    graph->SetYAxisEnd(12.5, 1);
    graph->SetKeepUpdated(true);
    graph->SetImageSaveType(QStringLiteral("jpeg"));
    graph->SetWidth(QStringLiteral("extra"));
    graph->SetReportType(QStringLiteral("LastHour"));
    graph->SetReportDate(DateValue(2026, 3, 4, 5, 6, 7));

    // A reference to the graph's own document, so the removal of the date further down is visible
    // through it.
    const CXML& doc = *graph->MyXML;
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("Autoscale1")), QStringLiteral("False"));
    EXPECT_EQ(doc.GetDoubleValue(QStringLiteral("YAxisStart0")), 2);
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("YAxisEnd1")), QStringLiteral("12.5"));
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("keepupdated")), QStringLiteral("True"));
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("ImageFormat")), QStringLiteral("jpeg"));
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("width")), QStringLiteral("extra"));
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("ReportType")), QStringLiteral("LastHour"));
    // Month, day and year, then the time, none of them padded with zeros: 4 March 2026, 05:06:07
    // becomes 3/4/2026 5:6:7.
    EXPECT_EQ(doc.GetStringValue(QStringLiteral("ReportDate")), QStringLiteral("3/4/2026 5:6:7"));

    // Clearing the date removes the key. An empty text left in its place would be a stored value
    // rather than a missing one.
    graph->SetReportDate(std::nullopt);
    EXPECT_FALSE(doc.ObjectExists(QStringLiteral("ReportDate")));
    EXPECT_FALSE(graph->GetReportDate());
}

TEST_F(GraphSettingsTest, ReportSettersMarkEverySeriesForReloading)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    graph->AddUnit(makeUnit(QStringLiteral("Lamp"), 10));
    graph->AddUnit(makeUnit(QStringLiteral("Door"), 11));
    for (const auto& series : graph->MyQueries)
        series->DataValidForAdjustment = true;
    graph->SetReportType(QStringLiteral("LastHour"));
    for (const auto& series : graph->MyQueries)
        EXPECT_FALSE(series->DataValidForAdjustment);

    // SetReportType has just taken the marks away, so they are set again; otherwise the check of
    // SetReportDate would pass without it doing anything.
    for (const auto& series : graph->MyQueries)
        series->DataValidForAdjustment = true;
    // The graph had no report date before, so the stored setting does not change, yet the series
    // are still marked for reloading.
    graph->SetReportDate(std::nullopt);
    for (const auto& series : graph->MyQueries)
        EXPECT_FALSE(series->DataValidForAdjustment);
}

TEST_F(GraphSettingsTest, LoadingBindsRegistersAndMakesTheMenuEntry)
{
    const CXMLRef doc = savedGraph(QStringLiteral("Heating"), 77);
    doc->SetStringValue(kTitle, QStringLiteral("Hall"));
    auto graph = std::make_shared<cGraph>(graphModel);
    graph->LoadFromXML(doc);

    EXPECT_EQ(graph->UniqueID, 77);
    EXPECT_EQ(graph->Name, QStringLiteral("Heating"));
    EXPECT_EQ(graph->graphType, QStringLiteral("graph"));
    EXPECT_EQ(graphModel.GetGraphByID(77), graph);
    // Lookup by name ignores letter case.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("heating")), graph);
    ASSERT_EQ(views.menuItems.size(), 1u);
    // A title that differs from the name is added in brackets after it.
    EXPECT_EQ(views.menuItems[0]->text, QStringLiteral("Heating (Hall)"));

    // A title equal to the name apart from letter case adds nothing.
    const GraphRef other = addGraph(QStringLiteral("Hall"), 78);
    other->MyXML->SetStringValue(kTitle, QStringLiteral("HALL"));
    // The title went straight into the document, so SetName is called with the unchanged name to
    // build the menu text again.
    other->SetName(QStringLiteral("Hall"));
    EXPECT_EQ(views.menuItems[1]->text, QStringLiteral("Hall"));
}

TEST_F(GraphSettingsTest, AGraphWithoutAnIdGetsAFreshOneHeldInMemoryOnly)
{
    const CXMLRef doc = savedGraph(QStringLiteral("Kitchen"), 0);
    // Removes the key, so that the load meets a missing id and not a stored 0.
    doc->removeObject(kUniqueID);
    auto graph = std::make_shared<cGraph>(graphModel);
    graph->LoadFromXML(doc);
    EXPECT_GT(graph->UniqueID, 0);
    // The document is left without an id, so loading it again would have to assign another one.
    EXPECT_FALSE(doc->ObjectExists(kUniqueID));
    EXPECT_EQ(graphModel.GetGraphByID(graph->UniqueID), graph);
}

TEST_F(GraphSettingsTest, DisabledGraphSavesSwitchKeepUpdatedOffWithOneLogLine)
{
    // Must be set before the graphs are loaded, because the setting is applied during LoadFromXML.
    graphModel.state.soDisableGraphSaves = true;
    const CXMLRef kept = savedGraph(QStringLiteral("Kept"), 1);
    kept->SetBooleanValue(kKeepUpdated, true);
    const CXMLRef plain = savedGraph(QStringLiteral("Plain"), 2);
    std::make_shared<cGraph>(graphModel)->LoadFromXML(kept);
    std::make_shared<cGraph>(graphModel)->LoadFromXML(plain);

    // The change is made in the document itself, not just in the loaded graph.
    EXPECT_EQ(kept->GetStringValue(kKeepUpdated), QStringLiteral("False"));
    EXPECT_TRUE(log.contains(QStringLiteral("saves disabled for graph Kept")));
    // The second graph was not kept updated, so there was nothing to switch off and nothing to
    // log.
    EXPECT_EQ(log.countPart(QStringLiteral("saves disabled")), 1);
}

TEST_F(GraphSettingsTest, SeriesOfMissingUnitsStayAndAreLogged)
{
    const CXMLRef doc = savedGraph(QStringLiteral("Kitchen"), 1);
    auto named = std::make_shared<CXML>();
    // The container's name is what marks it as a series of the graph; its own Name value is the
    // unit's name.
    named->Name = kSeriesNode;
    named->SetDoubleValue(QStringLiteral("UniqueID"), 404);
    named->SetStringValue(QStringLiteral("Name"), QStringLiteral("Gone"));
    doc->InsertContainer(named);
    auto unnamed = std::make_shared<CXML>();
    unnamed->Name = kSeriesNode;
    unnamed->SetDoubleValue(QStringLiteral("UniqueID"), 405);
    doc->InsertContainer(unnamed);

    auto graph = std::make_shared<cGraph>(graphModel);
    graph->LoadFromXML(doc);
    // Neither id belongs to a unit, but both series are kept. The stored name decides which
    // message is logged: with it the unit is named, without it a general line is written.
    EXPECT_EQ(graph->MyQueries.size(), 2u);
    EXPECT_TRUE(log.contains(QStringLiteral("in graph: Kitchen unit \"Gone\" was not found")));
    EXPECT_TRUE(log.contains(QStringLiteral("in graph: Kitchen unable to find a unit in the graph.")));
}

TEST_F(GraphSettingsTest, RenamingMovesTheNameEntryAndRetitlesEveryWindow)
{
    const GraphRef a = addGraph(QStringLiteral("A"), 1);
    const GraphRef b = addGraph(QStringLiteral("B"), 2);
    FakeWindow window, editor, gaugeEditor;
    a->MyWindow = &window;
    a->MyEditWindow = &editor;
    a->myEditGaugeWindow = &gaugeEditor;

    // Graph b already has this name. The name lookup then gives the graph renamed last, and b can
    // still be found by its id.
    a->SetName(QStringLiteral("B"));
    EXPECT_EQ(a->MyXML->GetStringValue(kName), QStringLiteral("B"));
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("b")), a);
    // The old name must be gone from the lookup, or it would still lead to the renamed graph.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("A")), nullptr);
    EXPECT_EQ(graphModel.GetGraphByID(2), b);
    EXPECT_EQ(window.title, QStringLiteral("B - Vemo"));
    EXPECT_EQ(editor.title, QStringLiteral("Edit Graph: B"));
    EXPECT_EQ(gaugeEditor.title, QStringLiteral("Edit Gauge: B"));
    // These windows are locals of the test, while the graph stays in the model after they are
    // gone.
    a->MyWindow = nullptr;
    a->MyEditWindow = nullptr;
    a->myEditGaugeWindow = nullptr;
}

// The number after the bar is the style: 0 normal, 1 bold, 3 bold italic. The fonts are worked out
// at each call, so a changed preference shows at once.
TEST_F(GraphSettingsTest, ChartFontsComeFromTheGraphThenThePreferences)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    EXPECT_EQ(graph->fontNormal(), QStringLiteral("Helvetica|0"));
    EXPECT_EQ(graph->fontBold(), QStringLiteral("Helvetica|1"));
    EXPECT_EQ(graph->fontBoldItalic(), QStringLiteral("Helvetica|3"));
    graphModel.state.PrefRoot->SetStringValue(QStringLiteral("font"), QStringLiteral("Verdana"));
    EXPECT_EQ(graph->fontBold(), QStringLiteral("Verdana|1"));
    // An empty font stored in the graph still wins over the preference, which leaves nothing
    // before the bar.
    graph->MyXML->SetStringValue(kFont, QString());
    EXPECT_EQ(graph->fontNormal(), QStringLiteral("|0"));
}

TEST_F(GraphSettingsTest, ChartColourPutsTheTransparencyInTheTopByte)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    struct Case {
        qint64 opacity;
        qint64 expected;
    };
    // The top byte is (100 - opacity) * 255 / 100. An opacity of 80 gives 20 * 255 / 100 = 51, or
    // 0x33; 100 gives 0 and 0 gives 0xFF. The 64-bit type keeps values such as 0xFFFF0000
    // positive.
    const Case cases[] = {
        {100, 0x00FF0000},
        {80, 0x33FF0000},
        {60, 0x66FF0000},
        {40, 0x99FF0000},
        {20, 0xCCFF0000},
        {0, 0xFFFF0000},
        // Out of range: the nearer end, never a wrapped alpha (101 once gave 0xFE).
        {101, 0x00FF0000},
        {-3, 0xFFFF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graph->translateColorAndOpacity(0xFF0000, c.opacity), c.expected) << c.opacity;
    // The colour's own alpha byte is not the chart's.
    EXPECT_EQ(graph->translateColorAndOpacity(0x7F123456, 100), 0x00123456);
}

TEST_F(GraphSettingsTest, DebugFlagReachesSeriesAndUnitsAndIsStoredOnlyWithSeries)
{
    // Without a series the flag is held by the graph object alone, and nothing is written to its
    // document.
    const GraphRef empty = addGraph(QStringLiteral("Empty"), 1);
    empty->setDEBUGAddDatapoint(true);
    EXPECT_TRUE(empty->DEBUGAddDatapoint());
    EXPECT_FALSE(empty->MyXML->ObjectExists(kDebugAddDatapoint));

    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 2);
    const auto lamp = makeUnit(QStringLiteral("Lamp"), 10);
    graph->AddUnit(lamp);
    graph->AddUnit(makeUnit(QStringLiteral("Door"), 11));
    graph->setDEBUGAddDatapoint(true);
    EXPECT_EQ(graph->MyXML->GetStringValue(kDebugAddDatapoint), QStringLiteral("True"));
    for (const auto& series : graph->MyQueries)
        EXPECT_TRUE(series->DEBUGAddDatapoint());
    // The flag is set on the unit object as well, and that object can be charted by other graphs
    // too.
    EXPECT_TRUE(lamp->DEBUGAddDatapoint);
    graph->setDEBUGAddDatapoint(false);
    // Switching off removes the key instead of storing False, as keepupdated does.
    EXPECT_FALSE(graph->MyXML->ObjectExists(kDebugAddDatapoint));

    // Loading a document that says so starts with the flag on.
    graph->setDEBUGAddDatapoint(true);
    auto reloaded = std::make_shared<cGraph>(graphModel);
    // The second graph is bound to the same document, so it picks up the flag stored by the first.
    reloaded->LoadFromXML(graph->MyXML);
    EXPECT_TRUE(reloaded->DEBUGAddDatapoint());
}

TEST_F(GraphSettingsTest, SeriesMembershipByUnitObjectAndById)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    std::vector<IndexSupport::UnitRef> units;
    // The ids run from 100 to 106, so the series at index 3 belongs to unit 103.
    for (int i = 0; i < 7; ++i)
        units.push_back(makeUnit(QStringLiteral("Unit %1").arg(i), 100 + i));
    graph->AddUnit(units[0]);
    // Adding the same unit twice must not create a second series.
    graph->AddUnit(units[0]);
    ASSERT_EQ(graph->MyQueries.size(), 1u);
    for (int i = 1; i < 7; ++i)
        graph->AddUnit(units[size_t(i)]);
    ASSERT_EQ(graph->MyQueries.size(), 7u);
    // The colour table's keys start at one: the series at index 0 takes the colour stored under 1.
    EXPECT_EQ(graph->MyQueries[0]->GetColor(), graphModel.state.gColorXML->GetColorValue(QStringLiteral("1")));
    // Past the colour table: dark grey.
    EXPECT_EQ(graph->MyQueries[6]->GetColor(), 0x333333u);
    EXPECT_EQ(graph->MyXML->GetContainerCount(kSeriesNode), 7);

    EXPECT_EQ(graph->GetQueryByUnitID(103), graph->MyQueries[3]);
    EXPECT_EQ(graph->GetQueryByUnitID(999), nullptr);
    const auto removed = graph->MyQueries[3];
    graph->RemoveUnit(103);
    EXPECT_EQ(graph->MyQueries.size(), 6u);
    EXPECT_EQ(graph->GetQueryByUnitID(103), nullptr);
    EXPECT_EQ(graph->MyXML->GetContainerCount(kSeriesNode), 6);
    // GetContainer counts from one. After 103 is removed the ids are 100, 101, 102, 104, 105 and
    // 106, so the fourth is 104; this also shows that the right node was taken out of the
    // document.
    EXPECT_EQ(graph->MyXML->GetContainer(kSeriesNode, 4)->GetDoubleValue(QStringLiteral("UniqueID")), 104);
    // An id that no series has changes nothing.
    graph->RemoveUnit(999);
    EXPECT_EQ(graph->MyQueries.size(), 6u);
}

}  // namespace
}  // namespace graphtest
