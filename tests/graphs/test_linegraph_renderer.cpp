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

#include <QDir>
#include <cmath>
#include <limits>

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

// A unit's series as the program draws it (its own layers for its plot
// type), loaded with fixed points.
class LoadedSeries : public cSavedQuery {
public:
    LoadedSeries(const QString& plotType, std::vector<std::pair<double, double>> points) : points(std::move(points))
    {
        MyXML = std::make_shared<CXML>();
        MyXML->Name = SavedQueryKeys::kElementName;
        MyXML->SetStringValue(SavedQueryKeys::kColor, QStringLiteral("255, 0, 0"));
        SetPlotType(plotType);
        SetPointType(QStringLiteral("none"));
    }
    std::vector<std::pair<double, double>> points;

    QString getUnitName() override { return QStringLiteral("Boiler"); }
    void RunQuery(const QString&, std::optional<double>, std::optional<double>) override
    {
        DateCache.clear();
        ValueCache.clear();
        for (const auto& [date, value] : points) {
            DateCache.push_back(date);
            ValueCache.push_back(value);
        }
    }
};

// A point every two hours of the day, 0 at even hours and `far` at odd ones.
std::vector<std::pair<double, double>> alternating(double far)
{
    std::vector<std::pair<double, double>> points;
    for (int h = 0; h <= 24; h += 2)
        points.push_back({at(h), h % 4 ? far : 0});
    return points;
}

bool isRedInk(const QColor& c)
{
    return c.red() > 180 && c.green() < 120 && c.blue() < 120;
}

// Whether a red pixel lies within two logical pixels left or right of (x, y).
bool redAround(const QImage& img, double x, double y)
{
    const double s = img.devicePixelRatio();
    for (int dx = -int(2 * s); dx <= int(2 * s); ++dx)
        if (isRedInk(img.pixelColor(int(x * s) + dx, int(y * s))))
            return true;
    return false;
}

TEST_F(LineGraphRendererTest, ValuesBeyondAFixedAxisAreCutAtItsEdgeLikeAnyFarValue)
{
    // The axis fixed at -50 .. 50, so that 0 stands mid-height and both
    // edges show what runs past them. 1e9 and -1e9 are cut at the top and
    // the bottom edge; every larger magnitude and the infinities must draw
    // the same, and NaN, no value, nothing off 0.
    const double inf = std::numeric_limits<double>::infinity();
    struct Value {
        const char* name;
        double far;
        int side;  // 1 above the axis, -1 below, 0 no value
    };
    const Value values[] = {{"1e9", 1e9, 1},          {"1e308", 1e308, 1},
                            {"inf", inf, 1},          {"-1e9", -1e9, -1},
                            {"-1e308", -1e308, -1},   {"-inf", -inf, -1},
                            {"NaN", std::nan(""), 0}, {"largest", std::numeric_limits<double>::max(), 1}};
    // Where to look, by plot type: hour 4 holds 0, hour 6 `far`, hour 8 0
    // again; a riser is the stroke up or down to the far value.
    struct Look {
        double hour;
        double level;  // on the axis: 25 above 0, -25 below; 0 itself
        int when;      // red for values on this side (2: either side; never for NaN)
    };
    struct Type {
        const char* plotType;
        std::vector<Look> looks;
    };
    const Type types[] = {
        // The line leaves 0 at hour 4 and comes back at hour 8, all but
        // upright: nothing of it between.
        {"smooth", {{4, 25, 1}, {4, -25, -1}, {8, 25, 1}, {8, -25, -1}, {5, 0, 3}, {6, 25, 3}, {6, -25, 3}}},
        // Steps hold 0 from hour 4 to 6, rise or fall at 6, come back at 8.
        {"discreet", {{5, 0, 2}, {6, 25, 1}, {6, -25, -1}, {7, 0, 3}, {7, 25, 3}, {7, -25, 3}, {8, 25, 1}}},
        // ... filled down to the bottom: above 0 from hour 6 to 8 up to the
        // top, below nothing there.
        {"filled", {{5, -25, 2}, {5, 25, 3}, {7, 25, 1}, {7, -25, 1}}},
    };
    graph->MyXML->SetBooleanValue(QStringLiteral("Autoscale0"), false);
    graph->MyXML->SetDoubleValue(QStringLiteral("YAxisStart0"), -50);
    graph->MyXML->SetDoubleValue(QStringLiteral("YAxisEnd0"), 50);
    graph->MyXML->SetBooleanValue(QStringLiteral("drawLegend"), false);
    const QString folder = samplesFolder();
    for (const Type& type : types) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(type.plotType) + ", values 0 and " + v.name);
            graph->MyQueries.clear();
            graph->MyQueries.push_back(
                std::make_shared<LoadedSeries>(QString::fromLatin1(type.plotType), alternating(v.far)));
            const Drawing d = draw();
            ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
            EXPECT_EQ(d.chart->yAxis()->getMinValue(), -50);
            EXPECT_EQ(d.chart->yAxis()->getMaxValue(), 50);
            for (const Look& look : type.looks) {
                const double x = d.chart->getXCoor(at(look.hour) + chart::kChartTimeOffset1904);
                const double y = d.chart->getYCoor(look.level);
                const bool want = v.side != 0 && (look.when == 2 || look.when == v.side);
                EXPECT_EQ(redAround(d.picture, x, y), want) << "hour " << look.hour << " at " << look.level;
            }
            if (!folder.isEmpty() && (v.far == 1e9 || v.far == 1e308 || v.far == -inf)) {
                ASSERT_TRUE(QDir().mkpath(folder));
                d.picture.save(
                    folder +
                    QStringLiteral("/linegraph_%1_to_%2.png").arg(QLatin1String(type.plotType), QLatin1String(v.name)));
            }
        }
    }
}

TEST_F(LineGraphRendererTest, AnAutomaticAxisOverHugeValuesKeepsAScaleToDrawOn)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double low, high;          // the unit alternates between them
        double axisLow, axisHigh;  // the least the axis must span
        double midValue;           // drawn at mid-height of the line between them
    };
    const Case cases[] = {
        {"0 and 1e308", 0, 1e308, 0, 1e308, 0.5e308},
        {"-1e308 and 1e308", -1e308, 1e308, -1e308, 1e308, 0},
        {"both largest", -largest, largest, -largest, largest, 0},
        // An infinity has no place to widen the axis to: the axis is the
        // finite values', and the infinity drawn cut at its top.
        {"0 and inf", 0, inf, 0, 0, std::nan("")},
        {"-inf and inf", -inf, inf, 0, 0, std::nan("")},
    };
    graph->MyXML->SetBooleanValue(QStringLiteral("drawLegend"), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph->MyQueries.clear();
        std::vector<std::pair<double, double>> points;
        for (int h = 0; h <= 24; h += 2)
            points.push_back({at(h), h % 4 ? c.high : c.low});
        graph->MyQueries.push_back(std::make_shared<LoadedSeries>(QStringLiteral("smooth"), points));
        const Drawing d = draw();
        ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
        if (const QString folder = samplesFolder(); !folder.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(folder));
            d.picture.save(
                folder +
                QStringLiteral("/linegraph_auto_axis_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        }
        const chart::Axis* y = d.chart->yAxis();
        const double lo = y->getMinValue(), hi = y->getMaxValue();
        ASSERT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " .. " << hi;
        EXPECT_LE(lo, c.axisLow);
        EXPECT_GE(hi, c.axisHigh);
        EXPECT_LT(lo, hi);
        ASSERT_FALSE(y->tickValues().empty());
        // Ticks along the whole axis, not stopping where a multiple of the
        // step would overflow.
        EXPECT_GE(y->tickValues().back() / 2 - y->tickValues().front() / 2, (hi / 2 - lo / 2) / 2);
        for (size_t i = 0; i < y->tickValues().size(); ++i) {
            EXPECT_TRUE(std::isfinite(y->tickValues()[i]));
            EXPECT_FALSE(y->labelAt(int(i)).isEmpty());
        }
        const chart::PlotArea& plot = *d.chart->getPlotArea();
        const double x4 = d.chart->getXCoor(at(4) + chart::kChartTimeOffset1904);
        const double x6 = d.chart->getXCoor(at(6) + chart::kChartTimeOffset1904);
        if (std::isnan(c.midValue) && std::isfinite(c.low)) {
            // The stroke up from the finite value at hour 4 to the top.
            EXPECT_TRUE(redAround(d.picture, x4, (plot.getTopY() + plot.getBottomY()) / 2.0));
            EXPECT_TRUE(redAround(d.picture, x4, plot.getTopY() + 3));
        } else if (!std::isnan(c.midValue)) {
            EXPECT_TRUE(redAround(d.picture, (x4 + x6) / 2, d.chart->getYCoor(c.midValue)))
                << "the line between the values crosses the middle";
        }
    }
}

}  // namespace
