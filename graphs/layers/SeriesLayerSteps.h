#pragma once
// The steps the plot types of a series share when they build their chart
// layers, and the branches of cSavedQuery::DrawChart. Internal to the
// drawing of a series: the renderer calls cSavedQuery::DrawChart.
//
// The branches work on the series' public arrays in place; the caller holds
// the series' DataAccessSemaphore. Errors are exceptions that end the
// drawing where they happen; what was added to the chart stays there.

#include "graphs/series/SeriesArray.h"

#include <QString>
#include <optional>
#include <span>

class cSavedQuery;
namespace chart {
class Axis;
class Layer;
class LineLayer;
class XYChart;
}  // namespace chart

namespace SeriesLayers {

// Line width of every plot type that sets one.
inline constexpr int kLineWidth = 2;
// A line or step layer of more values than this is drawn in fast line mode
// (last index above 1000).
inline constexpr size_t kFastLineAbove = 1001;
// The chart's fully transparent colour: lines that only bound a fill.
inline constexpr int kInvisible = int(0xFF000000u);
// Half-height of the standard lane around its lane number.
inline constexpr double kLaneHalf = 0.45;

// Plot-type and point-type texts are compared ignoring letter case.
bool sameText(const QString& text, const char* name);
bool isNoPointType(const QString& pointType);

inline std::span<const double> view(const SeriesArray<double>& a)
{
    return {a.data(), a.size()};
}

// The object, or NilObjectException naming the operation and what was nil.
template <typename T>
T& need(T* object, const char* operation, const char* what);
[[noreturn]] void throwNil(const char* operation, const char* what);
template <typename T>
T& need(T* object, const char* operation, const char* what)
{
    if (!object)
        throwNil(operation, what);
    return *object;
}

// The series' dates as the layer's x values (store seconds -> chart time).
void setDates(chart::Layer& layer, const SeriesArray<double>& dates);
void setDates(chart::Layer& layer, std::span<const double> dates);
// The given lane axis, else the secondary y axis for scale index 1, else
// the primary y axis (no call).
void bindAxis(cSavedQuery& series, chart::Layer& layer, chart::Axis* yAxis);
// Fast line mode when the series has more than 1,001 values.
void fastLineIfLong(const cSavedQuery& series, chart::LineLayer& layer);
// Point symbols unless the point type is "none".
void symbolsUnlessNone(cSavedQuery& series, chart::XYChart* chart, chart::Axis* yAxis);
// Removes the point the range fitting appended at the end of the range.
void dropInferredEnd(cSavedQuery& series);

// Branches of DrawChart, by plot type.
chart::Layer* drawSmooth(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawNone(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawSmoothFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawDiscreet(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, bool filled);
chart::Layer* drawOnOff(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawBinaryFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, bool greyWhenOff);
chart::Layer* drawLogic(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawLogicFilled(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawLogicCentered(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);
chart::Layer* drawMotion(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, std::optional<double> start,
                         std::optional<double> end, bool withLine);
chart::Layer* drawMotionLogic(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis, std::optional<double> start,
                              std::optional<double> end);
chart::Layer* drawHVAC(cSavedQuery& s, chart::XYChart* chart, chart::Axis* yAxis);

}  // namespace SeriesLayers
