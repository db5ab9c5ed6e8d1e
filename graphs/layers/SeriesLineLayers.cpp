// Plot types that draw a series' values as they are: "smooth" (a line),
// "none" (symbols only), "SmoothFilled" (an area), "discreet" (steps) and
// "filled" (steps filled down to the bottom of their axis).
#include "graphs/layers/SeriesLayerSteps.h"

#include "chart/AreaLayer.h"
#include "chart/Axis.h"
#include "chart/InterLineLayer.h"
#include "chart/LineLayer.h"
#include "chart/Mark.h"
#include "chart/StepLineLayer.h"
#include "chart/XYChart.h"
#include "graphs/series/cSavedQuery.h"

namespace SeriesLayers {

namespace {

// Level of the invisible mark that a filled step line is filled down to:
// below any value a unit reports, so the fill always reaches the bottom.
constexpr double kFillBase = -9999;
constexpr double kFillBaseFontSize = 8;

// The end of the plot types that keep the values as loaded: symbols while
// the inferred points are still in place (they get none), legend, and the
// appended end point taken out again (the layers keep their own copy).
chart::Layer* finishPlain(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, chart::Layer* result)
{
    symbolsUnlessNone(s, chart, yAxis);
    s.includeInLegend = true;
    dropInferredEnd(s);
    return result;
}

}  // namespace

chart::Layer* drawSmooth(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    const int colour = int(s.GetColorInteger());
    chart::LineLayer& layer =
        need(c.addLineLayer(view(s.ValueCache), colour, QString(), 0), "DrawChart", "the line layer");
    setDates(layer, s.DateCache);
    layer.setLineWidth(kLineWidth);
    s.myLayer = &layer;
    bindAxis(s, layer, yAxis);
    fastLineIfLong(s, layer);
    return finishPlain(s, chart, yAxis, &layer);
}

chart::Layer* drawNone(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    s.includeInLegend = true;
    symbolsUnlessNone(s, chart, yAxis);
    dropInferredEnd(s);
    return nullptr;
}

chart::Layer* drawSmoothFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    const int colour = int(s.GetColorInteger());
    chart::AreaLayer* area = c.addAreaLayer(view(s.ValueCache), colour, QString(), 0);
    s.myLayer = area;
    chart::AreaLayer& layer = need(area, "DrawChart", "the area layer");
    setDates(layer, s.DateCache);
    layer.setLineWidth(kLineWidth);
    layer.setBorderColor(int(s.GetColorInteger()), 0);
    bindAxis(s, layer, yAxis);
    return finishPlain(s, chart, yAxis, &layer);
}

chart::Layer* drawDiscreet(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, bool filled)
{
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    const int colour = int(s.GetColorInteger());
    chart::StepLineLayer* steps = c.addStepLineLayer(view(s.ValueCache), colour, QString());
    s.myLayer = steps;
    chart::StepLineLayer& layer = need(steps, "DrawChart", "the step line layer");
    setDates(layer, s.DateCache);
    layer.setLineWidth(kLineWidth);
    if (!filled) {
        bindAxis(s, layer, yAxis);
    } else {
        // The fill goes down to a mark on the step line's own axis.
        chart::Axis* base = yAxis;
        if (yAxis) {
            layer.setUseYAxis(yAxis);
        } else if (s.GetScaleIndex() == 1) {
            layer.setUseYAxis2(true);
            base = c.yAxis2();
        } else {
            base = c.yAxis();
        }
        chart::Line* line = layer.getLine(0);
        chart::Mark& mark = need(need(base, "DrawChart", "the fill's axis")
                                     .addMark(kFillBase, kInvisible, QString(), QString(), kFillBaseFontSize),
                                 "DrawChart", "the fill's base mark");
        c.addInterLineLayer(line, mark.getLine(), int(s.GetColorInteger()), -1);
    }
    fastLineIfLong(s, layer);
    return finishPlain(s, chart, yAxis, &layer);
}

}  // namespace SeriesLayers
