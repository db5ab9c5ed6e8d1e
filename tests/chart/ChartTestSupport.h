#pragma once

#include "chart/AreaLayer.h"
#include "chart/BarLayer.h"
#include "chart/ChartTypes.h"
#include "chart/InterLineLayer.h"
#include "chart/LegendBox.h"
#include "chart/LineLayer.h"
#include "chart/Mark.h"
#include "chart/ScatterLayer.h"
#include "chart/StepLineLayer.h"
#include "chart/TextBox.h"
#include "chart/XYChart.h"

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

namespace charttest {

// A day of chart time starting at midnight 2024-03-01.
inline double dayStart()
{
    return chart::chartTime(2024, 3, 1);
}

// The line graph's usual frame: 674 x 235 chart, plot area 575 x 170 at
// (50, 35) on a white background, y axis fixed at 0..100.
inline std::unique_ptr<chart::XYChart> makeFramedChart(double scaleFactor = 1)
{
    auto c =
        std::make_unique<chart::XYChart>(674, 235, chart::Color::Background, chart::Color::Transparent, 0, scaleFactor);
    c->setBackground(0xFFFFFF, chart::Color::Transparent, 0);
    c->setPlotArea(50, 35, 575, 170, 0xFFFFFF, -1, chart::Color::Transparent, chart::Color::Transparent,
                   chart::Color::Transparent);
    c->setClipping(0);
    c->yAxis()->setLinearScale(0, 100);
    return c;
}

// Evenly spaced dates over the day.
inline std::vector<double> dayDates(int n)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = dayStart() + 86400.0 * i / std::max(1, n - 1);
    return x;
}

// Pixel of a picture at logical chart coordinates (the picture's device
// pixel ratio converts them).
inline QColor probe(const QImage& img, double x, double y)
{
    const double s = img.devicePixelRatio();
    return img.pixelColor(int(x * s), int(y * s));
}

inline bool near(const QColor& a, const QColor& b, int tol = 6)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol && std::abs(a.alpha() - b.alpha()) <= tol;
}

}  // namespace charttest
