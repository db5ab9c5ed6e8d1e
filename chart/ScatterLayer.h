#pragma once

#include "chart/LineLayer.h"

namespace chart {

// One symbol per point (none at kNoValue). The symbol size is given in
// device pixels, already multiplied by the scale factor.
class ScatterLayer : public LineLayer {
public:
    ScatterLayer(XYChart* chart, int symbol, int symbolSize, int fillColour, int edgeColour);
    void paint(QPainter& p, const XYChart& chart) const override;
    // Painted whole by paint, not as the plain line.
    std::unique_ptr<Prepared> prepare(const XYChart&, const QRect&) const override { return nullptr; }
    int symbol() const { return m_symbol; }
    int symbolSize() const { return m_size; }

private:
    int m_symbol;
    int m_size;
    int m_fill;
    int m_edge;
};

}  // namespace chart
