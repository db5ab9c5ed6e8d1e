// Screenshots of the graph editor on each of its pages, with the preview
// the line renderer draws on the redraw threads from units with a day of
// records, and of a new graph's editor; written when VEMO_SAMPLES names a
// folder. Also checks that the preview arrives through the graph model.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/SavedQueryKeys.h"
#include "ui/common/ListBox.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>

#include <cmath>

namespace grapheditortest {
namespace {

class GraphEditorSamplesTest : public GraphEditorTest {
protected:
    void SetUp() override
    {
        GraphEditorTest::SetUp();
        graphModel.lineGraphRenderer = &realLineRenderer;
        startThreads();
    }

    // A unit with a record every ten minutes over the last day, shaped by
    // `shape` (hours ago -> value).
    IndexSupport::UnitRef unitWithDay(const QString& name, double id, const std::function<double(double)>& shape)
    {
        IndexSupport::UnitRef unit = makeUnit(name, id);
        const double now = DateValue::Now().TotalSeconds();
        for (int step = 24 * 6; step >= 0; --step) {
            const double hoursAgo = step / 6.0;
            unit->AppendDatapoint(now - hoursAgo * 3600, shape(hoursAgo), true);
        }
        unit->Flush();
        return unit;
    }

    // A graph of three series (two temperatures and a door) with a zone and
    // a mark, as a user would set one up.
    GraphRef climateGraph()
    {
        const GraphRef graph = addGraph(QStringLiteral("Climate"), 501);
        graph->AddUnit(unitWithDay(QStringLiteral("Living room temperature"), 601,
                                   [](double h) { return 20.5 + 1.8 * std::sin(h / 24 * 2 * M_PI); }));
        graph->AddUnit(unitWithDay(QStringLiteral("Outside temperature"), 602,
                                   [](double h) { return 6 + 5 * std::sin((h + 6) / 24 * 2 * M_PI); }));
        graph->AddUnit(unitWithDay(QStringLiteral("Front door"), 603,
                                   [](double h) { return std::fmod(std::floor(h * 1.5), 3) == 0 ? 1 : 0; }));
        graph->MyQueries[1]->MyXML->SetIntegervalue(SavedQueryKeys::kScaleIndex, 1);
        graph->MyQueries[2]->MyXML->SetIntegervalue(SavedQueryKeys::kScaleIndex, 2);
        graph->MyXML->SetStringValue(QStringLiteral("title"), QStringLiteral("Climate at home"));
        graph->MyXML->SetStringValue(QStringLiteral("suffix"), QStringLiteral("°C"));
        graph->MyXML->SetStringValue(QStringLiteral("suffix2"), QStringLiteral("°C"));
        auto zone = std::make_shared<CXML>();
        zone->Name = kZoneNode;
        zone->SetDoubleValue(QStringLiteral("zoneStart"), 19);
        zone->SetDoubleValue(QStringLiteral("zoneEnd"), 22);
        zone->SetColorValue(QStringLiteral("zoneColor"), 0x88CC88);
        zone->SetIntegervalue(QStringLiteral("zoneOpacity"), 30);
        graph->MyXML->InsertContainer(zone);
        auto mark = std::make_shared<CXML>();
        mark->Name = kZoneNode;
        mark->SetDoubleValue(QStringLiteral("zoneStart"), 24);
        mark->SetBooleanValue(QStringLiteral("zoneMark"), true);
        mark->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("too warm"));
        graph->MyXML->InsertContainer(mark);
        return graph;
    }
};

TEST_F(GraphEditorSamplesTest, ThePreviewArrivesFromTheRendererAndEachPageIsPictured)
{
    const GraphRef graph = climateGraph();
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !editor->Canvas1()->MyPicture().isNull(); }, 20000))
        << "the redraw thread's picture reaches the preview";
    EXPECT_EQ(editor->Canvas1()->MyPicture().cacheKey(), graph->LastImage.cacheKey());

    const QString folder = samplesFolder();
    if (folder.isEmpty())
        return;
    const char* const pages[] = {"layout", "units", "zones"};
    for (int page = 0; page < 3; ++page) {
        editor->TabPanel1()->setCurrentIndex(page);
        spinEventLoop(50);
        editor->grab().save(
            QDir(folder).filePath(QStringLiteral("graph_editor_%1.png").arg(QLatin1String(pages[page]))));
    }
    // A selected row whose Mouseover box is checked, beside one that is not.
    editor->TabPanel1()->setCurrentIndex(1);
    editor->UnitListbox()->setCellCheck(0, 7, true);
    editor->UnitListbox()->setCellCheck(1, 7, true);
    editor->UnitListbox()->selectRows({0});
    spinEventLoop(50);
    editor->UnitListbox()->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_units_selected.png")));
    // The primary axis fixed by hand: its row open for typing.
    // The picture before the edits, and the last one drawn for them: the
    // click draws at once, the typed limits once the editor's update timer
    // has fired, and either may arrive before the timer is seen idle.
    editor->TabPanel1()->setCurrentIndex(0);
    const qint64 first = editor->Canvas1()->MyPicture().cacheKey();
    editor->AutoscaleCheckbox()->click();
    editor->YAxisStartField()->setText(QStringLiteral("15"));
    editor->YAxisEndField()->setText(QStringLiteral("26"));
    ASSERT_TRUE(waitUntil([&] { return !editor->TitleUpdateTimer()->armed(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return editor->Canvas1()->MyPicture().cacheKey() != first; }, 20000));
    qint64 shown = editor->Canvas1()->MyPicture().cacheKey();
    QElapsedTimer steady;
    steady.start();
    while (!steady.hasExpired(500)) {
        spinEventLoop(20);
        if (editor->Canvas1()->MyPicture().cacheKey() != shown) {
            shown = editor->Canvas1()->MyPicture().cacheKey();
            steady.restart();
        }
    }
    editor->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_layout_fixed_axis.png")));
}

TEST_F(GraphEditorSamplesTest, ANewGraphsEditor)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES names no folder";
    prompts.answerName(QStringLiteral("Greenhouse"));
    auto* editor = new GraphSetupWindow(services.services, graphModel.state, bar);
    ASSERT_TRUE(editor->SetupForNew(graphModel));
    spinEventLoop(50);
    editor->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_new.png")));
}

}  // namespace
}  // namespace grapheditortest
