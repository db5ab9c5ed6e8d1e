// The graph window's mouse-over readout against the window's own picture:
// a window showing a 1248 x 400 picture of a line graph with 8 series, the
// mouse over a column where all 8 have a point. The readout's own cost (a
// paint with the readout less a paint of the picture alone) must stay at or
// below half the cost of drawing the picture alone. Then 100 mouse moves
// sent between two paints must cost one paint: they only ask for a repaint.

#include "graphs/cGraph.h"
#include "graphs/series/cLayerPointData.h"
#include "tests/support/MouseMoves.h"
#include "tests/support/TestSupport.h"
#include "ui/graphwindow/GraphWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 1248;
constexpr int kHeight = 400;
constexpr int kSeries = 8;
constexpr int kRounds = 15;
constexpr int kPaintsPerRound = 40;

double bestSeconds(const std::function<void()>& work)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPaintsPerRound; ++i)
            work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / kPaintsPerRound);
    }
    return best;
}

LayerPointDataRef pointData()
{
    auto data = std::make_shared<cLayerPointData>();
    data->plotAreaLeft = 60;
    data->plotAreaRight = 1200;
    data->plotAreaTop = 20;
    data->plotAreaBottom = 360;
    for (int s = 0; s < kSeries; ++s)
        data->colorIndex.push_back(QColor::fromHsv(s * 45, 200, 200));
    // One column per x pixel, every series with a point in each; the points
    // of a column lie close together so that separation and fitting work.
    for (qint64 x = data->plotAreaLeft; x <= data->plotAreaRight; ++x) {
        auto column = std::make_unique<cLayerXCoord>();
        column->xCoord = x;
        column->myDate = 3'900'000'000.0 + double(x) * 60;
        for (int s = 0; s < kSeries; ++s) {
            column->yCoords.push_back(100 + s * 9 + (x % 7));
            column->valuePoints.push_back(20.0 + s * 0.37 + double(x % 11) * 0.01);
            column->colorIndexes.push_back(s);
        }
        data->xCoords.push_back(x);
        data->theData.push_back(std::move(column));
    }
    return data;
}


}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::resetProgramState();

    auto graph = std::make_shared<cGraph>();
    graph->MyXML = std::make_shared<CXML>();
    graph->Name = QStringLiteral("Bench");
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        for (int s = 0; s < kSeries; ++s) {
            p.setPen(QPen(QColor::fromHsv(s * 45, 200, 200), 2));
            for (int x = 60; x < 1200; x += 4)
                p.drawLine(x, 100 + s * 9 + (x % 7), x + 4, 100 + s * 9 + ((x + 4) % 7));
        }
    }
    graph->LastImage = picture;
    graph->layerPointData = pointData();

    auto* window = new GraphWindow;
    window->Setup(*graph);
    window->SetImage(picture);
    GraphCanvas* canvas = window->graphCanvas();
    QCoreApplication::processEvents();

    // Painting as the window does, onto a backing store of the window's size.
    QImage store(window->contentSize(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&store);
        window->graphCanvas_Paint(painter);
    };

    testsupport::moveMouse(canvas, QPoint(20, 380));  // outside the plot area
    const double pictureOnly = bestSeconds(paint);
    testsupport::moveMouse(canvas, QPoint(640, 150));
    const double withReadout = bestSeconds(paint);
    const double readout = std::max(0.0, withReadout - pictureOnly);
    const double ratio = readout / pictureOnly;
    std::printf("picture alone:      %8.3f ms\n", pictureOnly * 1e3);
    std::printf("picture + readout:  %8.3f ms (%d series)\n", withReadout * 1e3, kSeries);
    std::printf("readout / picture:  %.2f (limit 0.50): %s\n", ratio, ratio <= 0.5 ? "PASS" : "FAIL");

    // 100 moves between two paints: one paint.
    int paints = 0;
    auto original = canvas->onPaint;
    canvas->onPaint = [&](QPainter& painter) {
        ++paints;
        original(painter);
    };
    window->show();
    QCoreApplication::processEvents();
    paints = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        testsupport::moveMouse(canvas, QPoint(300 + i, 150));
    QCoreApplication::processEvents();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double movesRatio = took.count() / withReadout;
    std::printf("100 moves then events: %d paint(s), %.3f ms = %.2f paints: %s\n", paints, took.count() * 1e3,
                movesRatio, paints == 1 ? "PASS" : "FAIL");

    delete window;
    return (ratio <= 0.5 && paints == 1) ? 0 : 1;
}
