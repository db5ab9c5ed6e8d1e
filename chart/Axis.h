#pragma once

#include "chart/ChartTypes.h"

#include <QPainter>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace chart {

class XYChart;
class TextBox;
class Mark;
class LabelTable;

// An axis of an XY chart: its scale (automatic from the data of the layers
// bound to it, or fixed), ticks and labels, title, zones and marks.
class Axis {
public:
    enum class Side { Bottom, Left, Right };

    Axis(XYChart* chart, Side side, int offset);
    ~Axis();
    Axis(const Axis&) = delete;
    Axis& operator=(const Axis&) = delete;

    // Fixed ends, passed as they are: a lower end above the upper end
    // reverses the axis; equal ends are widened by half a unit each way.
    // Increments of 0 let the axis choose its ticks.
    void setLinearScale(double lower, double upper, double majorTick = 0, double minorTick = 0);
    // Text labels at positions 0, 1, 2 ...; returns the box whose font,
    // colour and position (an offset from the default place) style them.
    TextBox* setLabels(const std::vector<QString>& labels);
    void setLabelFormat(const QString& format);
    // Draws the text labels as a table of cells under the axis instead of
    // plain labels; the same table on every call.
    LabelTable* makeLabelTable();
    LabelTable* labelTable() const { return m_table.get(); }
    // The box whose font, size and colour the axis labels are drawn in.
    const TextBox* labelStyle() const { return m_labelStyle.get(); }
    // -1 for the tick colour means the axis colour; -1 for the title colour
    // means the text colour.
    void setColors(int axisColour, int labelColour = Color::TextColor, int titleColour = -1, int tickColour = -1);
    TextBox* setTitle(const QString& text, const QString& font = QString(), double fontSize = 8,
                      int fontColour = Color::TextColor);
    Mark* addMark(double value, int lineColour, const QString& text = QString(), const QString& font = QString(),
                  double fontSize = 8);
    // A band between two values across the plot area (start and end in
    // either order).
    void addZone(double start, double end, int colour);

    // After layout: the ends of the scale and the value -> pixel mapping.
    double getMinValue() const;
    double getMaxValue() const;
    // Logical pixel of a value; NaN when it has none. Far-off values stay
    // within +-1e6, what a painter or an integer can take.
    double toPixel(double value) const;
    // The same for geometry that Clip cuts before it is drawn: far-off
    // values keep their place along the axis out to +-Clip::kFar, so a line
    // toward one keeps its slope where it crosses the plot.
    double toPixelFar(double value) const;
    const std::vector<double>& tickValues() const { return m_ticks; }
    QString labelAt(int tickIndex) const;
    bool isVertical() const { return m_side != Side::Bottom; }
    Side side() const { return m_side; }
    const std::vector<std::unique_ptr<Mark>>& marks() const { return m_marks; }

    // Internal, used by the chart's layout and painting.
    struct Zone {
        double start;
        double end;
        int colour;
        quint64 order;
    };
    const std::vector<Zone>& zones() const { return m_zones; }
    bool isUsed() const;
    void markUsed() { m_used = true; }
    bool hasFixedScale() const { return m_scaleSet; }
    bool hasTextLabels() const { return m_labelsSet; }
    int textLabelCount() const { return int(m_labels.size()); }
    QString textLabel(int i) const { return i >= 0 && i < int(m_labels.size()) ? m_labels[size_t(i)] : QString(); }
    void layoutScale(const QRectF& plot, bool hasData, double dataMin, double dataMax, bool indexed);
    double position() const { return m_pos; }
    void paint(QPainter& p, const QRectF& plot) const;
    QRectF markLabelRect(const Mark& mark) const;

private:
    QString formatValue(double v) const;
    double labelWidthEstimate(double lo, double hi) const;
    void chooseTicks(double lo, double hi, double pixelLength, double minSpacing);
    QRectF labelRect(int tickIndex) const;

    XYChart* m_chart;
    Side m_side;
    int m_offset;
    bool m_used = false;

    bool m_scaleSet = false;
    double m_lower = 0, m_upper = 0, m_major = 0;
    bool m_labelsSet = false;
    std::vector<QString> m_labels;
    bool m_formatSet = false;
    QString m_format;
    int m_axisColour = Color::LineColor;
    int m_labelColour = Color::TextColor;
    int m_titleColour = -1;
    int m_tickColour = -1;
    std::unique_ptr<TextBox> m_labelStyle;
    std::unique_ptr<TextBox> m_title;
    std::vector<std::unique_ptr<Mark>> m_marks;
    std::vector<Zone> m_zones;
    std::unique_ptr<LabelTable> m_table;

    // Laid out.
    double m_min = 0, m_max = 1;
    double m_pixStart = 0, m_pixLength = 0;  // along the axis, logical pixels
    double m_pos = 0;                        // x of a vertical axis, y of the x axis
    std::vector<double> m_ticks;
    std::vector<QString> m_tickLabels;
    double m_labelExtent = 0;  // widest (vertical axis) or tallest label
};

}  // namespace chart
