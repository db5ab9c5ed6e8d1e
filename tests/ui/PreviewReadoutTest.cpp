// The graph editor's preview readout: the graph window's readout drawn over
// the preview canvas with the preview's origins (the picture's place in the
// canvas, the canvas's place in its window), fills-only shadows and quiet
// failures, and the mouse tracking that repaints it. Probed by pixel on the
// canvas's own paint.

#include "ui/graphwindow/PreviewReadout.h"

#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/cLayerPointData.h"
#include "tests/support/MouseMoves.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/ReadoutPointData.h"
#include "ui/common/Graphics.h"
#include "ui/graphwindow/MouseOverReadout.h"
#include "ui/graphwindow/ReadoutLayout.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::moveMouse;
using testsupport::PaintCounter;

// The worked example's geometry: a 700 x 260 picture drawn at (20, 11) of a
// canvas that stands at (20, 14) of its window; plot area 50..651 by
// 20..220 in the picture.
constexpr int kCanvasLeft = 20, kCanvasTop = 14;
constexpr int kPicLeft = 20, kPicTop = 11;
constexpr int kPictureW = 700, kPictureH = 260;
constexpr qint64 kLeft = 50, kRight = 651, kTop = 20, kBottom = 220;
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 160, 60);
const QColor kPaper(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kBox(0x33, 0x33, 0x33);

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage paper(double scale = 1.0)
{
    QImage picture(int(kPictureW * scale), int(kPictureH * scale), QImage::Format_RGB32);
    picture.fill(kPaper);
    picture.setDevicePixelRatio(scale);
    return picture;
}

using readouttest::ColumnSpec;

// Columns at 100, 200, 202, 350, 351 and 500; 351 holds a green point at 60
// and a red one at 120 (topmost first, as finished point data is sorted).
LayerPointDataRef pointData(std::vector<ColumnSpec> columns = {})
{
    if (columns.empty())
        columns = {{100, {150}, {3}, {0}},
                   {200, {100}, {4}, {0}},
                   {202, {100}, {5}, {0}},
                   {350, {80}, {6}, {0}},
                   {351, {60, 120}, {-1.234, 21.456}, {1, 0}},
                   {500, {200}, {7}, {0}}};
    return readouttest::pointDataOf(columns, kLeft, kRight, kTop, kBottom, {kRed, kGreen});
}

class PreviewReadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.listen();
        window.resize(800, 340);
        canvas = new cGraphDisplayCanvas(&window);
        // The canvas's size centres the picture at (20, 11).
        canvas->setGeometry(kCanvasLeft, kCanvasTop, kPictureW + 2 * kPicLeft, kPictureH + 2 * kPicTop);
        graph->layerPointData = pointData();
        // As the graph editor binds its canvas: the paint and the mouse
        // moves, nothing else.
        show(graph);
        canvas->onMouseMove = [this] { PreviewReadout::MouseMove(*canvas); };
        canvas->SetPicture(paper());
    }

    // The readout of `shown`'s point data at the end of each paint.
    void show(std::shared_ptr<cGraph> shown)
    {
        canvas->paint = [this, shown](ui::Graphics& g) { PreviewReadout::Paint(*canvas, g, shown.get()); };
    }

    // What the canvas paints now.
    QImage paintNow(double scale = 1.0)
    {
        QImage shot(int(canvas->width() * scale), int(canvas->height() * scale), QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(scale);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        canvas->Event_Paint(painter);
        return shot;
    }
    // The canvas pixel of picture point (x, y).
    static QColor atPicture(const QImage& shot, qint64 x, qint64 y)
    {
        return shot.pixelColor(int(x + kPicLeft), int(y + kPicTop));
    }
    // Moves the mouse to window point (x, y).
    void mouseAtWindow(int x, int y) { moveMouse(canvas, QPoint(x - kCanvasLeft, y - kCanvasTop)); }
    // Whether the cursor line stands on picture column x.
    static bool cursorAt(const QImage& shot, qint64 x) { return near(atPicture(shot, x, kTop), kBlue); }

    testsupport::LogCapture log;
    QWidget window;
    cGraphDisplayCanvas* canvas = nullptr;
    GraphingModule graphModel;
    std::shared_ptr<cGraph> graph = std::make_shared<cGraph>(graphModel);
};

TEST_F(PreviewReadoutTest, MouseTestAndDrawingFollowThePictureAndCanvasOrigins)
{
    // The window's mouse lies over picture point (x - 40, y - 25).
    constexpr int dx = kPicLeft + kCanvasLeft, dy = kPicTop + kCanvasTop;
    const struct {
        const char* what;
        QPoint windowMouse;
        qint64 cursorColumn;  // -1: no readout
    } cases[] = {
        {"the worked example: from window x 90 on", {90, 100}, 100},
        {"one pixel left of the plot area", {89, 100}, -1},
        {"on the right edge", {int(kRight) + dx, 100}, 500},
        {"one pixel right of it", {int(kRight) + dx + 1, 100}, -1},
        {"on the top edge", {200 + dx, int(kTop) + dy}, 200},
        {"one pixel above it", {200 + dx, int(kTop) + dy - 1}, -1},
        {"on the bottom edge", {200 + dx, int(kBottom) + dy}, 200},
        {"one pixel below it", {200 + dx, int(kBottom) + dy + 1}, -1},
        {"halfway between two columns: the later", {201 + dx, 100}, 202},
        {"nearer to 351 than to 500", {360 + dx, 100}, 351},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mouseAtWindow(c.windowMouse.x(), c.windowMouse.y());
        const QImage shot = paintNow();
        EXPECT_EQ(canvas->picLeft, kPicLeft);
        EXPECT_EQ(canvas->picTop, kPicTop);
        if (c.cursorColumn < 0) {
            for (qint64 x : {100, 200, 202, 351, 500})
                EXPECT_FALSE(cursorAt(shot, x)) << "column " << x;
        } else {
            // Column 100 of the worked example: canvas x 120.
            EXPECT_TRUE(cursorAt(shot, c.cursorColumn));
            EXPECT_TRUE(near(shot.pixelColor(int(c.cursorColumn) + kPicLeft, kPicTop + int(kTop)), kBlue));
            EXPECT_FALSE(cursorAt(shot, c.cursorColumn + 4));
        }
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PreviewReadoutTest, DotsAndBlocksStandWhereThePreviewPutsThem)
{
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measuring(&probe);
    ui::Graphics g(measuring, QSizeF(1, 1));
    g.TextSize = 9;
    const double ascent = g.TextAscent();
    const qint64 half = ReadoutLayout::ValueBlockHalfHeight(ascent);
    const qint64 redWidth = qint64(g.StringWidth(ReadoutLayout::ValueText(21.456)));
    const qint64 sixWidth = qint64(g.StringWidth(ReadoutLayout::ValueText(6)));
    measuring.end();

    // Column 351 lies right of the middle (350): blocks to its left, their
    // right edges 10 pixels left of the line.
    mouseAtWindow(351 + 40, 100);
    QImage shot = paintNow();
    EXPECT_TRUE(near(atPicture(shot, 351, 120), kRed)) << "dot";
    EXPECT_TRUE(near(atPicture(shot, 351, 60), kGreen)) << "dot";
    const qint64 redLeft = 351 - (redWidth + 20);
    EXPECT_TRUE(near(atPicture(shot, redLeft, 120), kRed, 60)) << "outline in the series colour";
    EXPECT_TRUE(near(atPicture(shot, redLeft + 4, 120 - half + 3), kBox, 30)) << "box";

    // Column 350 is the middle: the block to its right, from 360.
    mouseAtWindow(350 + 40, 100);
    shot = paintNow();
    EXPECT_TRUE(near(atPicture(shot, 360 + 4, 80 - half + 3), kBox, 30));
    EXPECT_TRUE(near(atPicture(shot, 360 + 10 + sixWidth - 4, 80 - half + 3), kBox, 30));
    EXPECT_TRUE(near(atPicture(shot, 360 + 10 + sixWidth + 5, 80 - half + 3), kPaper, 10)) << "right of the box";
    // The time label sits 3 pixels under the plot area, centred on the line.
    EXPECT_TRUE(near(atPicture(shot, 350, kBottom + 4), kBox, 40));
}

TEST_F(PreviewReadoutTest, OnlyTheBoxFillsCastShadowsInThePreview)
{
    // One block whose outline is all that can shadow its right edge: the
    // same readout drawn with the window's and with the preview's options.
    graph->layerPointData = pointData({{100, {120}, {3}, {0}}});
    QImage window(kPictureW, kPictureH, QImage::Format_ARGB32_Premultiplied);
    QImage preview(kPictureW, kPictureH, QImage::Format_ARGB32_Premultiplied);
    for (QImage* shot : {&window, &preview}) {
        shot->fill(kPaper);
        QPainter painter(shot);
        ui::Graphics g(painter, shot->size());
        MouseOverReadout::Options options;
        options.scaleFactor = 2;
        options.outlineCastsShadow = shot == &window;
        MouseOverReadout::Paint(g, QPoint(100, 100), graph.get(), options);
    }
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measuring(&probe);
    ui::Graphics g(measuring, QSizeF(1, 1));
    g.TextSize = 9;
    const int right = int(110 + qint64(g.StringWidth(QStringLiteral("3"))) + 10);
    measuring.end();
    // Just outside the box's right edge, in its shadow: darker where the
    // outline adds its own.
    const int y = 120;
    EXPECT_LT(window.pixelColor(right + 1, y).lightness(), preview.pixelColor(right + 1, y).lightness());
}

TEST_F(PreviewReadoutTest, FailuresEndThePaintQuietly)
{
    const struct {
        const char* what;
        bool withGraph;
        LayerPointDataRef data;
        // The readout's cursor line shows (it is drawn before the failure).
        bool cursor;
    } cases[] = {
        {"no graph yet", false, pointData(), false},
        {"no point data", true, nullptr, false},
        {"point data without columns", true, std::make_shared<cLayerPointData>(), false},
        {"a colour index outside the colour table", true, pointData({{100, {120}, {3}, {7}}}), true},
        {"fewer values than points", true, pointData({{100, {120, 130}, {3}, {0, 0}}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (auto empty = c.data; empty && empty->theData.empty()) {
            empty->plotAreaLeft = kLeft;
            empty->plotAreaRight = kRight;
            empty->plotAreaTop = kTop;
            empty->plotAreaBottom = kBottom;
        }
        std::shared_ptr<cGraph> shown = c.withGraph ? graph : nullptr;
        if (shown)
            shown->layerPointData = c.data;
        show(shown);
        mouseAtWindow(100 + 40, 100);
        const QImage shot = paintNow();
        // The picture and its frame are there, whatever the readout did.
        EXPECT_TRUE(near(atPicture(shot, 300, 150), kPaper, 0));
        EXPECT_TRUE(near(shot.pixelColor(kPicLeft, kPicTop + 50), Qt::black, 10));
        EXPECT_EQ(cursorAt(shot, 100), c.cursor);
        EXPECT_FALSE(near(atPicture(shot, 100, 120), kRed)) << "no dot after the failure";
    }
    EXPECT_TRUE(log.lines.empty()) << log.messages().join('\n').toStdString();
}

TEST_F(PreviewReadoutTest, CanvasWithoutPictureDrawsNothingAndRaisesNoPaint)
{
    int paints = 0;
    canvas->paint = [&](ui::Graphics&) { ++paints; };
    canvas->SetPicture(QImage());
    mouseAtWindow(140, 100);
    const QImage shot = paintNow();
    EXPECT_EQ(shot.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(140, 100).alpha(), 0);
    EXPECT_EQ(paints, 0);
}

TEST_F(PreviewReadoutTest, MouseMovesAskForOneDeferredRepaintAndEnterOrLeaveForNone)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintCounter counter;
    canvas->installEventFilter(&counter);

    // Several moves before the next paint: none paints at once, and one
    // repaint serves them all, drawn for where the mouse is then.
    mouseAtWindow(140, 100);
    mouseAtWindow(240, 100);
    mouseAtWindow(391, 100);
    EXPECT_EQ(counter.paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(cursorAt(paintNow(), 351));

    // Entering and leaving ask for nothing: the last readout stays on the
    // screen until something else repaints.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    QEnterEvent enter(QPointF(10, 10), QPointF(30, 24), canvas->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(canvas, &enter);
    QCoreApplication::sendEvent(canvas, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    // A repaint for another reason (a new picture) shows no readout.
    canvas->SetPicture(paper());
    EXPECT_EQ(counter.paints, 2);
    EXPECT_FALSE(cursorAt(paintNow(), 351));
    canvas->removeEventFilter(&counter);
}

TEST_F(PreviewReadoutTest, PictureOfTwiceTheScaleKeepsThePositions)
{
    canvas->SetPicture(paper(2));
    mouseAtWindow(351 + 40, 100);
    const QImage shot = paintNow(2);
    EXPECT_EQ(canvas->picLeft, kPicLeft);
    EXPECT_EQ(PreviewReadout::PreviewOptions(*canvas).scaleFactor, 2);
    EXPECT_EQ(PreviewReadout::PreviewOptions(*canvas).drawingOrigin, QPoint(kPicLeft, kPicTop));
    EXPECT_EQ(PreviewReadout::PreviewOptions(*canvas).mouseOrigin,
              QPoint(kPicLeft + kCanvasLeft, kPicTop + kCanvasTop));
    EXPECT_TRUE(near(shot.pixelColor(2 * (351 + kPicLeft), 2 * (int(kTop) + kPicTop)), kBlue));
    EXPECT_TRUE(near(shot.pixelColor(2 * (351 + kPicLeft), 2 * (120 + kPicTop)), kRed));
}

TEST_F(PreviewReadoutTest, ShrunkPictureTakesTheMouseAndPlacesTheReadoutThroughItsScale)
{
    // A canvas of 382 x 162 leaves 350 x 130 within its margins: the 700 x
    // 260 picture is shown at half its size from (16, 16), its plot area
    // from 25 to 326 (325.5 rounded) by 10 to 110.
    canvas->setGeometry(kCanvasLeft, kCanvasTop, 382, 162);
    canvas->SetPicture(paper());
    paintNow();
    ASSERT_EQ(canvas->picScale, 0.5);
    ASSERT_EQ(canvas->picLeft, 16);
    ASSERT_EQ(canvas->picTop, 16);
    EXPECT_EQ(PreviewReadout::PreviewOptions(*canvas).drawingScale, 0.5);
    constexpr int shownLeft = 25, shownRight = 326, shownTop = 10, shownBottom = 110;
    // The canvas point of shown position (x, y), and the window point of it.
    const auto onCanvas = [&](int x, int y) { return QPoint(16 + x, 16 + y); };
    const auto mouseAtShown = [&](int x, int y) { moveMouse(canvas, onCanvas(x, y)); };
    const auto cursorAtShown = [&](const QImage& shot, int x) {
        return near(shot.pixelColor(onCanvas(x, shownTop)), kBlue);
    };
    const struct {
        const char* what;
        QPoint mouse;  // shown position
        int cursor;    // shown position of the cursor line; -1: no readout
    } cases[] = {
        {"over column 100", {50, 50}, 50},
        {"on the plot area's left edge: the nearest column", {shownLeft, 50}, 50},
        {"one point left of it", {shownLeft - 1, 50}, -1},
        {"on the right edge: the last column", {shownRight, 50}, 250},
        {"one point right of it", {shownRight + 1, 50}, -1},
        {"on the top edge", {100, shownTop}, 100},
        {"one point above it", {100, shownTop - 1}, -1},
        {"on the bottom edge", {100, shownBottom}, 100},
        {"one point below it", {100, shownBottom + 1}, -1},
        // Columns 200 and 202 are one shown point apart: the mouse picks
        // by the picture's own positions.
        {"over column 202", {101, 50}, 101},
        {"over column 351", {176, 50}, 176},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mouseAtShown(c.mouse.x(), c.mouse.y());
        const QImage shot = paintNow();
        if (c.cursor < 0) {
            for (int x : {50, 100, 101, 176, 250})
                EXPECT_FALSE(cursorAtShown(shot, x)) << "shown column " << x;
        } else {
            EXPECT_TRUE(cursorAtShown(shot, c.cursor));
            EXPECT_FALSE(cursorAtShown(shot, c.cursor + 3));
        }
    }

    // The dots stand on the shrunk points at their full size, and the value
    // blocks are laid out at the shown positions with text of the usual
    // size: beside column 351 (right of the middle) they end 10 points left
    // of the line.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter measuring(&probe);
    ui::Graphics g(measuring, QSizeF(1, 1));
    g.TextSize = 9;
    const qint64 half = ReadoutLayout::ValueBlockHalfHeight(g.TextAscent());
    const qint64 redWidth = qint64(g.StringWidth(ReadoutLayout::ValueText(21.456)));
    measuring.end();
    mouseAtShown(176, 50);
    const QImage shot = paintNow();
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(176, 60)), kRed)) << "red point 120 shown at 60";
    // Half its size, the 12-point dot would end 3 points from its centre.
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(176 + 4, 60)), kRed, 60)) << "the dot keeps its size";
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(176, 30)), kGreen)) << "green point 60 shown at 30";
    const int redLeft = int(176 - (redWidth + 20));
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(redLeft, 60)), kRed, 60)) << "block outline";
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(redLeft + 4, int(60 - half + 3))), kBox, 30)) << "block";
    EXPECT_TRUE(near(shot.pixelColor(onCanvas(176, shownBottom + 4)), kBox, 40)) << "time label under the plot area";
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
