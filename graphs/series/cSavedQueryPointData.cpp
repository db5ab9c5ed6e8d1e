// One series' share of a drawn graph's mouse-over point data.
#include "graphs/series/cSavedQuery.h"

#include "chart/ChartTypes.h"
#include "chart/Layer.h"
#include "chart/XYChart.h"
#include "core/CXMLErrors.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/Baton.h"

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
    // up only where the points (in date order) reach a new x.
    int lastX = chart::kNoCoordinate;
    int lastY = 0;
    for (size_t i = 0; i < DateCache.size(); ++i) {
        const double t = DateCache[i];
        const double v = ValueCache.at(i);
        // The chart counts time from 0001-01-01.
        const double chartTime = t + chart::kChartTimeOffset1904;
        const int x = chart.getXCoor(chartTime);
        if (x != chart::kNoCoordinate) {
            if (x != lastX) {
                const int k = myLayer->getXIndexOf(chartTime, 0);
                lastY = chart.getYCoor(dataSet->getPosition(k), dataSet->getUseYAxis());
                lastX = x;
            }
            pointData.addPointInfo(t, v, x, lastY);
        }
        YieldToNextThread();
    }
}
