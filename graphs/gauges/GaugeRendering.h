#pragma once
// The gauge renderer the graph model calls for a gauge: it reads the graph
// and its series through GaugeSource with the baton held, and rasterises
// the finished chart, which holds copies of all it was given, with the
// baton released so that the redraw threads draw in parallel.

#include "graphs/GraphRenderers.h"

namespace GaugeRendering {

class Renderer : public GraphRenderers::GaugeRenderer {
public:
    QImage makeGauge(cGraph& graph, GraphRenderers::GaugeKind kind, int orientation) override;
};

// Installs the one renderer (start-up).
}  // namespace GaugeRendering
