#pragma once

#include "chart/BaseMeter.h"

namespace chart {

// A meter whose scale runs along a bar. The axis position is the keypad
// side of the bar that carries the ticks and labels: 8 above and 2 below a
// horizontal bar, 4 left and 6 right of an upright one. The scale grows
// left to right and bottom to top unless reversed.
class LinearMeter : public BaseMeter {
public:
    LinearMeter(int width, int height, int bgColour = Color::Background, int edgeColour = Color::Transparent,
                int raisedEffect = 0, double scaleFactor = 1);

    void setMeter(int left, int top, int width, int height, int axisPosition = Align::Left, bool reversed = false);
    // The stretch of the bar between two values in a colour, with a label
    // centred on it; the label's box is returned for styling.
    TextBox* addZone(double startValue, double endValue, int colour, const QString& label = QString());

    struct Zone {
        double start, end;
        int colour;
        std::unique_ptr<TextBox> label;
    };
    QRect barRect() const { return QRect(m_left, m_top, m_width, m_height); }
    int axisPosition() const { return m_axisPos; }
    bool isReversed() const { return m_reversed; }
    bool isHorizontal() const { return m_axisPos == Align::Top || m_axisPos == Align::Bottom; }
    const std::vector<Zone>& zones() const { return m_zones; }

    // Logical pixel of a value along the bar (x when horizontal, y when
    // upright), clamped to the scale; the scale's start for no value.
    double coorOf(double value) const;
    int getCoor(double value) const;
    // No outline for a pointer without a value.
    QPolygonF pointerOutline(int i) const;
    // Where the label of a major tick is centred.
    QPointF labelCentre(double tickValue) const;
    // The same for a label already laid out at `size` (painting lays each
    // label out once).
    QPointF labelCentre(double tickValue, const QSizeF& size) const;
    static constexpr double kMajorTickLength = 6;
    static constexpr double kMinorTickLength = 3;

    void layout() override;

protected:
    void paintContent(QPainter& p, PaintWork work) override;
    void paintTopContent(QPainter& p) override;
    void collectBoxes(std::vector<const Box*>& out) const override;

private:
    // Distance across the bar from the side away from the scale, as a
    // point for a position along the bar.
    QPointF across(double along, double fromFarSide) const;
    double thickness() const { return isHorizontal() ? m_height : m_width; }

    int m_left = 10, m_top = 10, m_width = 20, m_height = 100;
    int m_axisPos = Align::Left;
    bool m_reversed = false;
    std::vector<Zone> m_zones;
};

}  // namespace chart
