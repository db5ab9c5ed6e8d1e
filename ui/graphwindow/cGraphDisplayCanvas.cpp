#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include "ui/common/Graphics.h"

#include <QMouseEvent>
#include <QPainter>

cGraphDisplayCanvas::cGraphDisplayCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cGraphDisplayCanvas"));
    setMouseTracking(true);
}

void cGraphDisplayCanvas::SetPicture(const QImage& picture)
{
    m_picture = picture;
    // Synchronously, so the preview shows each new picture at once.
    repaint();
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
    m_mouse.reset();
}

void cGraphDisplayCanvas::Event_Paint(QPainter& painter)
{
    if (m_picture.isNull())
        return;
    ui::Graphics g(painter, size());
    g.ForeColor = QColor(0x55, 0x55, 0x55);
    g.FillRoundRect(0, 0, g.Width() - 1, g.Height() - 1, 7, 7);
    // The factor the picture was drawn at, which the preference in force
    // now may no longer match.
    const qint64 factor = std::max<qint64>(1, qint64(m_picture.devicePixelRatio()));
    picWidth = m_picture.width() / factor;
    picHeight = m_picture.height() / factor;
    picLeft = width() / 2 - picWidth / 2;
    picTop = height() / 2 - picHeight / 2;
    painter.drawImage(QRectF(picLeft, picTop, picWidth, picHeight), m_picture,
                      QRectF(0, 0, m_picture.width(), m_picture.height()));
    g.ForeColor = Qt::black;
    g.PenWidth = 1;
    g.PenHeight = 1;
    g.DrawRect(double(picLeft), double(picTop), double(picWidth), double(picHeight));
    g.ForeColor = Qt::white;
    g.TextSize = 10;
    const QString label = QString::number(m_picture.width()) + QLatin1Char('x') + QString::number(m_picture.height());
    g.DrawString(label, g.Width() - double(qint64(g.StringWidth(label))) - 6, g.Height() - 4);
    if (paint)
        paint(g);
}
