#pragma once

#include "chart/Layer.h"
#include "chart/TextBox.h"

namespace chart {

// One bar per value from the value 0 (or the nearer end of the axis) to the
// value, each in its own colour, centred on its x (its index without x
// data). Optional value labels above the bars.
class BarLayer : public Layer {
public:
    BarLayer(XYChart* chart, const std::vector<double>& values, const std::vector<int>& colours);

    // Fraction of each bar's slot left empty, 0 .. 1.
    void setBarGap(double gap);
    // The border colour; effect codes from glassEffect/softLighting add a
    // highlight.
    void setBorderColor(int colour, int effect = 0);
    // Text above each bar; "{value}" stands for the bar's value.
    void setAggregateLabelFormat(const QString& format);
    const QString& aggregateLabelFormat() const { return m_labelFormat; }
    const TextBox* aggregateLabelStyle() const { return m_labelStyle.get(); }
    TextBox* setAggregateLabelStyle(const QString& font = QString(), double fontSize = 8,
                                    int fontColour = Color::TextColor, double angle = 0);

    void paint(QPainter& p, const XYChart& chart) const override;

private:
    std::vector<int> m_colours;
    double m_gap = 0.2;
    int m_effect = 0;
    QString m_labelFormat;
    std::unique_ptr<TextBox> m_labelStyle;
};

}  // namespace chart
