// The line graph renderer: the chart it lays out, the locks it holds and
// gives back, its failure path and its point data.
#include "LineGraphTestSupport.h"

#include "chart/Axis.h"
#include "chart/LegendBox.h"
#include "chart/Mark.h"
#include "chart/PlotArea.h"
#include "chart/TextBox.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cLayerPointData.h"
#include "graphs/series/cLayerXCoord.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace linegraphtest;
using namespace testsupport;
using LineGraphRendering::Drawing;
using LineGraphRendering::drawLineGraph;
using LineGraphRendering::Options;

namespace {

class LineGraphRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePreferences(graphModel.state, true);
        log.listen();
    }

    Drawing draw(Options options = {}) { return drawLineGraph(*graph, options); }

    LogCapture log;
    GraphingModule graphModel;
    std::shared_ptr<cGraph> graph = makeGraph(graphModel);
};

std::vector<std::pair<double, double>> ramp(double from, double to, int count = 25)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < count; ++i)
        points.push_back({at(24.0 * i / (count - 1)), from + (to - from) * i / (count - 1)});
    return points;
}

TEST_F(LineGraphRendererTest, EveryWidthAndHeightAtBothScaleFactors)
{
    struct Case {
        const char* type;
        const char* width;
        const char* height;
        int chartWidth;
        int chartHeight;
    };
    const Case cases[] = {
        {"historical", "extra", "short", 770, 235},   {"historical", "long", "tall", 674, 310},
        {"historical", "medium", "other", 602, 110},  {"historical", "compressed", "short", 434, 235},
        {"LastHour", "long", "short", 650, 235},      {"LastHour", "medium", "short", 470, 235},
        {"LastHour", "compressed", "tall", 290, 310}, {"24", "long", "short", 674, 235},
        {"24", "unknown", "short", 50, 235},          {"monthly", "long", "short", 50, 235},
    };
    graph->MyXML->SetBooleanValue(QStringLiteral("drawLegend"), false);
    for (const bool retina : {false, true}) {
        usePreferences(graphModel.state, retina);
        for (const Case& c : cases) {
            graph->MyXML->SetStringValue(QStringLiteral("ReportType"), QString::fromLatin1(c.type));
            graph->MyXML->SetStringValue(QStringLiteral("width"), QString::fromLatin1(c.width));
            graph->MyXML->SetStringValue(QStringLiteral("height"), QString::fromLatin1(c.height));
            const Drawing d = draw();
            ASSERT_FALSE(d.picture.isNull()) << c.type << c.width;
            const int s = retina ? 2 : 1;
            EXPECT_EQ(d.picture.width(), c.chartWidth * s) << c.type << " " << c.width;
            EXPECT_EQ(d.picture.height(), c.chartHeight * s) << c.height;
            EXPECT_EQ(d.picture.devicePixelRatio(), s);
            EXPECT_EQ(d.chart->getPlotArea()->getTopY(), 35);
            EXPECT_EQ(d.chart->getPlotArea()->getHeight(), std::max(1, c.chartHeight - 35 - 30));
        }
    }
}

TEST_F(LineGraphRendererTest, GraphWithoutSeriesDrawsAnEmptyFramedChart)
{
    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull());
    const chart::PlotArea* plot = d.chart->getPlotArea();
    // No axis in use: 22 pixels each side.
    EXPECT_EQ(plot->getLeftX(), 22);
    EXPECT_EQ(plot->getWidth(), 674 - 44);
    // The primary axis is hidden and scaled 0..5; the legend adds its height.
    EXPECT_EQ(d.chart->yAxis()->getMinValue(), 0);
    EXPECT_EQ(d.chart->yAxis()->getMaxValue(), 5);
    ASSERT_NE(d.chart->getLegend(), nullptr);
    EXPECT_EQ(d.chart->getHeight(), 235 + d.chart->getLegend()->getHeight());
    // A graph without "title" takes its name as title.
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("title")), QStringLiteral("Climate"));
    EXPECT_EQ(graph->layerPointData, nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.messages().join('\n').toStdString();
}

TEST_F(LineGraphRendererTest, SeriesOnAllThreeScalesSetAxesLanesAndLegend)
{
    auto inside = addSeries(*graph, QStringLiteral("Inside"), 0, ramp(18.2, 23.9));
    auto outside = addSeries(*graph, QStringLiteral("Outside"), 1, ramp(-3.5, 11));
    auto motion = addSeries(*graph, QStringLiteral("Motion"), 2, ramp(0, 1, 5), 3);
    auto lamp = addSeries(*graph, QStringLiteral("Lamp"), 2, ramp(0, 1, 5), 9);
    graph->MyXML->SetStringValue(QStringLiteral("suffix"), QStringLiteral("°C"));

    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
    EXPECT_EQ(d.chart->yAxis()->getMinValue(), 15);
    EXPECT_EQ(d.chart->yAxis()->getMaxValue(), 25);
    EXPECT_EQ(d.chart->yAxis2()->getMinValue(), -5);
    EXPECT_EQ(d.chart->yAxis2()->getMaxValue(), 15);
    // The lane beyond the eight is logged and labels nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("line for unit Lamp is using an out of bounds binary index of 9")));
    // Every series was drawn holding its lock, and every lock is back.
    for (const auto& s : {inside, outside, motion, lamp}) {
        EXPECT_EQ(s->draws, 1);
        EXPECT_TRUE(s->drawnLocked);
        EXPECT_EQ(s->DataAccessSemaphore->Permits(), 1);
    }
    // The lane axis: labels by lane, lane 3 "Motion".
    const chart::Axis* lanes = nullptr;
    for (int i = 0; i < d.chart->getLayerCount(); ++i)
        if (const chart::Axis* a = d.chart->axisOf(*d.chart->getLayer(i)); a && a->hasTextLabels())
            lanes = a;
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(lanes->textLabelCount(), 8);
    EXPECT_EQ(lanes->textLabel(3), QStringLiteral("Motion"));
    EXPECT_EQ(lanes->textLabel(0), QString());
    // Legend keys last series first.
    EXPECT_EQ(d.chart->getLegend()->getKeyCount(), 4);
    // Left margin: primary labels + 22 + title 30, plus the lane labels.
    EXPECT_GT(d.chart->getPlotArea()->getLeftX(), 52 + 30);
    // Right margin: secondary labels + 22.
    EXPECT_LT(d.chart->getPlotArea()->getRightX(), 674 - 22);
}

// The longest run of pixels of `colour` down the plot area's height in the
// device columns of one chart column.
int longestRunOf(const QImage& picture, const chart::PlotArea& plot, int x, QRgb colour)
{
    const double s = picture.devicePixelRatio();
    int longest = 0;
    for (int column = int(x * s) - 1; column <= int(x * s) + 1; ++column) {
        if (column < 0 || column >= picture.width())
            continue;
        int run = 0;
        for (int y = int(plot.getTopY() * s); y <= int(plot.getBottomY() * s); ++y) {
            run = (picture.pixel(column, y) & 0xFFFFFF) == colour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return int(longest / s);
}

TEST_F(LineGraphRendererTest, ASecondaryScaleAddsARightHandAxisInTheHorizontalGridColour)
{
    struct Case {
        const char* what;
        bool secondary;
        bool horizontalLines;
        QRgb colour;
    };
    const Case cases[] = {
        {"grid lines on", true, true, 0x121212},
        {"grid lines off", true, false, 0xEEEEEE},
        {"no secondary series", false, true, 0x121212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph = makeGraph(graphModel);
        addSeries(*graph, QStringLiteral("Inside"), 0, ramp(18, 24));
        addSeries(*graph, QStringLiteral("Outside"), c.secondary ? 1 : 0, ramp(-3, 11));
        graph->MyXML->SetBooleanValue(QStringLiteral("DrawHorizLines"), c.horizontalLines);
        // The secondary title widens the right margin so that the axis,
        // 50 points out, lies inside the picture.
        graph->MyXML->SetStringValue(QStringLiteral("suffix2"), QStringLiteral("km/h"));
        const Drawing d = draw();
        ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
        const chart::PlotArea& plot = *d.chart->getPlotArea();
        const int x = plot.getRightX() + 50;
        ASSERT_LT(x, d.chart->getWidth());
        const int height = plot.getBottomY() - plot.getTopY();
        const int run = longestRunOf(d.picture, plot, x, c.colour);
        if (c.secondary) {
            EXPECT_GE(run, height - 1);
        } else {
            EXPECT_LT(run, height / 2);
        }
    }
}

TEST_F(LineGraphRendererTest, ZonesAndMarksOnThePrimaryAxis)
{
    addSeries(*graph, QStringLiteral("Inside"), 0, ramp(0, 100));
    graph->MyXML->SetBooleanValue(QStringLiteral("Autoscale0"), false);
    graph->MyXML->SetBooleanValue(QStringLiteral("drawLegend"), false);
    addZone(*graph, 20, 40, 0x00C000);
    addZone(*graph, 80, 0, 0xC00000, true, QStringLiteral("Alarm threshold"));
    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull());
    const chart::Axis* y = d.chart->yAxis();
    ASSERT_EQ(y->zones().size(), 1u);
    ASSERT_EQ(y->marks().size(), 1u);
    EXPECT_TRUE(y->marks()[0]->drawOnTop());
    EXPECT_EQ(y->marks()[0]->lineWidth(), 2);
    // The mark label widens the left margin beyond the axis labels alone.
    const int left = d.chart->getPlotArea()->getLeftX();
    EXPECT_GT(left, 22 + 40);
    // The zone band shows green at its middle, left of the series line.
    const int zy = d.chart->getYCoor(30);
    const QColor inZone = probe(d.picture, left + 3, zy);
    EXPECT_GT(inZone.green(), inZone.red() + 60);
    const int my = d.chart->getYCoor(80);
    const QColor onMark = probe(d.picture, left + 200, my);
    EXPECT_GT(onMark.red(), onMark.green() + 60);
}

TEST_F(LineGraphRendererTest, EmptySeriesAndFailedQueryStillDraw)
{
    auto empty = addSeries(*graph, QStringLiteral("Empty"), 0, {});
    auto broken = addSeries(*graph, QStringLiteral("Broken"), 1, ramp(1, 2));
    broken->failQuery = true;
    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull());
    EXPECT_TRUE(log.containsPart(QStringLiteral("from query for unit \"Broken\"")));
    EXPECT_EQ(empty->DataAccessSemaphore->Permits(), 1);
    EXPECT_EQ(broken->DataAccessSemaphore->Permits(), 1);
    // No values: the primary axis is not used and keeps only 22 pixels.
    EXPECT_EQ(d.chart->getPlotArea()->getLeftX(), 22);
}

TEST_F(LineGraphRendererTest, FailingStepReleasesEveryLockAndReturnsNoPicture)
{
    struct Case {
        const char* failing;
        const char* label;
    };
    for (const Case& c :
         {Case{"First", "makeGraph:9.AnalogData.First"}, Case{"Second", "makeGraph:9.AnalogData.Second"}}) {
        graph = makeGraph(graphModel);
        log.clear();
        auto first = addSeries(*graph, QStringLiteral("First"), 0, ramp(1, 5));
        auto second = addSeries(*graph, QStringLiteral("Second"), 0, ramp(1, 5));
        (QLatin1String(c.failing) == QLatin1String("First") ? first : second)->failDraw = true;
        const Drawing d = draw();
        EXPECT_TRUE(d.picture.isNull());
        EXPECT_TRUE(log.containsPart(QString::fromLatin1(c.label))) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("2 locked semaphores released by error handler")));
        EXPECT_EQ(first->DataAccessSemaphore->Permits(), 1);
        EXPECT_EQ(second->DataAccessSemaphore->Permits(), 1);
    }
}

TEST_F(LineGraphRendererTest, LocksComeBackEvenWhenTheFailureReportFails)
{
    auto first = addSeries(*graph, QStringLiteral("First"), 0, ramp(1, 5));
    first->failDraw = true;
    log.onLine = [](const QString& line) {
        if (line.contains(QStringLiteral("makeGraph:")))
            throw std::runtime_error("log sink gone");
    };
    EXPECT_ANY_THROW(draw());
    EXPECT_EQ(first->DataAccessSemaphore->Permits(), 1);
}

TEST_F(LineGraphRendererTest, SeriesLockedElsewhereIsLeftOutNotWaitedForever)
{
    auto busy = addSeries(*graph, QStringLiteral("Busy"), 0, ramp(1, 5));
    auto free = addSeries(*graph, QStringLiteral("Free"), 0, ramp(1, 5));
    busy->DataAccessSemaphore->Signal();
    const Drawing d = draw();
    busy->DataAccessSemaphore->Release();
    ASSERT_FALSE(d.picture.isNull());
    EXPECT_EQ(busy->draws, 0);
    EXPECT_EQ(free->draws, 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("data lock of unit Busy")));
}

TEST_F(LineGraphRendererTest, ASeriesLeftOutGivesNoPointDataFromAnEarlierChart)
{
    // Both series with their mouse-over data on: the first drawing leaves
    // each series' layer pointing into its chart, which goes with it.
    auto busy = addSeries(*graph, QStringLiteral("Busy"), 0, ramp(1, 5));
    auto free = addSeries(*graph, QStringLiteral("Free"), 0, ramp(10, 20));
    free->MyXML->SetStringValue(SavedQueryKeys::kColor, QStringLiteral("0, 0, 255"));
    busy->setMouseData(true);
    free->setMouseData(true);
    ASSERT_FALSE(draw().picture.isNull());
    ASSERT_NE(graph->layerPointData, nullptr);
    ASSERT_EQ(graph->layerPointData->colorIndex.size(), 2u);

    // The next drawing cannot lock Busy and leaves it out of the picture; its
    // layer belongs to the chart of the first drawing, which is gone, and its
    // arrays are not this drawing's to read.
    busy->DataAccessSemaphore->Signal();
    const Drawing d = draw();
    busy->DataAccessSemaphore->Release();
    ASSERT_FALSE(d.picture.isNull());
    EXPECT_EQ(busy->draws, 1);
    EXPECT_EQ(free->draws, 2);
    ASSERT_NE(graph->layerPointData, nullptr);
    const cLayerPointData& pd = *graph->layerPointData;
    ASSERT_EQ(pd.colorIndex.size(), 1u);
    EXPECT_EQ(pd.colorIndex[0], QColor(0, 0, 255));
    ASSERT_EQ(pd.theData.size(), 25u);
    for (const auto& column : pd.theData) {
        ASSERT_EQ(column->pointCount(), 1);
        EXPECT_GE(column->valuePoints[0], 10);
    }
}

TEST_F(LineGraphRendererTest, PointDataColumnsLieOnThePlotAreaPixels)
{
    auto inside = addSeries(*graph, QStringLiteral("Inside"), 0, ramp(10, 20));
    inside->setMouseData(true);
    addSeries(*graph, QStringLiteral("Quiet"), 0, ramp(0, 1));
    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull());
    ASSERT_NE(graph->layerPointData, nullptr);
    const cLayerPointData& pd = *graph->layerPointData;
    const chart::PlotArea* plot = d.chart->getPlotArea();
    EXPECT_EQ(pd.plotAreaLeft, plot->getLeftX());
    EXPECT_EQ(pd.plotAreaRight, plot->getRightX());
    ASSERT_EQ(pd.xCoords.size(), 25u);
    for (size_t i = 0; i < pd.xCoords.size(); ++i)
        EXPECT_EQ(pd.xCoords[i], d.chart->getXCoor(at(i) + chart::kChartTimeOffset1904));
    EXPECT_EQ(pd.xCoords.front(), plot->getLeftX());
    EXPECT_EQ(pd.colorIndex.size(), 1u);
    EXPECT_FALSE(graph->currentHTMLMap.isEmpty());
}

TEST_F(LineGraphRendererTest, AnErrorWhileCollectingPointsLeavesPointDataWithoutColumns)
{
    // The second series' values run short of its dates after its drawing:
    // its points fail part of the way.
    class ShortValues : public FakeSeries {
    public:
        using FakeSeries::FakeSeries;
        chart::Layer* DrawChart(chart::XYChart* chart, std::optional<double> start, std::optional<double> end,
                                chart::Axis* yAxis) override
        {
            chart::Layer* layer = FakeSeries::DrawChart(chart, start, end, yAxis);
            ValueCache.resize(ValueCache.size() / 2);
            return layer;
        }
    };
    auto first = addSeries(*graph, QStringLiteral("Inside"), 0, ramp(10, 20));
    first->setMouseData(true);
    auto broken = std::make_shared<ShortValues>(QStringLiteral("Outside"), ramp(0, 5));
    broken->setMouseData(true);
    broken->MyXML->SetStringValue(SavedQueryKeys::kColor, QStringLiteral("0, 0, 255"));
    graph->MyQueries.push_back(broken);
    const auto previous = std::make_shared<cLayerPointData>();
    graph->layerPointData = previous;

    const Drawing d = draw();
    ASSERT_FALSE(d.picture.isNull());
    ASSERT_NE(graph->layerPointData, nullptr);
    ASSERT_NE(graph->layerPointData, previous);
    const cLayerPointData& pd = *graph->layerPointData;
    // Bounds and both colours, no columns: the readouts show nothing.
    EXPECT_EQ(pd.plotAreaLeft, d.chart->getPlotArea()->getLeftX());
    EXPECT_EQ(pd.plotAreaBottom, d.chart->getPlotArea()->getBottomY());
    EXPECT_EQ(pd.colorIndex.size(), 2u);
    EXPECT_TRUE(pd.xCoords.empty());
    EXPECT_TRUE(pd.theData.empty());
    EXPECT_EQ(pd.getNearestIndexFromMouse(pd.plotAreaLeft + 10), 0);
    EXPECT_EQ(pd.dataAccessSemaphore->Permits(), 1);
    // Nothing reported for it.
    EXPECT_TRUE(log.lines.empty()) << log.messages().join('\n').toStdString();
}

TEST_F(LineGraphRendererTest, AGraphWithoutSettingsIsALoggedFailure)
{
    // The graph renderer reads the font first, with no step label yet, and
    // makes its lock list after it; the fixed-font drawing makes its lock
    // list before anything else and fails at its first settings read.
    struct Case {
        bool fixedFonts;
        const char* failure;
        const char* locks;
    };
    const Case cases[] = {
        {false, "NilObjectException makeGraph:", "Error was prior to creating locked semaphore list"},
        {true, "NilObjectException makeGraph:0", "0 locked semaphores released by error handler"},
    };
    addSeries(*graph, QStringLiteral("Inside"), 0, ramp(10, 20));
    graph->MyXML = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedFonts ? "fixed fonts" : "graph fonts");
        log.clear();
        const Drawing d = draw(Options{c.fixedFonts, false});
        EXPECT_TRUE(d.picture.isNull());
        const QStringList lines = log.messages();
        ASSERT_GE(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.front().toStdString(), c.failure) << lines.join('\n').toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.locks))) << lines.join('\n').toStdString();
    }
}

TEST_F(LineGraphRendererTest, DirectDisplayDrawsWithoutTakingAnyDataLock)
{
    // Three series; the last one (drawn first) fails, so the failure report
    // counts the locks the drawing holds at that moment.
    struct Case {
        bool directDisplay;
        const char* count;
    };
    for (const Case& c : {Case{false, "3 locked semaphores released by error handler"},
                          Case{true, "0 locked semaphores released by error handler"}}) {
        SCOPED_TRACE(c.directDisplay ? "direct display" : "no direct display");
        graph = makeGraph(graphModel);
        log.clear();
        addSeries(*graph, QStringLiteral("First"), 0, ramp(1, 5));
        addSeries(*graph, QStringLiteral("Second"), 0, ramp(1, 5));
        addSeries(*graph, QStringLiteral("Third"), 0, ramp(1, 5))->failDraw = true;
        EXPECT_TRUE(draw(Options{true, c.directDisplay}).picture.isNull());
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.count))) << log.messages().join('\n').toStdString();
    }

    // A series whose lock another thread holds is drawn all the same: the
    // direct drawing neither waits for it nor leaves it out.
    graph = makeGraph(graphModel);
    log.clear();
    auto held = addSeries(*graph, QStringLiteral("Held"), 0, ramp(1, 5));
    auto other = addSeries(*graph, QStringLiteral("Other"), 0, ramp(1, 5));
    held->DataAccessSemaphore->Signal();
    const Drawing d = draw(Options{true, true});
    EXPECT_EQ(held->DataAccessSemaphore->Permits(), 0);
    held->DataAccessSemaphore->Release();
    ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
    for (const auto& s : {held, other}) {
        EXPECT_EQ(s->draws, 1);
        EXPECT_EQ(s->DataAccessSemaphore->Permits(), 1);
    }
    EXPECT_FALSE(other->drawnLocked);
    EXPECT_FALSE(log.containsPart(QStringLiteral("data lock of unit"))) << log.messages().join('\n').toStdString();
}

// The width of `text` in `font` at `size`, as a chart of the renderer's
// scale factor measures it.
int textWidth(const QString& font, double size, const QString& text)
{
    chart::XYChart chart(100, 100, chart::Color::Background, chart::Color::Transparent, 0, 2);
    chart::TextBox* box = chart.addText(0, 0, text, font, size);
    return box->getWidth();
}

TEST_F(LineGraphRendererTest, AxisLabelsAreMeasuredInTheDrawingsFontAtNinePoints)
{
    // The plot area's left edge is 22 pixels plus the wider of the primary
    // axis' two range-end texts, measured in the graph's font at 9 points
    // (the fixed-font drawing: "Helvetica" at 9).
    struct Case {
        const char* what;
        bool fixedFonts;
        bool autoscale;
        const char* measureFont;
        const char* widest;
    };
    const Case cases[] = {
        {"automatic axis 15..25", false, true, "DejaVu Serif|0", "25"},
        {"fixed axis without YAxisEnd", false, false, "DejaVu Serif|0", "10"},
        {"fixed fonts, automatic axis", true, true, "Helvetica", "25"},
        {"fixed fonts, fixed axis without YAxisEnd", true, false, "Helvetica", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph = makeGraph(graphModel);
        addSeries(*graph, QStringLiteral("Inside"), 0, ramp(18.2, 23.9));
        graph->MyXML->SetStringValue(QStringLiteral("font"), QStringLiteral("DejaVu Serif"));
        graph->MyXML->SetBooleanValue(QStringLiteral("Autoscale0"), c.autoscale);
        const Drawing d = draw(Options{c.fixedFonts, false});
        ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
        const QString font = QString::fromLatin1(c.measureFont);
        const int widest = std::max(textWidth(font, 9, QString::fromLatin1(c.widest)),
                                    textWidth(font, 9, c.autoscale ? QStringLiteral("15") : QStringLiteral("0")));
        EXPECT_EQ(d.chart->getPlotArea()->getLeftX(), 22 + widest);
    }
}

TEST_F(LineGraphRendererTest, FixedFontVariantIsTheSameDrawingWithOptions)
{
    addSeries(*graph, QStringLiteral("Inside"), 0, ramp(10, 20));
    addSeries(*graph, QStringLiteral("Door"), 2, ramp(0, 1, 3), 1);
    graph->MyXML->SetStringValue(QStringLiteral("font"), QStringLiteral("DejaVu Serif"));
    const Drawing plain = draw();
    const Drawing fixed = draw(Options{true, false});
    ASSERT_FALSE(plain.picture.isNull());
    ASSERT_FALSE(fixed.picture.isNull());
    EXPECT_EQ(plain.chart->getLegend()->style().font, QStringLiteral("DejaVu Serif|0"));
    EXPECT_EQ(fixed.chart->getLegend()->style().font, LineGraphRendering::kFixedLegendFont);
    EXPECT_TRUE(graph->LastImage.isNull());

    const Drawing shown = draw(Options{true, true});
    ASSERT_FALSE(shown.picture.isNull());
    EXPECT_EQ(graph->LastImage.size(), shown.picture.size());
}

}  // namespace
