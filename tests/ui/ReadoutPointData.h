#pragma once
// Point data for the mouse-over readout tests: columns given as tables,
// each column's date a known offset from one day.

#include "graphs/series/cLayerPointData.h"
#include "graphs/series/cLayerXCoord.h"

#include <QColor>

#include <memory>
#include <vector>

namespace readouttest {

struct ColumnSpec {
    qint64 x;
    std::vector<qint64> y;
    std::vector<double> values;
    std::vector<qint64> colours;
};

// Column x's date.
inline double dateOfColumn(qint64 x)
{
    return 3'900'000'000.0 + double(x);
}

inline LayerPointDataRef pointDataOf(const std::vector<ColumnSpec>& columns, qint64 left, qint64 right, qint64 top,
                                     qint64 bottom, std::vector<QColor> colours)
{
    auto data = std::make_shared<cLayerPointData>();
    data->plotAreaLeft = left;
    data->plotAreaRight = right;
    data->plotAreaTop = top;
    data->plotAreaBottom = bottom;
    data->colorIndex = std::move(colours);
    for (const ColumnSpec& c : columns) {
        auto column = std::make_unique<cLayerXCoord>();
        column->xCoord = c.x;
        column->yCoords = c.y;
        column->valuePoints = c.values;
        column->colorIndexes = c.colours;
        column->myDate = dateOfColumn(c.x);
        data->xCoords.push_back(c.x);
        data->theData.push_back(std::move(column));
    }
    return data;
}

}  // namespace readouttest
