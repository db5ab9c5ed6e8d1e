#pragma once

#include "chart/ChartTypes.h"

#include <QRectF>

namespace chart {

class XYChart;

// The rectangle the data is drawn in, with its background, alternate
// background bands (between the primary y axis' ticks), edge and grid lines.
class PlotArea {
public:
    explicit PlotArea(XYChart* chart);

    void set(int x, int y, int width, int height, int bgColour, int altBgColour, int edgeColour, int hGridColour,
             int vGridColour);

    int getLeftX() const { return m_x; }
    int getTopY() const { return m_y; }
    int getRightX() const { return m_x + m_w; }
    int getBottomY() const { return m_y + m_h; }
    int getWidth() const { return m_w; }
    int getHeight() const { return m_h; }
    QRectF rect() const { return QRectF(m_x, m_y, m_w, m_h); }

    int bgColour() const { return m_bg; }
    int altBgColour() const { return m_altBg; }
    int edgeColour() const { return m_edge; }
    int hGridColour() const { return m_hGrid; }
    int vGridColour() const { return m_vGrid; }

private:
    XYChart* m_chart;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    int m_bg = Color::Transparent;
    int m_altBg = -1;
    int m_edge = Color::Transparent;
    int m_hGrid = Color::Transparent;
    int m_vGrid = Color::Transparent;
};

}  // namespace chart
