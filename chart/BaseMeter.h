#pragma once

// Meters: a scale of values drawn as an arc (AngularMeter) or along a bar
// (LinearMeter), with ticks, labels, zones, colour scales and pointers.
//
// Units follow XYChart.h: positions and sizes are logical chart pixels,
// except the ones the gauge makers compute from the scale factor, which
// arrive ALREADY MULTIPLIED by it and are divided back here:
//   - the label offset of setLabelPos,
//   - the positions and widths of addColorScale,
//   - the radii of AngularMeter::addRing and AngularMeter::addZone,
//   - sizes in the "<*size=N*>" label markup.
// So a gauge drawn at factor 2 is the same gauge at twice the pixels.
//
// A pointer's value is drawn where it lies on the scale; a value beyond an
// end stands at that end (a meter cannot show past its scale), infinities
// included. A pointer without a value (NaN or kNoValue) is not drawn: a
// meter that has no reading shows none, rather than one at the start.

#include "chart/BaseChart.h"
#include "chart/MeterPointer.h"
#include "chart/TextBox.h"

#include <memory>
#include <vector>

namespace chart {

class BaseMeter : public BaseChart {
public:
    BaseMeter(int width, int height, int bgColour, int edgeColour, int raisedEffect, double scaleFactor = 1);
    ~BaseMeter() override;

    // Ends of the scale and the tick steps (0: none). A step that would
    // give more than kMaxTicks ticks draws no ticks of that kind.
    void setScale(double lower, double upper, double majorTick = 0, double minorTick = 0, double microTick = 0);
    // Label text per major tick; "{value}" stands for the tick's value.
    void setLabelFormat(const QString& format);
    TextBox* setLabelStyle(const QString& font = QStringLiteral("|1"), double fontSize = 9,
                           int fontColour = Color::TextColor, double angle = 0);
    // Labels inside or outside the scale, `offset` device pixels from the
    // ticks.
    void setLabelPos(bool inside, int offset = 0);
    void setMeterColors(int axisColour, int labelColour = -1, int tickColour = -1);
    // `shape` as in ChartTypes.h PointerShape.
    MeterPointer* addPointer(double value, int fillColour = Color::LineColor, int edgeColour = -1,
                             int shape = PointerShape::Pencil);
    // A band whose colour runs smoothly through the stops (value, colour,
    // value, colour, ...), from the first stop's value to the last one's; a
    // single stop holds its colour to the end of the scale. The stops are
    // sorted by value first. Position and width are device pixels; a
    // negative width runs inward from the position. The start pair applies
    // at the scale's start, the end pair at its end.
    void addColorScale(const std::vector<double>& stops, int startPos, int startWidth, int endPos, int endWidth,
                       int edgeColour = -1);

    struct ColorScale {
        std::vector<std::pair<double, int>> stops;  // sorted by value
        int startPos, startWidth, endPos, endWidth, edgeColour;
        quint64 order;
    };

    double lowerLimit() const { return m_lower; }
    double upperLimit() const { return m_upper; }
    double majorTick() const { return m_major; }
    double minorTick() const { return m_minor; }
    double microTick() const { return m_micro; }
    bool hasScale() const { return m_scaleSet; }
    const QString& labelFormat() const { return m_labelFormat; }
    bool labelsInside() const { return m_labelInside; }
    int labelOffset() const { return m_labelOffset; }
    int getPointerCount() const { return int(m_pointers.size()); }
    MeterPointer* getPointer(int i) const;
    const std::vector<ColorScale>& colorScales() const { return m_colorScales; }

    // Where a value lies along the scale, 0 (start) to 1 (end): clamped to
    // the scale, the start for no value.
    double scaleFraction(double value) const;
    // Values of the major and minor ticks (minor ones not on a major one).
    std::vector<double> majorTickValues() const;
    std::vector<double> minorTickValues() const;
    QString labelText(double value) const;
    // Colour of a colour scale at a value (transparent outside it).
    static QColor colourAt(const ColorScale& cs, double value);

protected:
    // Device pixels to logical ones.
    double logical(int devicePixels) const { return devicePixels / m_scale; }
    quint64 nextShapeOrder() { return ++m_shapeOrder; }
    ChartText::Block labelBlock(double value) const;
    void paintPolygon(QPainter& p, const QPolygonF& poly, int fill, int edge) const;

    int m_axisColour = Color::LineColor;
    int m_labelColour = Color::TextColor;
    int m_tickColour = Color::LineColor;
    std::vector<std::unique_ptr<MeterPointer>> m_pointers;

private:
    std::vector<double> ticksOf(double step) const;

    bool m_scaleSet = false;
    double m_lower = 0, m_upper = 100, m_major = 10, m_minor = 0, m_micro = 0;
    QString m_labelFormat;
    std::unique_ptr<TextBox> m_labelStyle;
    bool m_labelInside = false;
    int m_labelOffset = 0;
    std::vector<ColorScale> m_colorScales;
    quint64 m_shapeOrder = 0;
};

}  // namespace chart
