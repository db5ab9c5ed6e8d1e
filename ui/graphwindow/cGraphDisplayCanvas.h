#pragma once
// The editors' preview canvas: the graph's latest picture centred at its
// size in points on a dark rounded backdrop, framed in black, with the
// picture's pixel size in the bottom-right corner. It records where it drew
// the picture (picLeft, picTop, picWidth, picHeight) and then raises its
// paint event, over which the graph editor draws the mouse-over readout
// (PreviewReadout: the shared readout drawn from (picLeft, picTop)).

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
    QImage m_picture;
    std::optional<QPoint> m_mouse;
};
