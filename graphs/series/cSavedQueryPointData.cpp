// One series' share of a drawn graph's mouse-over point data.
#include "graphs/series/cSavedQuery.h"

#include "chart/Axis.h"
#include "chart/ChartTypes.h"
#include "chart/IndexSearch.h"
#include "chart/Layer.h"
#include "chart/XYChart.h"
#include "core/CXMLErrors.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/Baton.h"

#include <algorithm>
#include <cmath>

void cSavedQuery::makeLayerPointData(chart::XYChart& chart, cLayerPointData& pointData)
{
    if (!myLayer)
        return;
    const Color colour = GetColor();
    pointData.colorIndex.push_back(QColor(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)));
    chart::DataSet* dataSet = myLayer->getDataSetByZ(0);
    if (!dataSet)
        throw NilObjectException("cSavedQuery.makeLayerPointData: the layer of " + unitNameForLog().toStdString() +
                                 " has no data set");
    // A column keeps the y of the series' first point in it: the y is looked
    // up only where the points (in date order) reach a new x. Of the points
    // that follow on the same column only the largest value and the last
    // date can change what the column keeps, so they are handed over once
    // per run of points rather than once per point.
    int lastX = chart::kNoCoordinate;
    int lastY = 0;
    const size_t count = DateCache.size();
    // Ascending dates on a left-to-right time axis keep each column's run
    // together: its end is found by search instead of placing every point.
    const chart::Axis* timeAxis = chart.xAxis();
    const bool columnsAscend = timeAxis && timeAxis->getMinValue() < timeAxis->getMaxValue() &&
                               std::is_sorted(DateCache.begin(), DateCache.end());
    int columnPoints = 0;
    auto xOf = [&](size_t k) { return chart.getXCoor(DateCache[k] + chart::kChartTimeOffset1904); };
    for (size_t i = 0; i < count;) {
        const double t = DateCache[i];
        const double v = ValueCache.at(i);
        // The chart counts time from 0001-01-01.
        const double chartTime = t + chart::kChartTimeOffset1904;
        const int x = chart.getXCoor(chartTime);
        ++i;
        if (x != chart::kNoCoordinate) {
            if (x != lastX) {
                // Where the layer draws the series' own dates (a smooth
                // line) a point's index there is its index here.
                const int k = myLayer->getXIndexOfNear(chartTime, int(i - 1));
                lastY = chart.getYCoor(dataSet->getPosition(k), dataSet->getUseYAxis());
                lastX = x;
            }
            pointData.addPointInfo(t, v, x, lastY);
            double largest = std::nan("");
            double lastDate = t;
            bool more = false;
            // The last column's count of points is where the search looks
            // first: columns of evenly spaced points hold about as many.
            const size_t runEnd = columnsAscend
                                      ? size_t(chart::firstIndexNear(int(i), int(count), columnPoints,
                                                                     [&](int k) { return xOf(size_t(k)) != x; }))
                                      : count;
            if (columnsAscend)
                columnPoints = int(runEnd - (i - 1));
            for (; i < runEnd; ++i) {
                const double date = DateCache[i];
                if (!columnsAscend && xOf(i) != x)
                    break;
                // A value that is not a number never replaces one.
                const double value = ValueCache.at(i);
                if (!std::isnan(value) && !(value <= largest))
                    largest = value;
                lastDate = date;
                more = true;
            }
            if (more)
                pointData.addPointInfo(lastDate, largest, x, lastY);
        }
        YieldToNextThread();
    }
}
