#include "ui/menus/VemoIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

// The artwork, 128 x 128: a rounded tile with a rising line graph, the
// program's work in one picture. Drawn rather than shipped as a file, so it
// is always there.
QImage drawIcon()
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0, QColor(0x2f, 0x6f, 0xb7));
    tile.setColorAt(1, QColor(0x17, 0x3a, 0x66));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 24, 24);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    for (int y = 38; y <= 98; y += 20)
        p.drawLine(20, y, 108, y);
    QPainterPath graph;
    graph.moveTo(20, 92);
    graph.lineTo(42, 70);
    graph.lineTo(60, 80);
    graph.lineTo(82, 46);
    graph.lineTo(108, 34);
    p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(graph);
    return icon;
}

}  // namespace

QImage VemoIcon()
{
    // A constant of the program, drawn on first use; copies share its pixels.
    static const QImage icon = drawIcon();
    return icon;
}

}  // namespace ui
