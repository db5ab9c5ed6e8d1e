#pragma once
// The line graph renderer: draws a graph of kind "graph" (its series over
// the report range, value axes, binary lanes, zones and marks, legend,
// titles and report date) as one XY chart and returns its picture, or a
// null image when a step fails. Besides the picture it leaves the graph's
// HTML image map (currentHTMLMap) and mouse-over point data
// (layerPointData).
//
// makeGraphTypeGraph is the graph model's renderer; makeGraphTypeGraph1 is
// the same drawing with the fixed fonts and, with directDisplay, the
// picture kept as the graph's LastImage and shown in its open window.
//
// Runs on a redraw thread with the baton held; the finished chart is
// rasterised with the baton released.

#include "graphs/GraphRenderers.h"

#include <QImage>
#include <QString>
#include <memory>

class cGraph;
namespace chart {
class XYChart;
}

namespace LineGraphRendering {

struct Options {
    // Measure and draw the lane labels, mark labels and legend in fixed
    // fonts instead of the graph's own.
    bool fixedFonts = false;
    // Keep the picture as the graph's LastImage and show it in its window.
    bool directDisplay = false;
};

// The fixed fonts of the fixed-font drawing.
inline const QString kFixedMeasureFont = QStringLiteral("Helvetica");
inline const QString kFixedLaneFont = QStringLiteral("Helvetica.dfont");
inline const QString kFixedLegendFont = QStringLiteral("Helvetica.dfont|0");

// A drawing and the chart it was made from (null when the drawing failed
// before the chart existed), for those that inspect the laid-out chart.
struct Drawing {
    QImage picture;
    std::unique_ptr<chart::XYChart> chart;
};
Drawing drawLineGraph(cGraph& graph, const Options& options);

class Renderer : public GraphRenderers::LineGraphRenderer {
public:
    QImage makeGraphTypeGraph(cGraph& graph) override;
    QImage makeGraphTypeGraph1(cGraph& graph, bool directDisplay);
};

}  // namespace LineGraphRendering
