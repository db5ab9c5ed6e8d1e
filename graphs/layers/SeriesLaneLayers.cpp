// Plot types that draw on/off, motion and HVAC histories: zones on the x
// axis ("OnOff") and bands in the series' lane of the binary y scale.
#include "graphs/layers/SeriesLayerSteps.h"

#include "chart/Axis.h"
#include "chart/ChartTypes.h"
#include "chart/InterLineLayer.h"
#include "chart/LineLayer.h"
#include "chart/StepLineLayer.h"
#include "chart/XYChart.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"

#include <cmath>

namespace SeriesLayers {

namespace {

// Fill colours of the lanes, drawn with the series' own opacity.
constexpr int kGrey = 0x444444;
constexpr int kRed = 0xFF4444;
constexpr int kBlue = 0x4444FF;
// The grey of off periods is this many alpha steps fainter than the series.
constexpr int kGreyFainter = 25;

// The end of the logic plot types: axis, fast lines, symbols on the upper
// edge. The inferred end point stays: it is reshaped like every point.
chart::Layer* finishLogic(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, chart::StepLineLayer& layer)
{
    bindAxis(s, layer, yAxis);
    fastLineIfLong(s, layer);
    symbolsUnlessNone(s, chart, yAxis);
    return &layer;
}

}  // namespace

chart::Layer* drawOnOff(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    const size_t count = std::min(s.DateCache.size(), s.ValueCache.size());
    for (size_t i = 0; i + 1 < count; ++i) {
        // Each on record is a zone up to the next record, whatever its value.
        // Dates are whole seconds on the chart; one that is not a number
        // leaves a gap.
        const double from = std::floor(s.DateCache[i]), to = std::floor(s.DateCache[i + 1]);
        if (s.ValueCache[i] > 0 && std::isfinite(from) && std::isfinite(to)) {
            chart::XYChart& c = need(chart, "DrawChart", "the chart");
            need(c.xAxis(), "DrawChart", "the x axis")
                .addZone(from + chart::kChartTimeOffset1904, to + chart::kChartTimeOffset1904,
                         int(s.GetColorInteger()));
        }
        YieldToNextThread();
    }
    s.includeInLegend = true;
    symbolsUnlessNone(s, chart, yAxis);
    dropInferredEnd(s);
    return nullptr;
}

chart::Layer* drawBinaryFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, bool greyWhenOff)
{
    s.ConformToBinaryData(false, true);
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer =
        need(c.addStepLineLayer(view(s.ValueCache), kInvisible, QString()), "DrawChart", "the step line layer");
    layer.addDataSet(std::span<const double>(s.invertedData), kInvisible, QString());
    setDates(layer, s.DateCache);
    const int offFill = greyWhenOff ? s.laneFillColour(kGrey, kGreyFainter) : kInvisible;
    chart::Line* value = layer.getLine(0);
    chart::Line* mirror = layer.getLine(1);
    // On periods: the value line lies above its mirror; off periods below.
    c.addInterLineLayer(value, mirror, int(s.GetColorInteger()), offFill);
    bindAxis(s, layer, yAxis);
    return &layer;
}

chart::Layer* drawLogic(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    s.ConformToBinaryData(false, false);
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer = need(c.addStepLineLayer(view(s.ValueCache), int(s.GetColorInteger()), QString()),
                                       "DrawChart", "the step line layer");
    setDates(layer, s.DateCache);
    layer.setLineWidth(kLineWidth);
    return finishLogic(s, chart, yAxis, layer);
}

chart::Layer* drawLogicFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    s.makeLogicFilledData();
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer = need(c.addStepLineLayer(view(s.ValueCache), int(s.GetColorInteger()), QString()),
                                       "DrawChart", "the step line layer");
    layer.addDataSet(std::span<const double>(s.invertedData), int(s.GetColorInteger()), QString());
    chart::Line* upper = layer.getLine(0);
    chart::Line* lower = layer.getLine(1);
    c.addInterLineLayer(upper, lower, int(s.GetColorInteger()), kInvisible);
    setDates(layer, s.DateCache);
    return finishLogic(s, chart, yAxis, layer);
}

chart::Layer* drawLogicCentered(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    s.makeLogicCenteredData();
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer =
        need(c.addStepLineLayer(std::span<const double>(s.invertedData), int(s.GetColorInteger()), QString()),
             "DrawChart", "the step line layer");
    setDates(layer, s.DateCache);
    layer.addDataSet(view(s.ValueCache), int(s.GetColorInteger()), QString());
    chart::Line* lower = layer.getLine(0);
    chart::Line* upper = layer.getLine(1);
    // -1: the upper edge above the lower one fills in the first colour too.
    c.addInterLineLayer(lower, upper, int(s.GetColorInteger()), -1);
    return finishLogic(s, chart, yAxis, layer);
}

chart::Layer* drawMotion(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, std::optional<double> start,
                         std::optional<double> end, bool withLine)
{
    // An inferred first or last point that is off leaves with the other
    // off records; its flag must go with it, or the symbols would hide the
    // first or last real motion instead.
    const bool startGoes = s.StartDataInfered && !s.ValueCache.empty() && s.ValueCache.front() <= 0;
    const bool endGoes = s.EndDataInferred && !s.ValueCache.empty() && s.ValueCache.back() <= 0;
    s.ConformToBinaryData(true, false);
    if (startGoes)
        s.StartDataInfered = false;
    if (endGoes)
        s.EndDataInferred = false;
    if (!withLine) {
        s.includeInLegend = false;
        symbolsUnlessNone(s, chart, yAxis);
        return nullptr;
    }
    // Carry the line at the lane's centre to both ends of the range; the
    // symbols leave these added points out.
    if (s.DateCache.size() > 1 &&
        s.DateCache.front() > need(start ? &*start : nullptr, "DrawChart", "the start date")) {
        s.StartDataInfered = true;
        s.DateCache.insert(s.DateCache.begin(), *start);
        s.ValueCache.insert(s.ValueCache.begin(), s.ValueCache[1]);
    }
    if (s.DateCache.size() > 1 && need(end ? &*end : nullptr, "DrawChart", "the end date") > s.DateCache.back()) {
        s.EndDataInferred = true;
        s.DateCache.push_back(*end);
        s.ValueCache.push_back(s.ValueCache[0]);
    }
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::LineLayer& layer =
        need(c.addLineLayer(view(s.ValueCache), int(s.GetColorInteger()), QString(), 0), "DrawChart", "the line layer");
    setDates(layer, s.DateCache);
    layer.setLineWidth(kLineWidth);
    // Motion lines are offered only in the lanes; a settings file that puts
    // one on a plain scale gets the usual axis choice instead of no axis.
    bindAxis(s, layer, yAxis);
    fastLineIfLong(s, layer);
    symbolsUnlessNone(s, chart, yAxis);
    s.includeInLegend = false;
    return &layer;
}

chart::Layer* drawMotionLogic(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, std::optional<double> start,
                              std::optional<double> end)
{
    s.makeMotionReportSteps(start, end);
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer = need(c.addStepLineLayer(view(s.ValueCache), int(s.GetColorInteger()), QString()),
                                       "DrawChart", "the step line layer");
    layer.addDataSet(std::span<const double>(s.invertedData), int(s.GetColorInteger()), QString());
    setDates(layer, std::span<const double>(s.adjustedDateCache));
    chart::Line* upper = layer.getLine(0);
    chart::Line* lower = layer.getLine(1);
    c.addInterLineLayer(upper, lower, int(s.GetColorInteger()), -1);
    bindAxis(s, layer, yAxis);
    return &layer;
}

chart::Layer* drawHVAC(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis)
{
    s.makeHVACData();
    chart::XYChart& c = need(chart, "DrawChart", "the chart");
    chart::StepLineLayer& layer =
        need(c.addStepLineLayer(view(s.ValueCache), kInvisible, QString()), "DrawChart", "the step line layer");
    layer.addDataSet(std::span<const double>(s.invertedData), kInvisible, QString());
    layer.addDataSet(std::span<const double>(s.HVACValue), kInvisible, QString());
    setDates(layer, s.DateCache);
    const int grey = s.laneFillColour(kGrey, kGreyFainter);
    const int red = s.laneFillColour(kRed, 0);
    const int blue = s.laneFillColour(kBlue, 0);
    c.addInterLineLayer(layer.getLine(2), layer.getLine(0), blue, kInvisible);
    c.addInterLineLayer(layer.getLine(0), layer.getLine(1), red, grey);
    bindAxis(s, layer, yAxis);
    return &layer;
}

}  // namespace SeriesLayers
