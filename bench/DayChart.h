#pragma once
// The day chart two benchmarks draw: one line of a day of one-second
// samples on a white background, with axes and a title. The plot area is
// the graph area `rrdtool graph -w 624 -h 200` draws, and the whole picture
// the size rrdtool makes around it (705 x 254), so both tools draw the same
// amount of picture.

#include "chart/LineLayer.h"
#include "chart/XYChart.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace daychart {

constexpr int kPoints = 86400;
constexpr int kPlotW = 624, kPlotH = 200;
constexpr int kChartW = 705, kChartH = 254;

// A room temperature over a day: a slow swing with sensor noise, so that
// each column of the plot holds a short vertical run as real data does.
inline double sample(int i)
{
    std::uint32_t h = std::uint32_t(i) * 2654435761u;
    h ^= h >> 15;
    const double noise = double(h % 1000) / 1000.0;
    return 20 + 4 * std::sin(i * 2 * M_PI / kPoints) + 0.3 * noise;
}

// The chart at the given scale factor (1, or 2 for 1410 x 508 pixels around
// a 1248 x 400 plot).
inline std::unique_ptr<chart::XYChart> make(const std::vector<double>& x, const std::vector<double>& y, double scale)
{
    auto c = std::make_unique<chart::XYChart>(kChartW, kChartH, chart::Color::Background, chart::Color::Transparent, 0,
                                              scale);
    c->setBackground(0xFFFFFF);
    c->addTitle(QStringLiteral("Living room"), QString(), 10);
    c->setPlotArea(60, 28, kPlotW, kPlotH, 0xFFFFFF, -1, 0x888888, 0xDDDDDD, 0xDDDDDD);
    c->setClipping(0);
    c->xAxis()->setLabelFormat(QStringLiteral("{value|h:nna}"));
    chart::LineLayer* layer = c->addLineLayer(y, 0x3366CC);
    layer->setXData(x);
    layer->setLineWidth(1);
    layer->setFastLineMode(true);
    return c;
}

}  // namespace daychart
