#pragma once
// The cell drawing the editors' lists share (the graph editor's series and
// zone lists, the gauge editor's lists): a light blue stripe on every other
// row, a colour swatch centred in a cell, and the small pop-up marker that
// tells the user a click on the cell opens a menu or a chooser.
//
// Each helper draws in the cell's own coordinates (origin at its top-left
// corner, as ListBox's paint hooks give them) and leaves the painter's pen
// and brush as it found them.

#include <QColor>
#include <QSize>

class QPainter;

namespace ui {

// The stripe colour of the even rows (0, 2, 4, ...).
inline const QColor kListStripeColour(0xDF, 0xDF, 0xFF);

// Fills the whole cell with the stripe colour when `row` is even; odd rows
// are left alone. Rows below the last one count too, so the stripes run on
// down the empty part of the list.
void ShadeEvenRow(QPainter& painter, int row, const QSize& cell);

// A 16-wide rounded swatch of `colour`, centred across the cell (left edge
// at W div 2 - 8) with 2 free above and below, corner arcs 5 by 5.
void PaintSwatch(QPainter& painter, const QSize& cell, const QColor& colour);

// The outline of a small downward triangle in the cell's lower right
// corner, in black: (W-11, H-7)-(W-5, H-7), (W-11, H-7)-(W-8, H-2),
// (W-8, H-2)-(W-5, H-7).
void PaintPopupMarker(QPainter& painter, const QSize& cell);

}  // namespace ui
