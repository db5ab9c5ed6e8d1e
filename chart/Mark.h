#pragma once

#include "chart/Line.h"
#include "chart/TextBox.h"

namespace chart {

class Axis;

// A line across the plot area at one value of an axis, with a label beside
// the axis. Its label is a text box; its line can bound an inter-line fill.
class Mark : public TextBox {
public:
    Mark(BaseChart* chart, Axis* axis, double value, int lineColour, const QString& text,
         const ChartText::Style& style);

    double getValue() const { return m_value; }
    int lineColour() const { return m_lineColour; }
    // Line width in logical pixels (hides the box's own, which marks lack).
    void setLineWidth(int width);
    int lineWidth() const { return m_lineWidth; }
    void setDrawOnTop(bool onTop);
    bool drawOnTop() const { return m_onTop; }
    Line* getLine() { return &m_line; }
    const Axis* axis() const { return m_axis; }

    // The label's place beside the axis, after the chart's layout.
    QRectF rect() const override;

private:
    Axis* m_axis;
    double m_value;
    int m_lineColour;
    int m_lineWidth = 1;
    bool m_onTop = false;
    Line m_line;
};

}  // namespace chart
