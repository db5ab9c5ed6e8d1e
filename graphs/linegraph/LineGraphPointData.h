#pragma once
// The mouse-over point data of a drawn line graph, taken from the chart as
// laid out: the plot-area bounds and, for every series with its mouse-over
// setting on, its points at their x and y pixels.

#include <memory>
#include <vector>

class cGraph;
class cSavedQuery;
namespace chart {
class XYChart;
}

namespace LineGraphPointData {

// TESTdrawblocks: stores the point data of `chart` in graph.layerPointData,
// or none when no series of `series` asks for it. The caller passes only
// the series drawn on `chart` (a series' layer belongs to the chart of its
// last drawing), holding their data locks unless it draws without them, so
// the arrays are those that were drawn.
// A failure before the bounds are known passes to the caller and leaves the
// old point data; a failure while the points are collected replaces it
// with point data that has the bounds but no columns, and is not logged.
void TESTdrawblocks(cGraph& graph, const std::vector<std::shared_ptr<cSavedQuery>>& series, chart::XYChart& chart);

}  // namespace LineGraphPointData
