#pragma once

// The chart layer: XY charts drawn with QPainter.
//
// Units. Every position and size given to or returned by the chart is in
// LOGICAL chart pixels (the chart's width and height, the plot area, text
// box positions and sizes, font sizes, line widths, key sizes, axis
// offsets, legend corner radii, the answers of getXCoor/getYCoor and of the
// plot area and box getters). The picture has scale-factor times as many
// device pixels each way and carries the factor as its device pixel ratio,
// so a chart at factor 2 is the same chart at twice the pixels.
//
// Three kinds of parameter arrive ALREADY MULTIPLIED by the scale factor,
// because the callers compute them from it, and are divided back here:
//   - the radii of setRoundedFrame (5 x factor for the line graph),
//   - sizes in the "<*size=N*>" label markup (9 x factor for meters),
//   - scatter symbol sizes (9 x factor for point symbols).
//
// The scale factor is a constructor argument of each chart (1 by default),
// fixed for the chart's life. Every array handed to a chart is
// copied, so a finished chart shares nothing with its callers and can be
// rasterised (makeChartPicture) on another thread. A chart is used by one
// thread at a time: its layout and text measurements are cached inside it.
//
// Layout is lazy: any change marks the chart stale; the next query that
// needs positions (getXCoor, getYCoor, a mark's place, makeChartPicture)
// lays it out again. Text boxes and legends measure themselves without it.
//
// Bad input is clamped rather than trusted: chart sides to kMaxChartSide,
// picture sides to kMaxDevicePixels, negative plot sizes to 0, tick counts
// to kMaxTicks. NaN and kNoValue are no value (a line breaks there); every
// other value, infinities included, is drawn where it lies, cut at the
// plot's edge when it lies beyond: what the layers stroke or fill is cut
// to what the picture shows first (Clip.h), however far off the plot their
// values lie, and no NaN or infinity reaches the painter.

#include "chart/Axis.h"
#include "chart/BaseChart.h"
#include "chart/PlotArea.h"

#include <memory>
#include <span>
#include <vector>

namespace chart {

class Layer;
class LineLayer;
class StepLineLayer;
class AreaLayer;
class ScatterLayer;
class InterLineLayer;
class BarLayer;
class Line;

class XYChart : public BaseChart {
public:
    XYChart(int width, int height, int bgColour = Color::Background, int edgeColour = Color::Transparent,
            int raisedEffect = 0, double scaleFactor = 1);
    ~XYChart() override;

    PlotArea* setPlotArea(int x, int y, int width, int height, int bgColour = Color::Transparent, int altBgColour = -1,
                          int edgeColour = Color::Transparent, int hGridColour = 0xC0C0C0,
                          int vGridColour = Color::Transparent);
    PlotArea* getPlotArea() { return &m_plotArea; }
    // Clip the layers to the plot area grown by `margin` pixels.
    void setClipping(int margin = 0);

    Axis* xAxis() { return m_xAxis.get(); }
    Axis* yAxis() { return m_yAxis.get(); }
    Axis* yAxis2() { return m_yAxis2.get(); }
    const Axis* xAxis() const { return m_xAxis.get(); }
    const Axis* yAxis() const { return m_yAxis.get(); }
    // An additional y axis: alignment 4 stands `offset` pixels left of the
    // plot area, 6 `offset` pixels right of it.
    Axis* addAxis(int alignment, int offset);

    LineLayer* addLineLayer(const std::vector<double>& values = {}, int colour = -1, const QString& name = QString(),
                            int depth = 0);
    StepLineLayer* addStepLineLayer(const std::vector<double>& values = {}, int colour = -1,
                                    const QString& name = QString());
    AreaLayer* addAreaLayer(const std::vector<double>& values = {}, int colour = -1, const QString& name = QString(),
                            int depth = 0);
    // The same from contiguous runs of values (a series' own arrays), copied
    // once. Every argument is given: the vector forms keep the defaults.
    LineLayer* addLineLayer(std::span<const double> values, int colour, const QString& name, int depth);
    StepLineLayer* addStepLineLayer(std::span<const double> values, int colour, const QString& name);
    AreaLayer* addAreaLayer(std::span<const double> values, int colour, const QString& name, int depth);
    // Dates on another epoch: each x is xOffset plus the given value.
    ScatterLayer* addScatterLayer(std::span<const double> xData, double xOffset, std::span<const double> yData,
                                  const QString& name, int symbol, int symbolSize, int fillColour, int edgeColour);
    // `symbolSize` in device pixels (see above).
    ScatterLayer* addScatterLayer(const std::vector<double>& xData, const std::vector<double>& yData,
                                  const QString& name = QString(), int symbol = Symbol::Square, int symbolSize = 5,
                                  int fillColour = -1, int edgeColour = -1);
    // colour12 fills where line1 lies above line2, colour21 where line2 lies
    // above line1 (-1: colour12); nothing where they meet.
    InterLineLayer* addInterLineLayer(Line* line1, Line* line2, int colour12, int colour21 = -1);
    // One bar per value; colours per bar (the last repeats when short).
    BarLayer* addBarLayer(const std::vector<double>& values, const std::vector<int>& colours, int depth = 0);

    int getLayerCount() const { return int(m_layers.size()); }
    Layer* getLayer(int i) const;

    // Pixel position of a value on the x axis / a y axis (the primary when
    // none is given); kNoCoordinate when it cannot be computed.
    int getXCoor(double value);
    int getYCoor(double value, const Axis* yAxis = nullptr);

    // An HTML image map: one <area> per plotted point, at most one per x
    // pixel per data set. In `url`, `queryFormat` and `extraAttr`, {x} and
    // {value} stand for the point's x and value.
    QString getHTMLImageMap(const QString& url, const QString& queryFormat = QString(),
                            const QString& extraAttr = QString(), int offsetX = 0, int offsetY = 0);

    void layout() override;

    // Internal, for layers and lines.
    QRectF plotRect() const { return m_plotArea.rect(); }
    // The device-pixel rectangle the layers' drawing shows in: the plot
    // area grown by the clipping margin when clipping is on, else the
    // whole picture.
    QRectF layerClipRect() const;
    const Axis* axisOf(const Layer& layer) const;
    const Axis* primaryY() const { return m_yAxis.get(); }
    quint64 nextOrder() { return ++m_order; }
    void ensureLayout() const { const_cast<XYChart*>(this)->layout(); }

protected:
    void paintContent(QPainter& p, PaintWork work) override;

private:
    template <class T>
    T* addLayer(std::unique_ptr<T> layer);
    std::vector<Axis*> allAxes() const;
    void paintPlotBackground(QPainter& p) const;
    void paintZones(QPainter& p) const;
    void paintGrid(QPainter& p) const;
    void paintMarks(QPainter& p, bool onTop) const;

    PlotArea m_plotArea;
    bool m_plotSet = false;
    int m_clipMargin = -1;  // -1: no clipping beyond the chart
    std::unique_ptr<Axis> m_xAxis;
    std::unique_ptr<Axis> m_yAxis;
    std::unique_ptr<Axis> m_yAxis2;
    std::vector<std::unique_ptr<Axis>> m_extraAxes;
    std::vector<std::unique_ptr<Layer>> m_layers;
    quint64 m_layoutGeneration = 0;
    quint64 m_order = 0;
};

}  // namespace chart
