// Point symbols of a series: a scatter layer on the chart, or one marker
// drawn with a painter (the series list's swatches).
#include "graphs/series/cSavedQuery.h"

#include "chart/ChartTypes.h"
#include "chart/ScatterLayer.h"
#include "chart/XYChart.h"
#include "graphs/layers/SeriesLayerSteps.h"

#include <QPainter>
#include <optional>

using SeriesLayers::sameText;

namespace {

// Symbol size before the chart's scale factor.
constexpr double kSymbolSize = 9;

int symbolOf(const QString& pointType)
{
    if (sameText(pointType, "circle"))
        return chart::Symbol::Circle;
    if (sameText(pointType, "box") || sameText(pointType, "square"))
        return chart::Symbol::Square;
    if (sameText(pointType, "triangle"))
        return chart::Symbol::Triangle;
    return chart::Symbol::Dot;
}

}  // namespace

void cSavedQuery::DrawScatterChart(chart::XYChart* chart, chart::Axis* yAxis)
{
    if (SeriesLayers::isNoPointType(GetPointType()))
        return;
    chart::XYChart& c = SeriesLayers::need(chart, "DrawScatterChart", "the chart");
    // Points the range fitting put at the range's ends carry the line there
    // but are no readings: hide them from the symbols for this one call
    // (nothing yields in between, so nobody else sees the marker).
    std::optional<double> first, last;
    if (StartDataInfered && !ValueCache.empty()) {
        first = ValueCache.front();
        ValueCache.front() = chart::kNoValue;
    }
    if (EndDataInferred && !ValueCache.empty()) {
        last = ValueCache.back();
        ValueCache.back() = chart::kNoValue;
    }
    const int size = int(kSymbolSize * c.scaleFactorOfChart());
    const int symbol = symbolOf(GetPointType());
    const int colour = int(GetColorInteger());
    chart::ScatterLayer* layer = c.addScatterLayer(SeriesLayers::view(DateCache), chart::kChartTimeOffset1904,
                                                   SeriesLayers::view(ValueCache), QString(), symbol, size, colour, -1);
    if (layer) {
        myLayer = layer;
        SeriesLayers::bindAxis(*this, *layer, yAxis);
    }
    // The last first, so a single point that is both gets its own value.
    if (last)
        ValueCache.back() = *last;
    if (first)
        ValueCache.front() = *first;
}

void cSavedQuery::DrawDot(QPainter* g, int x, int y)
{
    const QString type = GetPointType();
    const bool dot = sameText(type, "dot"), circle = sameText(type, "circle"), box = sameText(type, "box"),
               square = sameText(type, "square"), triangle = sameText(type, "triangle");
    if (!dot && !circle && !box && !square && !triangle)
        return;
    QPainter& p = SeriesLayers::need(g, "DrawDot", "the painter");
    // Markers cover a 6 by 6 square from (x - 2, y - 2) in the painter's
    // current colour; filled shapes take the pen's colour as their fill.
    const QRect cell(x - 2, y - 2, 6, 6);
    p.save();
    if (dot || box) {
        p.setBrush(p.pen().color());
        p.setPen(Qt::NoPen);
        if (dot)
            p.drawEllipse(cell);
        else
            p.drawRect(cell);
    } else if (circle || square) {
        // An outline of a w-wide rectangle covers w + 1 pixels.
        p.setBrush(Qt::NoBrush);
        const QRect outline(x - 2, y - 2, 5, 5);
        if (circle)
            p.drawEllipse(outline);
        else
            p.drawRect(outline);
    } else {
        p.drawLine(x, y - 2, x - 2, y + 2);
        p.drawLine(x - 2, y + 2, x + 2, y + 2);
        p.drawLine(x + 2, y + 2, x, y - 2);
    }
    p.restore();
}
