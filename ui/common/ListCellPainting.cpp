/*
 * Paints the stripe, swatch and marker of list cells onto the caller's painter, keeping no state
 * between calls; the stripe fills the whole cell, so it has to be drawn before the other two.
 */
#include "ui/common/ListCellPainting.h"

#include "ui/common/Graphics.h"

#include <QPainter>

namespace ui {

void ShadeEvenRow(QPainter& painter, int row, const QSize& cell)
{
    if (row % 2 != 0)
        return;
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), cell), kListStripeColour);
    painter.restore();
}

void PaintSwatch(QPainter& painter, const QSize& cell, const QColor& colour)
{
    // In a cell 41 wide and 20 high the swatch spans x 12 to 28 (20 - 8, then 16 more) and is 16
    // high; a cell narrower than 16 gives a negative left edge.
    painter.save();
    Graphics g(painter, QSizeF(cell));
    g.ForeColor = colour;
    // The swatch starts on a whole pixel: the halving drops the odd pixel.
    // NOLINTNEXTLINE(bugprone-integer-division)
    g.FillRoundRect(cell.width() / 2 - 8, 2, 16, cell.height() - 4, 5, 5);
    painter.restore();
}

void PaintPopupMarker(QPainter& painter, const QSize& cell)
{
    painter.save();
    Graphics g(painter, QSizeF(cell));
    g.ForeColor = Qt::black;
    // A cell 60 by 20 puts the corners at (49, 13), (55, 13) and the tip at (52, 18).
    const double w = cell.width();
    const double h = cell.height();
    g.DrawLine(w - 11, h - 7, w - 5, h - 7);
    g.DrawLine(w - 11, h - 7, w - 8, h - 2);
    g.DrawLine(w - 8, h - 2, w - 5, h - 7);
    painter.restore();
}

}  // namespace ui
