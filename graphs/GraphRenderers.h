#pragma once
// The renderers by graph kind: the line graph renderer draws kind "graph",
// the gauge renderer every gauge type. cGraph's makers hand the drawing to
// the renderer of their kind that their GraphingModule was given; the
// renderers themselves are built elsewhere.
//
// A renderer runs on a redraw thread holding the baton. It reads the
// graph's settings and series with the baton held and may rasterise its own
// chart with the baton released (BatonRelease), touching nothing shared
// there. It returns the picture, or a null image for none; the line
// renderer also leaves the point data in graph.layerPointData and the image
// map in graph.currentHTMLMap. Errors it raises reach BuildGraph's caller.

#include <QImage>

class cGraph;

namespace GraphRenderers {

// The gauge types, in the order BuildGraph tests their names.
enum class GaugeKind {
    HorizontalMeter,  // "horizMeter"
    VerticalMeter,    // "vertMeter"
    VerticalBars,     // "vertBars"
    HorizontalBars,   // "horizBars"
    SemicircleMeter,  // "SemiCircleMeter"
    FullCircleMeter,  // "FullCircleMeter"
    RoundMeter,       // "roundMeterGauge"
    SquareMeter,      // "SquareMeter1".."SquareMeter4", orientation 0..3
    WideMeter,        // "wideMeter"
};

class LineGraphRenderer {
public:
    virtual ~LineGraphRenderer() = default;
    // makeGraphTypeGraph: the graph as a line graph over its report range
    // ("historical": "startdate" to "EndDate" of its settings).
    virtual QImage makeGraphTypeGraph(cGraph& graph) = 0;
};

class GaugeRenderer {
public:
    virtual ~GaugeRenderer() = default;
    // orientation is 0..3 for SquareMeter, 0 otherwise.
    virtual QImage makeGauge(cGraph& graph, GaugeKind kind, int orientation) = 0;
};

}  // namespace GraphRenderers
