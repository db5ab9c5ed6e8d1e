// Values far off a fixed axis: what each layer and each meter pointer hands
// the painter stays within what the picture shows (plus the pen's reach),
// every coordinate a number; and what shows is drawn as the line, the fill
// or the symbol runs.

#include "ChartTestSupport.h"

#include "chart/AngularMeter.h"
#include "chart/Clip.h"
#include "chart/LinearMeter.h"
#include "tests/support/RecordingPaintDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <functional>
#include <limits>
#include <string>

using namespace chart;
using namespace charttest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kScale = 2;
constexpr int kLineWidth = 2;

// Every point of 12 hours a minute apart, 0 and `far` in turn.
struct Alternating {
    std::vector<double> x, y;
    Alternating(double far, int points = 720)
    {
        for (int i = 0; i < points; ++i) {
            x.push_back(dayStart() + 43200.0 * i / points);
            y.push_back(i % 2 ? far : 0);
        }
    }
};

// The plot area in device pixels.
QRectF devicePlot(XYChart& c)
{
    const double s = c.scaleFactorOfChart();
    const QRectF plot = c.plotRect();
    return QRectF(plot.left() * s, plot.top() * s, plot.width() * s, plot.height() * s);
}

// The chart's layers painted onto a recording device as a picture paints
// them (device pixels, clipped to the plot area): the first point handed
// to the painter outside the plot area grown by `reach` device pixels, or
// that is not a number; empty when there is none.
std::string strayPoint(XYChart& c, double reach)
{
    c.layout();
    const QRectF plot = devicePlot(c);
    const double s = c.scaleFactorOfChart();
    testsupport::RecordingPaintDevice device(int(c.getWidth() * s), int(c.getHeight() * s));
    {
        QPainter p(&device);
        p.setClipRect(plot);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 0; i < c.getLayerCount(); ++i)
            c.getLayer(i)->paint(p, c);
    }
    return device.firstStray(plot.adjusted(-reach, -reach, reach, reach));
}

struct LayerKind {
    const char* name;
    // How far past the plot area its shapes may reach, in device pixels.
    double reach;
    std::function<void(XYChart&, const Alternating&)> add;
};

const std::vector<LayerKind>& layerKinds()
{
    // Lines: the pen's width and two pixels (half the pen, the
    // antialiasing ramp and a pixel to spare are less).
    const double lineReach = kLineWidth * kScale + 2;
    static const std::vector<LayerKind> kinds = {
        {"line", lineReach,
         [](XYChart& c, const Alternating& d) {
             LineLayer* l = c.addLineLayer(d.y, 0xCC0000);
             l->setXData(d.x);
             l->setLineWidth(kLineWidth);
         }},
        {"translucent line", lineReach,
         [](XYChart& c, const Alternating& d) {
             LineLayer* l = c.addLineLayer(d.y, 0x80CC0000);
             l->setXData(d.x);
             l->setLineWidth(kLineWidth);
         }},
        {"fast line of 4 points a column", lineReach,
         [](XYChart& c, const Alternating& d) {
             // Four times the points: past the fast line threshold.
             const Alternating dense(d.y[1], 4 * int(d.y.size()));
             LineLayer* l = c.addLineLayer(dense.y, 0xCC0000);
             l->setXData(dense.x);
             l->setLineWidth(kLineWidth);
             l->setFastLineMode(true);
         }},
        {"step line", lineReach,
         [](XYChart& c, const Alternating& d) {
             StepLineLayer* l = c.addStepLineLayer(d.y, 0xCC0000);
             l->setXData(d.x);
             l->setLineWidth(kLineWidth);
         }},
        {"area", lineReach,
         [](XYChart& c, const Alternating& d) {
             AreaLayer* l = c.addAreaLayer(d.y, 0xCC0000);
             l->setXData(d.x);
             l->setLineWidth(kLineWidth);
             l->setBorderColor(0x000080);
         }},
        {"symbols", 18 + kScale + 2,
         [](XYChart& c, const Alternating& d) {
             c.addScatterLayer(d.x, d.y, "", Symbol::Square, 18, 0xCC0000, 0x000000);
         }},
        {"bars", kScale + 2,
         [](XYChart& c, const Alternating& d) {
             const std::vector<double> values(d.y.begin(), d.y.begin() + 12);
             BarLayer* b = c.addBarLayer(values, {0xCC0000});
             b->setBorderColor(0x000000, BaseChart::glassEffect());
             b->setAggregateLabelFormat("{value}");
         }},
        {"filled steps (inter-line to a mark)", 0,
         [](XYChart& c, const Alternating& d) {
             StepLineLayer* l = c.addStepLineLayer(d.y, Color::Transparent);
             l->setXData(d.x);
             c.addInterLineLayer(l->getLine(0), c.yAxis()->addMark(-9999, Color::Transparent)->getLine(), 0xCC0000);
         }},
        {"inter-line between two lines", 0,
         [](XYChart& c, const Alternating& d) {
             LineLayer* a = c.addLineLayer(d.y, Color::Transparent);
             a->setXData(d.x);
             LineLayer* b = c.addLineLayer(std::vector<double>(d.y.size(), 50), Color::Transparent);
             b->setXData(d.x);
             c.addInterLineLayer(a->getLine(0), b->getLine(0), 0xCC0000, 0x0000CC);
         }},
    };
    return kinds;
}

struct Far {
    const char* name;
    double value;
};
const Far kFarValues[] = {
    {"1e3", 1e3},     {"1e9", 1e9},  {"-1e9", -1e9},  {"1e299", 1e299},      {"-1e299", -1e299},
    {"1e308", 1e308}, {"inf", kInf}, {"-inf", -kInf}, {"NaN", std::nan("")},
};

}  // namespace

TEST(ChartClipping, EveryLayerHandsThePainterOnlyWhatThePlotCanShow)
{
    for (const LayerKind& kind : layerKinds()) {
        for (const Far& far : kFarValues) {
            SCOPED_TRACE(std::string(kind.name) + ", values 0 and " + far.name);
            auto c = makeFramedChart(kScale);
            kind.add(*c, Alternating(far.value));
            EXPECT_EQ(strayPoint(*c, kind.reach), "");
        }
    }
}

TEST(ChartClipping, ALayerWithoutClippingStaysWithinThePicture)
{
    // Without setClipping the layers show in the whole picture: that is
    // what they are cut to.
    auto c = std::make_unique<XYChart>(674, 235, Color::Background, Color::Transparent, 0, kScale);
    c->setPlotArea(50, 35, 575, 170);
    c->yAxis()->setLinearScale(0, 100);
    const Alternating d(1e9);
    c->addLineLayer(d.y, 0xCC0000)->setXData(d.x);
    c->layout();
    testsupport::RecordingPaintDevice device(int(674 * kScale), int(235 * kScale));
    {
        QPainter p(&device);
        c->getLayer(0)->paint(p, *c);
    }
    const double reach = 1 * kScale + 2;  // the layer's 1-pixel pen, and the antialiasing
    EXPECT_EQ(device.firstStray(QRectF(0, 0, 674 * kScale, 235 * kScale).adjusted(-reach, -reach, reach, reach)), "");
    bool reachesTop = false;
    for (const auto& shape : device.shapes())
        for (const QPointF& p : shape.points)
            reachesTop = reachesTop || p.y() < 35 * kScale - 10;
    EXPECT_TRUE(reachesTop) << "the line runs on above the plot, into the picture";
}

namespace {

bool isWhite(const QColor& c)
{
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
}
bool isRed(const QColor& c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

// A chart of 12 points over the day, 0 and `far` in turn (a point every
// 2.2 hours, about 52 pixels apart), one layer of `kind` on it.
std::unique_ptr<XYChart> sparseChart(const char* kind, double far, int colour = 0xCC0000)
{
    auto c = makeFramedChart(kScale);
    c->xAxis()->setLinearScale(dayStart(), dayStart() + 86400);
    std::vector<double> y;
    for (int i = 0; i < 12; ++i)
        y.push_back(i % 2 ? far : 0);
    const std::vector<double> x = dayDates(12);
    Layer* layer = nullptr;
    if (std::string(kind) == "line")
        layer = c->addLineLayer(y, colour);
    else if (std::string(kind) == "step line")
        layer = c->addStepLineLayer(y, colour);
    else
        layer = c->addAreaLayer(y, colour);
    layer->setXData(x);
    layer->setLineWidth(kLineWidth);
    return c;
}

}  // namespace

TEST(ChartClipping, WhatShowsOfALineToFarValuesIsDrawnAsTheLineRuns)
{
    // Mid-height of the plot, and its top row.
    const double mid = 120, top = 36;
    const std::vector<double> x = dayDates(12);
    for (double far : {1e3, 1e9, 1e299}) {
        SCOPED_TRACE(far);
        auto c = sparseChart("line", far);
        const QImage img = c->makeChartPicture();
        // Where the line from point 2 (at 0) to point 3 (at far) crosses
        // mid-height: 85 of its (far / 100 x 170) pixels of rise.
        const double x2 = c->getXCoor(x[2]), x3 = c->getXCoor(x[3]);
        const double rise = far / 100 * 170;
        const double crossing = x2 + (x3 - x2) * 85 / rise;
        EXPECT_TRUE(isRed(probe(img, crossing, mid))) << "on the rising line at " << crossing;
        EXPECT_TRUE(isWhite(probe(img, crossing + 6, mid))) << "beside it";
        EXPECT_TRUE(isWhite(probe(img, (x2 + x3) / 2, top))) << "nothing runs along the top of the plot";
        EXPECT_TRUE(isWhite(probe(img, (x2 + x3) / 2, mid))) << "between the rising and the falling line";
    }

    // A translucent line is one union where it leaves the plot and comes
    // back: its rising and falling strokes are not inked twice near the top.
    auto c = sparseChart("line", 1e9, 0x80CC0000);
    const QImage img = c->makeChartPicture();
    const double x2 = c->getXCoor(x[2]);
    const QColor once = probe(img, x2, mid), nearTop = probe(img, x2, top + 1);
    EXPECT_LT(once.green(), 200) << "the line shows";
    EXPECT_TRUE(near(once, nearTop, 8)) << once.name().toStdString() << " " << nearTop.name().toStdString();
}

TEST(ChartClipping, StepsAndAreasToFarValuesFillWhatShows)
{
    const std::vector<double> x = dayDates(12);
    const double mid = 120;
    {
        // Steps: the risers stand at the points, the held far value is
        // above the plot.
        auto c = sparseChart("step line", 1e9);
        const QImage img = c->makeChartPicture();
        const double x3 = c->getXCoor(x[3]), x4 = c->getXCoor(x[4]);
        EXPECT_TRUE(isRed(probe(img, x3, mid))) << "riser up";
        EXPECT_TRUE(isRed(probe(img, x4, mid))) << "riser down";
        EXPECT_TRUE(isWhite(probe(img, (x3 + x4) / 2, mid))) << "held above the plot";
        EXPECT_TRUE(isWhite(probe(img, (x3 + x4) / 2, 36))) << "nothing along the plot's top";
    }
    {
        // An area under values far above fills the plot from top to bottom
        // between the points at 0.
        auto c = sparseChart("area", 1e9);
        const QImage img = c->makeChartPicture();
        const double x2 = c->getXCoor(x[2]), x3 = c->getXCoor(x[3]), x4 = c->getXCoor(x[4]);
        EXPECT_TRUE(isRed(probe(img, x3, 37)));
        EXPECT_TRUE(isRed(probe(img, x3, mid)));
        EXPECT_TRUE(isRed(probe(img, (x2 + x3) / 2, mid)));
        EXPECT_TRUE(isRed(probe(img, (x3 + x4) / 2, 203)));
    }
    {
        // ... and under values far below leaves it empty.
        auto c = sparseChart("area", -1e9);
        const QImage img = c->makeChartPicture();
        const double x3 = c->getXCoor(x[3]);
        EXPECT_TRUE(isWhite(probe(img, x3, mid)));
        EXPECT_TRUE(isWhite(probe(img, x3, 200)));
    }
}

TEST(ChartClipping, ALineFromAPointFarOffInTimeAndValueKeepsItsSlope)
{
    // A point ten years before the day at 1e9, then the day's points at 0:
    // the line between them is all but vertical where it crosses the plot
    // (1.7 billion pixels up over 2 million to the left), so the plot shows
    // only a riser at the first of the day's points.
    auto c = makeFramedChart(kScale);
    c->xAxis()->setLinearScale(dayStart(), dayStart() + 86400);
    const std::vector<double> x = {chartTime(2014, 3, 1), dayStart() + 43200, dayStart() + 64800};
    LineLayer* l = c->addLineLayer(std::vector<double>{1e9, 0, 0}, 0xCC0000);
    l->setXData(x);
    l->setLineWidth(kLineWidth);
    const QImage img = c->makeChartPicture();
    const double noon = c->xAxis()->toPixel(x[1]);
    for (int y : {40, 80, 120, 160}) {
        EXPECT_TRUE(isRed(probe(img, noon, y))) << "the riser at noon, y " << y;
        for (int px = 52; px < noon - 3; ++px)
            ASSERT_TRUE(isWhite(probe(img, px, y))) << "left of noon at " << px << "," << y;
    }
    const QString folder = testsupport::samplesFolder();
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(folder));
        img.save(folder + QStringLiteral("/chart_far_in_time_and_value.png"));
        sparseChart("line", 1e9)->makeChartPicture().save(folder + QStringLiteral("/chart_line_to_1e9.png"));
        sparseChart("area", 1e9)->makeChartPicture().save(folder + QStringLiteral("/chart_area_to_1e9.png"));
    }
}

namespace {

// Meters whose pointers can be painted alone, as the picture paints them.
class PaintedAngularMeter : public AngularMeter {
public:
    using AngularMeter::AngularMeter;
    void paintPointers(QPainter& p) { paintTopContent(p); }
};
class PaintedLinearMeter : public LinearMeter {
public:
    using LinearMeter::LinearMeter;
    void paintPointers(QPainter& p) { paintTopContent(p); }
};

struct PointerCase {
    const char* name;
    double start, end, widthRatio;
};

}  // namespace

TEST(ChartClipping, MeterPointersStayWithinTheChart)
{
    // The gauges' usual pointer, and the longest and widest one the
    // settings allow (ten radii, twenty times as wide).
    const PointerCase pointers[] = {{"usual", -0.15, 0.95, 1}, {"longest", -10, 10, 20}};
    const double values[] = {1e3, 1e9, -1e9, 1e299, 1e308, kInf, -kInf, std::nan("")};
    for (const PointerCase& shape : pointers) {
        for (double v : values) {
            SCOPED_TRACE(std::string(shape.name) + " pointer at " + QString::number(v).toStdString());
            // A quarter-circle meter in a corner, as the square gauges draw.
            PaintedAngularMeter angular(200, 200, Color::Background, Color::Transparent, 0, kScale);
            angular.setMeter(190, 190, 180, -90, 0);
            angular.setScale(0, 100, 10);
            angular.addPointer(v, 0xCC0000, 0x000000)
                ->setShapeAndOffset(PointerShape::Arrow, shape.start, shape.end, shape.widthRatio);
            PaintedLinearMeter linear(300, 80, Color::Background, Color::Transparent, 0, kScale);
            linear.setMeter(15, 20, 270, 30, Align::Top);
            linear.setScale(0, 100, 10);
            linear.addPointer(v, 0xCC0000, 0x000000)
                ->setShapeAndOffset(PointerShape::Pencil, shape.start, shape.end, shape.widthRatio);
            auto strayOf = [&](auto& meter) {
                testsupport::RecordingPaintDevice device(int(meter.getWidth() * kScale),
                                                         int(meter.getHeight() * kScale));
                {
                    QPainter p(&device);
                    p.scale(kScale, kScale);
                    meter.paintPointers(p);
                }
                // The 1-pixel edge pen and the antialiasing, in device pixels.
                const double reach = 2 * kScale;
                return device.firstStray(QRectF(0, 0, meter.getWidth() * kScale, meter.getHeight() * kScale)
                                             .adjusted(-reach, -reach, reach, reach));
            };
            EXPECT_EQ(strayOf(angular), "") << "angular";
            EXPECT_EQ(strayOf(linear), "") << "linear";
        }
    }
}

namespace {

double shoelaceArea(const QPolygonF& poly)
{
    double twice = 0;
    for (qsizetype i = 0; i < poly.size(); ++i) {
        const QPointF& a = poly[i];
        const QPointF& b = poly[(i + 1) % poly.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::fabs(twice) / 2;
}

}  // namespace

TEST(ChartClipping, TheCutKeepsWhatIsInsideAndLeadsTheRestAlongTheEdge)
{
    const Clip clip(QRectF(0, 0, 100, 100), 0);
    const double nan = std::nan("");
    {
        // Up through the top to a far point and back: the points inside
        // stay, the far one becomes the stretch of the top edge between
        // where the line leaves and where it comes back, all one run.
        std::vector<std::vector<QPointF>> out;
        clip.polyline({{10, 50}, {10, -1e12}, {30, 50}}, out);
        ASSERT_EQ(out.size(), 1u);
        const std::vector<QPointF>& run = out[0];
        ASSERT_EQ(run.size(), 4u);
        EXPECT_EQ(run.front(), QPointF(10, 50));
        EXPECT_EQ(run[1], QPointF(10, 0));
        EXPECT_EQ(run[2].y(), 0);
        EXPECT_NEAR(run[2].x(), 30, 1e-6);
        EXPECT_EQ(run.back(), QPointF(30, 50));
    }
    {
        // Around a corner, far out on both axes: the corner is where the
        // line turns; a long stretch along one edge is one segment.
        std::vector<std::vector<QPointF>> out;
        clip.polyline({{50, 50}, {50, -1e9}, {1e9, -1e9}, {1e9, 20}, {1e9, 30}, {1e9, 40}, {60, 40}}, out);
        ASSERT_EQ(out.size(), 1u);
        const std::vector<QPointF> want = {{50, 50}, {50, 0}, {100, 0}, {100, 40}, {60, 40}};
        ASSERT_EQ(out[0].size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(out[0][i].x(), want[i].x(), 1e-6) << i;
            EXPECT_NEAR(out[0][i].y(), want[i].y(), 1e-6) << i;
        }
    }
    {
        // A point that is not a number breaks the line; a stretch that
        // never comes inside, and a dot outside, draw nothing; a dot inside
        // stays.
        std::vector<std::vector<QPointF>> out;
        clip.polyline(
            {{10, 10}, {20, 20}, {nan, 5}, {-50, -50}, {-1e300, 1e300}, {qInf(), 0}, {200, 50}, {nan, nan}, {70, 70}},
            out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], (std::vector<QPointF>{{10, 10}, {20, 20}}));
        EXPECT_EQ(out[1], (std::vector<QPointF>{{70, 70}}));
    }
    {
        // A filled triangle far larger than the window covers the window
        // exactly; one of a vertex that is not a number is left out.
        const QPolygonF shown = clip.polygon(QPolygonF({{-1e12, -1e12}, {1e13, -1e12}, {-1e12, 1e13}}));
        EXPECT_NEAR(shoelaceArea(shown), 100 * 100, 1e-6);
        for (const QPointF& p : shown)
            EXPECT_TRUE(clip.window().adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p));
        EXPECT_TRUE(clip.polygon(QPolygonF({{10, 10}, {nan, 20}, {30, 10}})).isEmpty());
        // Half of a square across the right edge.
        EXPECT_NEAR(shoelaceArea(clip.polygon(QPolygonF({{80, 0}, {120, 0}, {120, 40}, {80, 40}}))), 20 * 40, 1e-9);
    }
}
