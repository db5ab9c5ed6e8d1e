#pragma once

#include "chart/Layer.h"

namespace chart {

// Fills between two lines: colour12 where line 1 lies above line 2,
// colour21 where line 2 lies above line 1, nothing where they meet or where
// either is undefined. Lines keep their shape (straight or stepped); a
// mark's line is a horizontal line across the plot. The fill is computed per
// device pixel column and always stays inside the plot area.
class InterLineLayer : public Layer {
public:
    InterLineLayer(XYChart* chart, const Line* line1, const Line* line2, int colour12, int colour21);
    void paint(QPainter& p, const XYChart& chart) const override;
    bool xRange(double&, double&) const override { return false; }
    bool yRange(double&, double&) const override { return false; }

private:
    const Line* m_line1;
    const Line* m_line2;
    int m_colour12;
    int m_colour21;
};

}  // namespace chart
