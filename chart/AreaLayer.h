#pragma once

#include "chart/LineLayer.h"

namespace chart {

// The region between each data set's line and the bottom of the plot area,
// filled in the data set's colour, with a border line in the border colour
// (the fill colour when none is set).
class AreaLayer : public LineLayer {
public:
    explicit AreaLayer(XYChart* chart);
    void paint(QPainter& p, const XYChart& chart) const override;
    // Painted whole by paint, not as the plain line.
    std::unique_ptr<Prepared> prepare(const XYChart&, const QRect&) const override { return nullptr; }
};

}  // namespace chart
