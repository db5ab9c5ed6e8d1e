#pragma once

#include "chart/ChartTypes.h"
#include "chart/DataSet.h"
#include "chart/Line.h"

#include <QPainter>
#include <QString>
#include <memory>
#include <span>
#include <vector>

namespace chart {

class XYChart;
class Axis;

// A layer of an XY chart: data sets sharing one x data array and one y axis.
// Every array handed in is copied.
class Layer {
public:
    explicit Layer(XYChart* chart);
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Adds the next data set (0, then 1, then 2 ...).
    DataSet* addDataSet(const std::vector<double>& values, int colour = -1, const QString& name = QString());
    // The same from any contiguous run of values (a series' own arrays),
    // copied once.
    DataSet* addDataSet(std::span<const double> values, int colour, const QString& name);
    // The x values of all data sets; without them a point's x is its index.
    void setXData(const std::vector<double>& xData);
    // Dates kept on another epoch: each x is `offset` plus the given value,
    // shifted while it is copied (dates of the store are seconds since 1904,
    // the chart's time counts from 0001-01-01).
    void setXData(std::span<const double> xData, double offset);
    void setLineWidth(int width);
    void setBorderColor(int colour, int lightingEffect = 0);
    // Draw against this axis (one of the chart's y axes or an added axis).
    void setUseYAxis(Axis* axis);
    // true: the chart's secondary y axis; false: the primary one.
    void setUseYAxis2(bool useAxis2 = true);
    Axis* getYAxis() const;

    int getDataSetCount() const { return int(m_dataSets.size()); }
    DataSet* getDataSet(int i) const;
    // Layers here draw data sets in index order, so z order is the index.
    DataSet* getDataSetByZ(int z) const { return getDataSet(z); }
    // Index of the point whose x is within `tolerance` of x, the nearest one
    // when several are; -1 when none. O(log n) on ascending x data.
    int getXIndexOf(double x, double tolerance = 0) const;
    // The same for an exact match, looking first at index `likely` (a
    // caller walking the layer's own points in order knows where it is).
    int getXIndexOfNear(double x, int likely) const;
    // The x value of point i (its index when the layer has no x data).
    double getXValue(int i) const;
    int pointCount() const;

    int lineWidth() const { return m_lineWidth; }
    int borderColour() const { return m_borderColour; }
    bool hasXData() const { return !m_x.empty(); }
    // The x data ascend (and hold no NaN): columns follow the points' order.
    bool xAscending() const { return m_xAscending; }
    const std::vector<double>& xData() const { return m_x; }

    // Internal: range of the layer's data for autoscaling.
    virtual bool xRange(double& lo, double& hi) const;
    virtual bool yRange(double& lo, double& hi) const;
    // Internal: draw into the plot area.
    virtual void paint(QPainter& p, const XYChart& chart) const = 0;
    // Internal: the part of painting that needs only the laid-out chart
    // and this layer (no painter), for a picture whose layers paint in
    // device pixels within `deviceClip`. Made before the layers paint,
    // possibly on another thread beside other layers' preparations, so it
    // must read the chart and write only what it returns. Null when the
    // layer has nothing to prepare.
    struct Prepared {
        virtual ~Prepared() = default;
    };
    virtual std::unique_ptr<Prepared> prepare(const XYChart& chart, const QRect& deviceClip) const;
    // Internal: paint with what prepare made.
    virtual void paintPrepared(QPainter& p, const XYChart& chart, const Prepared& prepared) const;
    // Internal: how a data set's line runs between points (inter-line fills).
    virtual bool isStepped() const { return false; }

protected:
    void changed();

    XYChart* m_chart;
    std::vector<std::unique_ptr<DataSet>> m_dataSets;
    std::vector<double> m_x;
    bool m_xAscending = true;
    int m_lineWidth = 1;
    int m_borderColour = -1;
    Axis* m_yAxis = nullptr;
};

}  // namespace chart
