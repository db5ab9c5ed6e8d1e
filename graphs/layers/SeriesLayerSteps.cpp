// The steps the plot types of a series share.
#include "graphs/layers/SeriesLayerSteps.h"

#include "chart/ChartTypes.h"
#include "chart/Layer.h"
#include "chart/LineLayer.h"
#include "core/CXMLErrors.h"
#include "graphs/series/cSavedQuery.h"

#include <string>

namespace SeriesLayers {

bool sameText(const QString& text, const char* name)
{
    return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isNoPointType(const QString& pointType)
{
    return sameText(pointType, "none");
}

void throwNil(const char* operation, const char* what)
{
    // A missing chart in DrawChart reads "cSavedQuery.DrawChart: the chart is nil".
    throw NilObjectException(std::string("cSavedQuery.") + operation + ": " + what + " is nil");
}

void setDates(chart::Layer& layer, const SeriesArray<double>& dates)
{
    layer.setXData(view(dates), chart::kChartTimeOffset1904);
}

void setDates(chart::Layer& layer, std::span<const double> dates)
{
    layer.setXData(dates, chart::kChartTimeOffset1904);
}

void bindAxis(cSavedQuery& series, chart::Layer& layer, chart::Axis* yAxis)
{
    // A given lane axis wins even when the scale index is 1.
    if (yAxis)
        layer.setUseYAxis(yAxis);
    else if (series.GetScaleIndex() == 1)
        layer.setUseYAxis2(true);
}

void fastLineIfLong(const cSavedQuery& series, chart::LineLayer& layer)
{
    // Counts ValueCache, whichever arrays the layer draws: 1001 values are still drawn normally,
    // 1002 in fast mode.
    if (series.ValueCache.size() > kFastLineAbove)
        layer.setFastLineMode(true);
}

void symbolsUnlessNone(cSavedQuery& series, chart::XYChart* chart, chart::Axis* yAxis)
{
    if (!isNoPointType(series.GetPointType()))
        series.DrawScatterChart(chart, yAxis);
}

void dropInferredEnd(cSavedQuery& series)
{
    // The flag is the only sign that the last point was added, so without it a real record would
    // be lost. Clearing it at the end makes a second call do nothing.
    if (!series.EndDataInferred)
        return;
    // Each array is tested by itself, so one may be empty while the other still loses its last
    // entry.
    if (!series.DateCache.empty())
        series.DateCache.pop_back();
    if (!series.ValueCache.empty())
        series.ValueCache.pop_back();
    series.EndDataInferred = false;
}

}  // namespace SeriesLayers
