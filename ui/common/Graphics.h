#pragma once
// A drawing surface with the framework's drawing model, on QPainter: a
// current colour, pen width and height and text size that hold for every
// later call; rounded rectangles and ovals whose pen lies inside their
// rectangle; clipped sub-surfaces whose (0, 0) is the clip rectangle's
// top-left corner; and, shared by a surface and every surface clipped from
// it, a shadow setting and a line dash (GraphicsContext) that apply to
// everything drawn while they are set.
//
// Shadow offsets and blur are in device pixels of the painted device, as a
// CoreGraphics shadow is; a positive vertical offset lies above the shape
// (y up), so (s, -s) falls right and below. The shadow is the shape in the
// shadow colour, blurred and drawn under the shape; a shadow without a
// colour draws nothing.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What a CoreGraphics context held for the readout: one shadow and one dash.
struct GraphicsContext {
    double shadowX = 0;
    double shadowY = 0;
    double shadowBlur = 0;
    std::optional<QColor> shadowColor;
    double dashPhase = 0;
    std::vector<float> dashLengths;

    void SetShadowWithColor(double xOffset, double yOffset, double blur, std::optional<QColor> color);
    // No lengths: solid lines.
    void SetLineDash(double phase, const float* lengths, int count);
};

// A generic grey of `level` 0..1 at `alpha` 0..1.
QColor CreateGenericGray(double level, double alpha);

class Graphics {
public:
    // Draws on `painter` (which the caller keeps alive for the surface's
    // life) over the whole of `size`.
    Graphics(QPainter& painter, const QSizeF& size);

    double Width() const { return m_clip.width(); }
    double Height() const { return m_clip.height(); }

    QColor ForeColor;
    double PenWidth = 1;
    double PenHeight = 1;
    double TextSize = 12;
    // Family of every text; the framework's default.
    QString TextFont = QStringLiteral("Helvetica");

    // The context shared with every surface clipped from this one.
    GraphicsContext& Context() const { return *m_context; }

    // A surface showing only the rectangle (in this surface's coordinates),
    // with its (0, 0) at the rectangle's top-left corner.
    Graphics Clip(double x, double y, double width, double height) const;

    double StringWidth(const QString& text) const;
    double TextAscent() const;

    // Draws the picture at its own size (its logical size: pixels over its
    // device pixel ratio).
    void DrawPicture(const QImage& picture, double x, double y);
    void DrawLine(double x1, double y1, double x2, double y2);
    void FillRect(double x, double y, double width, double height);
    void DrawRect(double x, double y, double width, double height);
    // Corner arcs as the framework gives them: the width and height of the
    // corner ellipse.
    void FillRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight);
    void DrawRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight);
    void FillOval(double x, double y, double width, double height);
    void DrawOval(double x, double y, double width, double height);
    // One line of text; y is its baseline.
    void DrawString(const QString& text, double x, double y);

private:
    Graphics(QPainter& painter, std::shared_ptr<GraphicsContext> context, const QRectF& clip);
    QFont font() const;
    // Runs `draw` with the painter set to this surface (origin, clip),
    // first into the shadow when one is set.
    // `shapeKey` names the shape apart from its position (empty: not
    // cached), so that its blurred shadow can be reused.
    template <class Draw>
    void paint(const QRectF& bounds, const std::string& shapeKey, Draw draw);

    QPainter* m_painter;
    std::shared_ptr<GraphicsContext> m_context;
    // This surface's rectangle in the painter's coordinates.
    QRectF m_clip;
    // What the surfaces it was clipped from let show; null: everything.
    QRectF m_parentClip;
};

}  // namespace ui
