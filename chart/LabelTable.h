#pragma once

#include "chart/TextBox.h"

#include <memory>

namespace chart {

class Axis;
class XYChart;

// The x axis' text labels drawn as a row of cells under the plot area, one
// cell per label as wide as the label's slot on the axis. The style box
// (getStyle) gives the cells' font, angle, alignment within the cell,
// background and border. The table's height follows the tallest cell and
// is final after layout.
class LabelTable {
public:
    LabelTable(XYChart* chart, Axis* axis);

    TextBox* getStyle() { return m_style.get(); }
    void layout();
    int getHeight() const;
    // Logical rectangle of cell i (after the chart's layout).
    QRectF cellRect(int i) const;
    void paint(QPainter& p) const;

    static constexpr int kCellPadding = 3;

private:
    XYChart* m_chart;
    Axis* m_axis;
    std::unique_ptr<TextBox> m_style;
};

}  // namespace chart
