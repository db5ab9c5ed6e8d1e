/*
 * Shows a picture centred on a rounded backdrop, shrunk when it is larger than the canvas, with
 * its pixel size in the lower right corner. Each paint works out the placement, stores it in the
 * pic fields, draws the picture and then calls the paint hook, which can draw over it using those
 * fields. Mouse moves update the remembered position before their hook runs. A shrunk copy is kept
 * between paints, so that repaints caused by mouse moves need not scale the picture again.
 */
#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include "ui/common/Graphics.h"

#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

cGraphDisplayCanvas::cGraphDisplayCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cGraphDisplayCanvas"));
    // Without tracking, Qt delivers move events only while a button is held down.
    setMouseTracking(true);
}

void cGraphDisplayCanvas::SetPicture(const QImage& picture)
{
    m_picture = picture;
    m_shrunk = QImage();
    // Synchronously, so the preview shows each new picture at once.
    repaint();
}

cGraphDisplayCanvas::Placement cGraphDisplayCanvas::placement(const QSize& canvas, qint64 naturalWidth,
                                                              qint64 naturalHeight)
{
    // A picture that fits keeps its natural size and is merely centred; it is never enlarged.
    Placement place;
    place.width = naturalWidth;
    place.height = naturalHeight;
    if ((naturalWidth > canvas.width() || naturalHeight > canvas.height()) && naturalWidth > 0 && naturalHeight > 0) {
        const qint64 roomX = std::max(1, canvas.width() - 2 * kFitMargin);
        const qint64 roomY = std::max(1, canvas.height() - 2 * kFitMargin);
        // In whole numbers, so that the limiting side fills its room exactly
        // rather than a rounding short of it.
        if (naturalWidth * roomY <= naturalHeight * roomX) {
            place.height = roomY;
            place.width = std::max<qint64>(1, naturalWidth * roomY / naturalHeight);
            place.scale = double(roomY) / double(naturalHeight);
        } else {
            // Width is the limit here. With room for 180 x 80, a 400 x 100 picture becomes 180
            // wide and 100 * 180 / 400 = 45 high, at a scale of 0.45.
            place.width = roomX;
            place.height = std::max<qint64>(1, naturalHeight * roomX / naturalWidth);
            place.scale = double(roomX) / double(naturalWidth);
        }
    }
    place.left = canvas.width() / 2 - place.width / 2;
    place.top = canvas.height() / 2 - place.height / 2;
    return place;
}

const QImage& cGraphDisplayCanvas::shrunk(const QSize& size)
{
    // The key changes with the picture, the size with the canvas or the device's pixel ratio;
    // either one makes the kept copy stale.
    if (m_shrunk.isNull() || m_shrunkKey != m_picture.cacheKey() || m_shrunk.size() != size) {
        m_shrunk = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_shrunkKey = m_picture.cacheKey();
    }
    return m_shrunk;
}

void cGraphDisplayCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Event_Paint(painter);
}

void cGraphDisplayCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_mouse = event->position().toPoint();
    if (onMouseMove)
        onMouseMove();
}

void cGraphDisplayCanvas::leaveEvent(QEvent*)
{
    // Asks for no repaint, so whatever was drawn for the mouse stays until the next paint.
    m_mouse.reset();
}

void cGraphDisplayCanvas::Event_Paint(QPainter& painter)
{
    // The paint hook is skipped too, and the pic fields keep their earlier values.
    if (m_picture.isNull())
        return;
    ui::Graphics g(painter, size());
    g.ForeColor = QColor(0x55, 0x55, 0x55);
    g.FillRoundRect(0, 0, g.Width() - 1, g.Height() - 1, 7, 7);
    // The factor the picture was drawn at, which the preference in force
    // now may no longer match.
    const qint64 factor = std::max<qint64>(1, qint64(m_picture.devicePixelRatio()));
    // Placement works in canvas points, not stored pixels: a picture 800 pixels wide drawn at
    // factor 2 counts as 400.
    const Placement place = placement(size(), m_picture.width() / factor, m_picture.height() / factor);
    picWidth = place.width;
    picHeight = place.height;
    picLeft = place.left;
    picTop = place.top;
    picScale = place.scale;
    const QRectF target{double(picLeft), double(picTop), double(picWidth), double(picHeight)};
    if (picScale == 1.0) {
        painter.drawImage(target, m_picture, QRectF(0, 0, m_picture.width(), m_picture.height()));
    } else {
        // Shrunk by area averaging to the device's own pixels: a painter's
        // scaled drawing samples, and loses thin lines and small text.
        const QPaintDevice* device = painter.device();
        // Taken from the device being painted on, which need not be this widget. A width of 300
        // points at ratio 2 asks for 600 pixels.
        const double dpr = device ? device->devicePixelRatioF() : 1.0;
        const QSize pixels(std::max(1, int(std::lround(double(picWidth) * dpr))),
                           std::max(1, int(std::lround(double(picHeight) * dpr))));
        painter.drawImage(target, shrunk(pixels));
    }
    g.ForeColor = Qt::black;
    g.PenWidth = 1;
    g.PenHeight = 1;
    g.DrawRect(double(picLeft), double(picTop), double(picWidth), double(picHeight));
    g.ForeColor = Qt::white;
    g.TextSize = 10;
    // Gives the stored pixels, so a picture drawn at factor 2 reads twice its natural size.
    const QString label = QString::number(m_picture.width()) + QLatin1Char('x') + QString::number(m_picture.height());
    g.DrawString(label, g.Width() - double(qint64(g.StringWidth(label))) - 6, g.Height() - 4);
    if (paint)
        paint(g);
}
