// The graph editor's preview readout in the editor itself: a real day
// graph drawn with its point data, shown in Canvas1, the readout where the
// mouse puts it (probed pixels), the mouse tracking, and screenshots with
// the readout showing.

#include "ui/grapheditor/GraphSetupWindow.h"

#include "chart/XYChart.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cLayerPointData.h"
#include "store/IndexSupport.h"
#include "tests/graphs/DayGraph.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/MouseMoves.h"
#include "tests/support/PaintCounter.h"
#include "ui/common/Graphics.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace graphtest;
using testsupport::moveMouse;
using testsupport::PaintCounter;

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class GraphEditorReadoutTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), true);
    }
    void TearDown() override
    {
        delete window.data();
        graph.reset();
        GraphTest::TearDown();
    }

    // The day graph with every series' mouse-over data, drawn, in an editor.
    void openDayGraph()
    {
        std::vector<std::shared_ptr<cDatabase>> units;
        for (int k = 0; k < daygraph::kSeries; ++k) {
            auto unit = makeUnit(QString::fromUtf8(daygraph::kSpecs[k].name), 300 + k);
            daygraph::fillUnit(*unit, k, day, 60);
            units.push_back(unit);
        }
        graph = addGraph(QStringLiteral("House"), 42);
        daygraph::bindGraph(*graph, units, day, true);
        picture = LineGraphRendering::drawLineGraph(*graph, {}).picture;
        ASSERT_FALSE(picture.isNull()) << log.messages().join('\n').toStdString();
        ASSERT_TRUE(graph->layerPointData);
        window = new GraphSetupWindow(services.services, graphModel.state, bar);
        window->SetupForGraph(*graph);
        window->SetPicture(picture);
        canvas = window->Canvas1();
        // One paint places the picture (picLeft, picTop), exposed or not.
        paintCanvas();
    }

    // What Canvas1 paints now.
    QImage paintCanvas()
    {
        QImage shot(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        canvas->Event_Paint(painter);
        return shot;
    }

    // The canvas point over point-data position (x, y) of the preview.
    QPoint overPicture(qint64 x, qint64 y) const { return QPoint(int(canvas->picLeft + x), int(canvas->picTop + y)); }

    const DateValue day = DateValue(2026, 1, 14, 0, 0, 0);
    std::shared_ptr<cGraph> graph;
    QImage picture;
    testsupport::FakeServices services;
    MenuBar1 bar;
    QPointer<GraphSetupWindow> window;
    cGraphDisplayCanvas* canvas = nullptr;
};

TEST_F(GraphEditorReadoutTest, ReadoutFollowsTheMouseOverThePreviewsPlotArea)
{
    openDayGraph();
    ASSERT_EQ(window->MyGraph(), graph);
    const cLayerPointData& data = *graph->layerPointData;
    // A column in the afternoon, and the mouse right on it.
    const size_t k = data.xCoords.size() * 2 / 3;
    const qint64 x = data.xCoords[k];
    const cLayerXCoord& column = *data.theData[k];
    moveMouse(canvas, overPicture(x, (data.plotAreaTop + data.plotAreaBottom) / 2));
    QImage shot = paintCanvas();
    ASSERT_EQ(canvas->picWidth, picture.width() / 2) << "the preview shows the picture at its size in points";
    // The dashed cursor line from the plot area's top: 4 drawn, 4 left out.
    for (qint64 y = data.plotAreaTop; y < data.plotAreaTop + 8; ++y) {
        const bool dash = (y - data.plotAreaTop) / 4 % 2 == 0;
        const QColor c = shot.pixelColor(overPicture(x, y));
        EXPECT_EQ(near(c, QColor(0, 0, 255), 60), dash) << "y " << y << " " << c.name().toStdString();
    }
    // A dot on every point of the column, in its series' colour.
    for (size_t i = 0; i < column.yCoords.size(); ++i) {
        const QColor expected = data.colorIndex[size_t(column.colorIndexes[i])];
        const QPoint at = overPicture(x, column.yCoords[i]);
        // Dots that others cover are checked by the top one only.
        bool covered = false;
        for (size_t j = i + 1; j < column.yCoords.size(); ++j)
            covered = covered || std::abs(column.yCoords[j] - column.yCoords[i]) < 12;
        if (!covered) {
            EXPECT_TRUE(near(shot.pixelColor(at), expected, 60))
                << "point " << i << " " << shot.pixelColor(at).name().toStdString() << " "
                << expected.name().toStdString();
        }
    }
    // The time label's dark box just under the plot area.
    EXPECT_TRUE(near(shot.pixelColor(overPicture(x, data.plotAreaBottom + 4)), QColor(0x33, 0x33, 0x33), 40));

    // One pixel left of the plot area: the preview alone.
    moveMouse(canvas, overPicture(data.plotAreaLeft - 1, data.plotAreaTop + 10));
    shot = paintCanvas();
    EXPECT_FALSE(near(shot.pixelColor(overPicture(x, data.plotAreaTop)), QColor(0, 0, 255), 60));
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.colour, Globals::kError) << line.message.toStdString();
}

TEST_F(GraphEditorReadoutTest, ReadoutOverAShrunkPreviewFindsTheColumnUnderTheMouse)
{
    // The 770-point day graph in a canvas narrowed to 560: shown shrunk to
    // 528 points wide, the readout must follow.
    openDayGraph();
    canvas->resize(560, canvas->height());
    paintCanvas();
    ASSERT_LT(canvas->picScale, 1.0);
    EXPECT_EQ(canvas->picWidth, 560 - 2 * cGraphDisplayCanvas::kFitMargin);
    const double s = canvas->picScale;
    const cLayerPointData& data = *graph->layerPointData;
    const auto shown = [&](qint64 v) { return qint64(std::llround(double(v) * s)); };
    const qint64 top = shown(data.plotAreaTop), bottom = shown(data.plotAreaBottom);
    for (double share : {0.1, 0.5, 0.67, 0.95}) {
        SCOPED_TRACE(share);
        const size_t k = size_t(double(data.xCoords.size()) * share);
        const qint64 x = shown(data.xCoords[k]);
        moveMouse(canvas, overPicture(x, (top + bottom) / 2));
        const QImage shot = paintCanvas();
        // The cursor line under the mouse, dashed from the shown plot
        // area's top, and nowhere else near.
        std::vector<int> lines;
        for (qint64 dx = -8; dx <= 8; ++dx)
            if (near(shot.pixelColor(overPicture(x + dx, top + 1)), QColor(0, 0, 255), 60))
                lines.push_back(int(dx));
        ASSERT_EQ(lines.size(), 1u) << "one cursor line near the mouse";
        EXPECT_LE(std::abs(lines[0]), 1) << "cursor line " << lines[0] << " from the mouse";
        EXPECT_FALSE(near(shot.pixelColor(overPicture(x, top + 5)), QColor(0, 0, 255), 60)) << "dashed";
        // The dots stand on the column's points as shown.
        const cLayerXCoord& column = *data.theData[k];
        for (size_t i = 0; i < column.yCoords.size(); ++i) {
            bool covered = false;
            for (size_t j = i + 1; j < column.yCoords.size(); ++j)
                covered = covered || std::abs(shown(column.yCoords[j]) - shown(column.yCoords[i])) < 12;
            if (covered)
                continue;
            const QColor expected = data.colorIndex[size_t(column.colorIndexes[i])];
            const QColor c = shot.pixelColor(overPicture(x, shown(column.yCoords[i])));
            EXPECT_TRUE(near(c, expected, 60)) << "point " << i << " " << c.name().toStdString();
        }
        // The time label's box under the shown plot area.
        EXPECT_TRUE(near(shot.pixelColor(overPicture(x, bottom + 4)), QColor(0x33, 0x33, 0x33), 40));
    }
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.colour, Globals::kError) << line.message.toStdString();
}

TEST_F(GraphEditorReadoutTest, MouseMovesRepaintTheCanvasLaterAndLeavingDoesNot)
{
    openDayGraph();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    QCoreApplication::processEvents();
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    const cLayerPointData& data = *graph->layerPointData;
    moveMouse(canvas, overPicture(data.xCoords[10], data.plotAreaTop + 20));
    moveMouse(canvas, overPicture(data.xCoords[20], data.plotAreaTop + 20));
    EXPECT_EQ(counter.paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    canvas->removeEventFilter(&counter);
}

TEST_F(GraphEditorReadoutTest, Screenshots)
{
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES not set";
    openDayGraph();
    const cLayerPointData& data = *graph->layerPointData;
    // Left of the middle (blocks to the right) and right of it (blocks to
    // the left), where several series' blocks crowd together.
    const struct {
        double share;
        const char* name;
    } shots[] = {{0.27, "graph_editor_readout_morning.png"}, {0.8, "graph_editor_readout_evening.png"}};
    for (const auto& s : shots) {
        const size_t k = size_t(double(data.xCoords.size()) * s.share);
        moveMouse(canvas, overPicture(data.xCoords[k], (data.plotAreaTop + data.plotAreaBottom) / 2));
        window->grab().save(QDir(folder).filePath(QString::fromLatin1(s.name)));
    }

    // A graph wider than the canvas: the canvas narrowed to 560 points shows
    // the 770-point picture shrunk whole, the readout over it at full size.
    canvas->resize(560, canvas->height());
    paintCanvas();
    const double s = canvas->picScale;
    const size_t k = size_t(double(data.xCoords.size()) * 0.8);
    moveMouse(canvas, overPicture(std::llround(double(data.xCoords[k]) * s),
                                  std::llround(double(data.plotAreaTop + data.plotAreaBottom) / 2 * s)));
    window->grab().save(QDir(folder).filePath(QStringLiteral("graph_editor_readout_shrunk.png")));
}

}  // namespace
