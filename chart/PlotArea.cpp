/*
 * Stores the plot rectangle and its colours, bounding the numbers so that later sums such as left
 * plus width stay small.
 */
#include "chart/PlotArea.h"

#include "chart/XYChart.h"

#include <algorithm>

namespace chart {

PlotArea::PlotArea(XYChart* chart) : m_chart(chart) {}

void PlotArea::set(int x, int y, int width, int height, int bgColour, int altBgColour, int edgeColour, int hGridColour,
                   int vGridColour)
{
    // Negative sizes (narrow charts with wide margins) become an empty area.
    m_x = std::clamp(x, -kMaxChartSide, kMaxChartSide);
    m_y = std::clamp(y, -kMaxChartSide, kMaxChartSide);
    // A width of -40 becomes 0, which puts the right edge on the left one.
    m_w = std::clamp(width, 0, kMaxChartSide);
    m_h = std::clamp(height, 0, kMaxChartSide);
    m_bg = bgColour;
    m_altBg = altBgColour;
    m_edge = edgeColour;
    m_hGrid = hGridColour;
    m_vGrid = vGridColour;
    // Comes last, once all the new values are in place.
    m_chart->touch();
}

}  // namespace chart
