#pragma once

#include "chart/LineLayer.h"

namespace chart {

// A line that holds each value until the next point: horizontal runs with
// vertical risers at the next point's x.
class StepLineLayer : public LineLayer {
public:
    explicit StepLineLayer(XYChart* chart) : LineLayer(chart) {}
    bool isStepped() const override { return true; }
};

}  // namespace chart
