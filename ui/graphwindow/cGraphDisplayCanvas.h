#pragma once
// The editors' preview canvas: the graph's latest picture centred at its
// size in points on a dark rounded backdrop, framed in black, with the
// picture's pixel size in the bottom-right corner. It records where it drew
// the picture (picLeft, picTop, picWidth, picHeight) and then raises its
// paint event, over which the graph editor draws the mouse-over readout
// (PreviewReadout: the shared readout drawn from (picLeft, picTop)).
//
// A picture larger than the canvas (a Vertical Bars gauge is far taller
// than the gauge editor's canvas; a wide graph wider than the graph
// editor's) would lose its title and labels over the canvas's edges, so it
// is shrunk, aspect kept and smoothly, to fit inside the canvas less a
// margin that keeps the frame and the size label clear. A picture that fits
// is drawn at its size in points as before. picScale tells the readout how
// much the picture was shrunk.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {
class Graphics;
}

class cGraphDisplayCanvas : public QWidget {
public:
    explicit cGraphDisplayCanvas(QWidget* parent = nullptr);

    // Stores the picture (a null one too) and repaints at once.
    void SetPicture(const QImage& picture);
    const QImage& MyPicture() const { return m_picture; }

    // Where the last paint with a picture drew it, in the canvas's
    // coordinates and points; 0 before the first.
    qint64 picLeft = 0;
    qint64 picTop = 0;
    qint64 picWidth = 0;
    qint64 picHeight = 0;
    // Canvas points per picture point at the last paint: 1 when the picture
    // was drawn at its size, less when it was shrunk to fit.
    double picScale = 1.0;

    // Room kept clear on every side of a shrunk picture: the size label's
    // 10-pixel text sits within the bottom 14 pixels.
    static constexpr int kFitMargin = 16;

    // Raised at the end of every paint that had a picture.
    std::function<void(ui::Graphics& g)> paint;
    // Where the mouse is over the canvas; none while it is elsewhere.
    std::optional<QPoint> mousePosition() const { return m_mouse; }
    // Called at each mouse move over the canvas.
    std::function<void()> onMouseMove;

    // Paints onto `painter` (the paint event, and screenshots).
    void Event_Paint(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Where a picture of naturalWidth x naturalHeight points (its pixels
    // over the factor it was drawn at) goes in a canvas of `canvas` points:
    // centred, at its size when it fits, else shrunk uniformly to fit
    // within kFitMargin.
    struct Placement {
        qint64 left = 0, top = 0, width = 0, height = 0;
        double scale = 1.0;
    };
    static Placement placement(const QSize& canvas, qint64 naturalWidth, qint64 naturalHeight);

    // The picture shrunk to `size` device pixels, made again only when the
    // picture or the size changes: the graph editor repaints at every mouse
    // move.
    const QImage& shrunk(const QSize& size);

    QImage m_picture;
    QImage m_shrunk;
    qint64 m_shrunkKey = 0;
    std::optional<QPoint> m_mouse;
};
