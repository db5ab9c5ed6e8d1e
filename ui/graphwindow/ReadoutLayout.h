#pragma once
// Where the mouse-over readout puts its value blocks: one block per point of
// the hovered column, in the column's point order (topmost first), pushed
// apart where they would overlap and fitted back into the plot area. Pure
// arithmetic on whole chart pixels (y grows downward), so both readouts (the
// graph window's and the graph editor's preview) share it and the tests can
// run it on tables of centres.

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace ReadoutLayout {

// One point's value block. The links name the neighbour (an index into the
// block list) that this block collided with; -1: none. A run of linked
// blocks is a chain, which moves as one piece.
struct ValueBlock {
    QString valueString;
    qint64 valueBlockLeft = 0;
    qint64 valueBlockWidth = 0;
    qint64 valueBlockCenter = 0;
    QColor color;
    int hitBelow = -1;
    int hitAbove = -1;
};

using BlockList = std::vector<ValueBlock>;

// The least distance between two block centres: ascent + 5 + 4, truncated.
qint64 ValueBlockSpacing(double textAscent);
// Half a block's drawn height: (ascent + 6) * 0.5 + 1, truncated.
qint64 ValueBlockHalfHeight(double textAscent);

// "-#.##" then read back and written plainly: 21.456 -> "21.46",
// 2.999 -> "3", -0.5 -> "-0.5".
QString ValueText(double value);

// The block's left edge: right of the point (x + 10) when the point is at or
// left of the plot area's middle, else left of it (x - width - 20).
qint64 BlockLeft(qint64 x, qint64 textWidth, qint64 plotAreaLeft, qint64 plotAreaRight);

// The forward pass then the backward pass: every colliding neighbour pair
// moves apart by half its shortfall, each side with its chain.
void Separate(BlockList& blocks, qint64 spacing);
// The last block's lower edge onto the bottom, then the upward re-pack; only
// when the last block reaches below `plotAreaBottom`.
void FitBottom(BlockList& blocks, qint64 spacing, qint64 halfHeight, qint64 plotAreaBottom);
// Block 0's upper edge onto the top, then the downward re-pack; only when
// block 0 reaches above `plotAreaTop`.
void FitTop(BlockList& blocks, qint64 spacing, qint64 halfHeight, qint64 plotAreaTop);

}  // namespace ReadoutLayout
