// The frame of a series' drawing: cache checks, fitting the first and last
// points to the plotted range, and the choice of plot type.
#include "graphs/series/cSavedQuery.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "graphs/layers/SeriesLayerSteps.h"
#include "store/cDatabase.h"

#include <exception>

using namespace SeriesLayers;

namespace {

double need(const std::optional<double>& date, const char* what)
{
    if (!date)
        throwNil("DrawChart", what);
    return *date;
}

}  // namespace

chart::Layer* cSavedQuery::DrawChart(chart::XYChart* chart, std::optional<double> start, std::optional<double> end,
                                     chart::Axis* yAxis)
{
    // Whether the series has a legend key depends on this drawing alone:
    // the line kinds set it, and every lane kind (and a series with nothing
    // to draw) has none, as on its first drawing.
    includeInLegend = false;
    if (DateCache.empty()) {
        if (DEBUGAddDatapoint())
            Globals::WriteLog(getUnitName() + QStringLiteral(": has no cached data"), Globals::kOrdinary);
        return nullptr;
    }
    if (DateCache.size() != ValueCache.size()) {
        const QString unit = SeriesLayers::need(MyUnit.get(), "DrawChart", "the unit").name;
        Globals::WriteLog(unit + QStringLiteral(" data error. Count of dates (") +
                              QString::number(qint64(DateCache.size()) - 1) +
                              QStringLiteral(") and count of values (") +
                              QString::number(qint64(ValueCache.size()) - 1) + QStringLiteral(") do not match"),
                          Globals::kOrdinary);
        return nullptr;
    }

    // Fit the ends to the range: the value in force at the start is drawn
    // from the start, a last date beyond the end is pulled back to it. Only
    // the first two dates are looked at; the query delivers at most one
    // record before the range, plus one the live merge may have kept.
    try {
        const double from = need(start, "the start date");
        if (DateCache[0] < from) {
            DateCache[0] = from;
            StartDataInfered = true;
        } else {
            StartDataInfered = false;
        }
        if (DateCache.size() >= 2 && DateCache[1] < from) {
            DateCache[1] = from;
            DateCache.eraseFront(1);
            ValueCache.eraseFront(1);
            StartDataInfered = true;
        }
        const double to = need(end, "the end date");
        if (DateCache.back() > to)
            DateCache.back() = to;
    } catch (const std::exception& error) {
        if (DEBUGAddDatapoint())
            Globals::describeException(error,
                                       getUnitName() + QStringLiteral(": not enough data to do initial sanity checks"));
    }

    // The last known value holds up to the end of the range.
    const double to = need(end, "the end date");
    if (!DateCache.empty() && to > DateCache.back()) {
        DateCache.push_back(to);
        ValueCache.push_back(ValueCache.back());
        EndDataInferred = true;
    } else {
        EndDataInferred = false;
    }

    const QString plotType = GetPlotType();
    if (sameText(plotType, "smooth"))
        return drawSmooth(*this, chart, yAxis);
    if (sameText(plotType, "MotionLine"))
        return drawMotion(*this, chart, yAxis, start, end, true);
    if (sameText(plotType, "SmoothFilled"))
        return drawSmoothFilled(*this, chart, yAxis);
    if (sameText(plotType, "discreet"))
        return drawDiscreet(*this, chart, yAxis, false);
    if (sameText(plotType, "filled"))
        return drawDiscreet(*this, chart, yAxis, true);
    if (sameText(plotType, "OnOff"))
        return drawOnOff(*this, chart, yAxis);
    if (sameText(plotType, "none"))
        return drawNone(*this, chart, yAxis);
    if (sameText(plotType, "MotionNoLine"))
        return drawMotion(*this, chart, yAxis, start, end, false);
    if (sameText(plotType, "logic"))
        return drawLogic(*this, chart, yAxis);
    if (sameText(plotType, "logicFilled"))
        return drawLogicFilled(*this, chart, yAxis);
    if (sameText(plotType, "MotionLogic"))
        return drawMotionLogic(*this, chart, yAxis, start, end);
    if (sameText(plotType, "logicCentered"))
        return drawLogicCentered(*this, chart, yAxis);
    if (sameText(plotType, "binaryFilledWhenOn"))
        return drawBinaryFilled(*this, chart, yAxis, false);
    if (sameText(plotType, "binaryFilled"))
        return drawBinaryFilled(*this, chart, yAxis, true);
    if (sameText(plotType, "hvacPlot"))
        return drawHVAC(*this, chart, yAxis);
    return nullptr;
}
