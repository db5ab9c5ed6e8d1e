// A real day graph: units of the store, series bound to them and drawn
// through their own layers. The right-hand side of the plot area shows the
// secondary axis and the right-hand axis beyond it, and the sample pictures
// are written when a samples folder is named.

#include "DayGraph.h"

#include "chart/PlotArea.h"
#include "chart/XYChart.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "graphs/GraphingModule.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/cLayerPointData.h"
#include "store/IndexSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace testsupport;

class DayGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useEmptyDatabaseIn(catalogue, dir.path());
        graphModel.state.PrefRoot = std::make_shared<CXML>();
        log.listen();
    }

    // The day graph over units with a record every `step` seconds.
    std::shared_ptr<cGraph> dayGraph(int step, bool pointData)
    {
        std::vector<std::shared_ptr<cDatabase>> units;
        for (int k = 0; k < daygraph::kSeries; ++k) {
            auto unit = catalogue.EnterNewUnit(QString::fromUtf8(daygraph::kSpecs[k].name), 100 + k);
            daygraph::fillUnit(*unit, k, day, step);
            units.push_back(unit);
        }
        auto graph = std::make_shared<cGraph>(graphModel);
        daygraph::bindGraph(*graph, units, day, pointData);
        return graph;
    }

    QTemporaryDir dir;
    LogCapture log;
    IndexSupport catalogue;
    GraphingModule graphModel{{.catalogue = &catalogue}};
    const DateValue day = DateValue(2026, 1, 14, 0, 0, 0);
};

bool dark(const QColor& c)
{
    return c.lightness() < 160;
}

TEST_F(DayGraphTest, RealSeriesDrawTheirLayersAndOnlyTheRightHandAxisStandsBesideTheSecondaryLabels)
{
    auto graph = dayGraph(60, true);
    for (const bool retina : {false, true}) {
        SCOPED_TRACE(retina ? "scale 2" : "scale 1");
        graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), retina);
        const LineGraphRendering::Drawing d = LineGraphRendering::drawLineGraph(*graph, {});
        ASSERT_FALSE(d.picture.isNull()) << log.messages().join('\n').toStdString();
        ASSERT_TRUE(d.chart);
        // Every series loaded its records from the store; the value lines
        // keep their layer (the lanes' layers carry no mouse-over data).
        for (const auto& series : graph->MyQueries) {
            EXPECT_GT(series->DateCache.size(), 10u) << series->getUnitName().toStdString();
            if (series->GetScaleIndex() != 2) {
                EXPECT_NE(series->myLayer, nullptr) << series->getUnitName().toStdString();
            }
        }
        const chart::PlotArea* plot = d.chart->getPlotArea();
        ASSERT_NE(plot, nullptr);
        const double s = d.picture.devicePixelRatio();
        // Right of the plot area the secondary axis' labels stand near its
        // edge; from 40 points out to the chart's edge the only vertical
        // line over the plot area's height is the right-hand axis 50 points
        // out.
        const int axisX = plot->getRightX() + 50;
        for (int x = plot->getRightX() + 40; x < d.picture.width() / s - 2; ++x) {
            int run = 0, longest = 0;
            for (int y = plot->getTopY(); y <= plot->getBottomY(); ++y) {
                run = dark(d.picture.pixelColor(int(x * s), int(y * s))) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (x == axisX) {
                EXPECT_GE(longest, plot->getBottomY() - plot->getTopY()) << "no right-hand axis";
            } else {
                EXPECT_LT(longest, (plot->getBottomY() - plot->getTopY()) / 2) << "a vertical line at x " << x;
            }
        }
        // The point data holds the series with mouse-over data.
        ASSERT_TRUE(graph->layerPointData);
        EXPECT_FALSE(graph->layerPointData->theData.empty());
        EXPECT_EQ(graph->layerPointData->plotAreaRight, plot->getRightX());
    }
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.colour, Globals::kDataLockError) << line.message.toStdString();
}

TEST_F(DayGraphTest, SamplePictures)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES not set";
    auto graph = dayGraph(10, false);
    for (const bool retina : {false, true}) {
        graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), retina);
        const QImage picture = LineGraphRendering::drawLineGraph(*graph, {}).picture;
        ASSERT_FALSE(picture.isNull());
        picture.save(QDir(folder).filePath(retina ? QStringLiteral("linegraph-day-x2.png")
                                                  : QStringLiteral("linegraph-day-x1.png")));
    }
}

}  // namespace
