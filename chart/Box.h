#pragma once

#include "chart/ChartTypes.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace chart {

class BaseChart;

// Paints a background effect over a filled shape: glassEffect and
// softLighting codes give a highlight, a plain number a raised edge of that
// many pixels; 0 and negative numbers paint nothing.
void paintEffect(QPainter& p, const QPainterPath& path, const QRectF& r, int effect);

// A rectangle of the chart placed by a reference point and a keypad
// alignment, with an optional background, edge and rounded corners. Text
// boxes, titles, legends and mark labels are boxes.
class Box {
public:
    explicit Box(BaseChart* chart);
    virtual ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // Moves the box: (x, y) becomes its reference point, whose place on the
    // box the alignment gives (7: top-left corner, 8: top centre, ...).
    void setPos(int x, int y);
    void setAlignment(int alignment);
    // Colour -1 keeps the current one; edge -1 means no edge.
    void setBackground(int colour, int edgeColour = -1, int raisedEffect = 0);
    // Corner radii in logical pixels; -1 for r2..r4 repeats r1.
    void setRoundedCorners(int r1 = 10, int r2 = -1, int r3 = -1, int r4 = -1);

    int getWidth() const;
    int getHeight() const;
    int getLeftX() const;
    int getTopY() const;
    int getRightX() const;
    int getBottomY() const;
    int getAlignment() const { return m_alignment; }
    // Drawing order among the chart's boxes and its pointers (ZOrder).
    void setZOrder(int z);
    int getZOrder() const { return m_zOrder; }
    // The effect given with the background (raised, glass, soft lighting).
    int backgroundEffect() const { return m_effect; }
    int backgroundColour() const { return m_bgColour; }
    int edgeColour() const { return m_edgeColour; }

    // Where the box lies, logical pixels.
    virtual QRectF rect() const;
    virtual void paint(QPainter& p) const;

protected:
    // Size of what the box holds, without its margins.
    virtual QSizeF contentSize() const = 0;
    QSizeF boxSize() const;
    void paintFrame(QPainter& p, const QRectF& r) const;
    void changed();

    BaseChart* m_chart;
    int m_x = 0;
    int m_y = 0;
    bool m_posSet = false;
    int m_alignment = Align::TopLeft;
    int m_bgColour = Color::Transparent;
    int m_edgeColour = Color::Transparent;
    int m_radius[4] = {0, 0, 0, 0};
    int m_margin = 0;
    int m_zOrder = ZOrder::Box;
    int m_effect = 0;
};

}  // namespace chart
