#include "graphs/linegraph/LineGraphPointData.h"

#include "chart/PlotArea.h"
#include "chart/XYChart.h"
#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "graphs/cGraph.h"
#include "graphs/series/cLayerPointData.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "platform/cSemaphore.h"

namespace LineGraphPointData {

void TESTdrawblocks(cGraph& graph, const std::vector<std::shared_ptr<cSavedQuery>>& series, chart::XYChart& chart)
{
    bool wanted = false;
    for (const auto& query : series)
        wanted = wanted || (query && query->getMouseData());
    if (!wanted) {
        graph.layerPointData.reset();
        return;
    }
    auto pointData = std::make_shared<cLayerPointData>();
    chart.ensureLayout();
    chart::PlotArea* plot = chart.getPlotArea();
    if (!plot)
        throw NilObjectException("TESTdrawblocks: the chart has no plot area");
    pointData->plotAreaLeft = plot->getLeftX();
    pointData->plotAreaRight = plot->getRightX();
    pointData->plotAreaTop = plot->getTopY();
    pointData->plotAreaBottom = plot->getBottomY();

    try {
        const SemaphorePermit permit(*pointData->dataAccessSemaphore);
        for (const auto& query : series) {
            if (query && query->getMouseData())
                query->makeLayerPointData(chart, *pointData);
            YieldToNextThread();
        }
        pointData->finalize();
    } catch (...) {
        // A series that cannot give its points leaves the drawing without
        // mouse-over columns: the object keeps its bounds and the colours
        // added so far, but the columns collected before the error are never
        // ordered into it, so the readouts show nothing rather than part of
        // the graph. The picture itself stands; nothing is reported. The
        // permit went back as the try block was left.
    }
    graph.layerPointData = pointData;
}

}  // namespace LineGraphPointData
