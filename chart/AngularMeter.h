#pragma once

#include "chart/BaseMeter.h"

#include <climits>

namespace chart {

// A meter whose scale is an arc around a centre. Angles are degrees,
// 0 pointing up and growing clockwise; the scale runs from the start angle
// to the end angle, either way round.
class AngularMeter : public BaseMeter {
public:
    // addScaleBackground's default scale radius: the meter's own radius.
    static constexpr int kMeterRadius = -INT_MAX;

    AngularMeter(int width, int height, int bgColour = Color::Background, int edgeColour = Color::Transparent,
                 int raisedEffect = 0, double scaleFactor = 1);

    void setMeter(int cx, int cy, int radius, double startAngle, double endAngle);
    // A full ring (radii in device pixels; 0 for the inner radius is a disc).
    void addRing(int startRadius, int endRadius, int fillColour, int edgeColour = -1);
    // The sector behind the scale's angles, `radius` in logical pixels.
    void addScaleBackground(int radius, int fillColour, int edgeWidth = 0, int edgeColour = -1,
                            int scaleRadius = kMeterRadius);
    // The part of the ring between the two radii (device pixels) that lies
    // between two values of the scale.
    void addZone(double startValue, double endValue, int startRadius, int endRadius, int fillColour,
                 int edgeColour = -1);

    struct Ring {
        int startRadius, endRadius, fill, edge;
        quint64 order;
    };
    struct ScaleBackground {
        int radius, fill, edgeWidth, edgeColour, scaleRadius;
        quint64 order;
    };
    struct Zone {
        double start, end;
        int startRadius, endRadius, fill, edge;
        quint64 order;
    };
    int centreX() const { return m_cx; }
    int centreY() const { return m_cy; }
    int radius() const { return m_radius; }
    double startAngle() const { return m_startAngle; }
    double endAngle() const { return m_endAngle; }
    const std::vector<Ring>& rings() const { return m_rings; }
    const std::vector<ScaleBackground>& scaleBackgrounds() const { return m_backgrounds; }
    const std::vector<Zone>& zones() const { return m_zones; }

    // Angle of a value on the scale (clamped to it; the start for no value).
    double angleOf(double value) const;
    // Logical point at a value's angle and a logical radius.
    QPointF pointAt(double value, double radius) const;
    // Where pointer i's outline ends (its tip) and starts, logical pixels;
    // no outline for a pointer without a value.
    QPointF pointerTip(int i) const;
    QPolygonF pointerOutline(int i) const;
    // Where the label of a major tick is centred.
    QPointF labelCentre(double tickValue) const;
    // The same for a label already laid out at `size` (painting lays each
    // label out once).
    QPointF labelCentre(double tickValue, const QSizeF& size) const;
    // Tick lengths and the scale line width, logical pixels.
    static constexpr double kMajorTickLength = 8;
    static constexpr double kMinorTickLength = 4;

protected:
    void paintContent(QPainter& p, PaintWork work) override;
    void paintTopContent(QPainter& p) override;

private:
    QPointF polar(double angleDeg, double r) const;
    void paintAnnulus(QPainter& p, double a0, double a1, double r0, double r1, const QBrush& brush, int edge) const;
    void paintColorScale(QPainter& p, const ColorScale& cs) const;
    bool fullCircle() const;

    int m_cx = 0, m_cy = 0, m_radius = 0;
    double m_startAngle = 0, m_endAngle = 360;
    std::vector<Ring> m_rings;
    std::vector<ScaleBackground> m_backgrounds;
    std::vector<Zone> m_zones;
};

}  // namespace chart
