/*
 * Computes the sizes, texts and positions of the readout's value blocks. Blocks start at their
 * points' heights; Separate spreads colliding neighbours, FitBottom then lifts the column into the
 * plot area and FitTop lowers it if it now rises too high. All three record collisions as links
 * between adjacent blocks, and later moves carry linked blocks along. The links persist from one
 * step to the next, so the steps must work on the same list in that order.
 */
#include "ui/graphwindow/ReadoutLayout.h"

#include "platform/Baton.h"
#include "platform/NumberFormat.h"

#include <QLocale>

namespace ReadoutLayout {

qint64 ValueBlockSpacing(double textAscent)
{
    return qint64(textAscent + 5.0 + 4.0);
}

qint64 ValueBlockHalfHeight(double textAscent)
{
    return qint64((textAscent + 6.0) * 0.5 + 1.0);
}

QString ValueText(double value)
{
    // Formatted with a fixed point: the system locale's comma would make the
    // point-decimal reader drop the fraction (2,5 read as 2).
    return Str(Val(Format(value, QStringLiteral("-#.##"), QLocale::c())));
}

qint64 BlockLeft(qint64 x, qint64 textWidth, qint64 plotAreaLeft, qint64 plotAreaRight)
{
    // The side is chosen so that the block points towards the middle. With a plot area from 0 to
    // 300, a point at 200 and text 30 wide, the left edge is 150; the caller's width of 40 ends
    // the block at 190, 10 short of the point.
    const qint64 middle = qint64(double(plotAreaRight - plotAreaLeft) * 0.5 + double(plotAreaLeft));
    return x > middle ? x - textWidth - 20 : x + 10;
}

namespace {

// Moves every block linked above `from` (not `from` itself) by `delta`.
void moveChainAbove(BlockList& blocks, int from, qint64 delta)
{
    // The walk ends because links join adjacent indexes only: each step goes one block up, and
    // block 0 has nothing above it.
    for (int current = from; blocks[size_t(current)].hitAbove >= 0;) {
        current = blocks[size_t(current)].hitAbove;
        blocks[size_t(current)].valueBlockCenter += delta;
        YieldToNextThread();
    }
}

// Moves every block linked below `from` (not `from` itself) by `delta`.
void moveChainBelow(BlockList& blocks, int from, qint64 delta)
{
    for (int current = from; blocks[size_t(current)].hitBelow >= 0;) {
        current = blocks[size_t(current)].hitBelow;
        blocks[size_t(current)].valueBlockCenter += delta;
        YieldToNextThread();
    }
}

// Both directions are set together, so a chain can be walked from either end.
void link(BlockList& blocks, int upper, int lower)
{
    blocks[size_t(upper)].hitBelow = lower;
    blocks[size_t(lower)].hitAbove = upper;
}

}  // namespace

void Separate(BlockList& blocks, qint64 spacing)
{
    const int last = int(blocks.size()) - 1;
    if (last < 1)
        return;
    for (int j = 0; j < last; ++j) {
        const qint64 gap = blocks[size_t(j) + 1].valueBlockCenter - blocks[size_t(j)].valueBlockCenter;
        if (gap < spacing) {
            // Must come before the moves: block j + 1 is shifted only through this new link. With
            // spacing 18 and centres 100 and 110, the shift is 4 and the centres become 96 and
            // 114.
            link(blocks, j, j + 1);
            const qint64 shift = qint64(double(spacing - gap) * 0.5);
            blocks[size_t(j)].valueBlockCenter -= shift;
            moveChainAbove(blocks, j, -shift);
            moveChainBelow(blocks, j, shift);
        }
        YieldToNextThread();
    }
    // Moving a pair apart can press its upper block against one the forward pass had already left
    // behind. With spacing 18, centres 100, 120, 124 become 100, 113, 131 going forward and 98,
    // 115, 133 coming back; the odd shortfall of 5 is halved to 2, leaving a gap of 17.
    for (int n = last; n >= 1; --n) {
        const qint64 gap = blocks[size_t(n)].valueBlockCenter - blocks[size_t(n - 1)].valueBlockCenter;
        if (gap < spacing) {
            link(blocks, n - 1, n);
            const qint64 shift = qint64(double(spacing - gap) * 0.5);
            blocks[size_t(n)].valueBlockCenter += shift;
            moveChainBelow(blocks, n, shift);
            moveChainAbove(blocks, n, -shift);
        }
        YieldToNextThread();
    }
}

void FitBottom(BlockList& blocks, qint64 spacing, qint64 halfHeight, qint64 plotAreaBottom)
{
    if (blocks.empty())
        return;
    const int last = int(blocks.size()) - 1;
    if (plotAreaBottom >= blocks[size_t(last)].valueBlockCenter + halfHeight)
        return;
    const qint64 overhang = blocks[size_t(last)].valueBlockCenter + halfHeight - plotAreaBottom;
    blocks[size_t(last)].valueBlockCenter -= overhang;
    moveChainAbove(blocks, last, -overhang);
    // The last block now stays put, so the upper block of a tight pair takes the whole shortfall
    // instead of half.
    for (int n = last; n >= 1; --n) {
        const qint64 gap = blocks[size_t(n)].valueBlockCenter - blocks[size_t(n - 1)].valueBlockCenter;
        if (gap < spacing) {
            link(blocks, n - 1, n);
            const qint64 shortfall = spacing - gap;
            blocks[size_t(n - 1)].valueBlockCenter -= shortfall;
            moveChainAbove(blocks, n - 1, -shortfall);
        }
        YieldToNextThread();
    }
}

void FitTop(BlockList& blocks, qint64 spacing, qint64 halfHeight, qint64 plotAreaTop)
{
    if (blocks.empty())
        return;
    if (!(blocks[0].valueBlockCenter - halfHeight < plotAreaTop))
        return;
    // With the top at 20, a centre of 22 and a half height of 8, the shift is 6, and the upper
    // edge lands at 28 - 8 = 20.
    const qint64 shift = plotAreaTop - blocks[0].valueBlockCenter + halfHeight;
    blocks[0].valueBlockCenter += shift;
    moveChainBelow(blocks, 0, shift);
    // Mirrors the upward re-pack, with block 0 fixed. Nothing checks the bottom again afterwards,
    // so blocks may end below it.
    for (int i = 0; i < int(blocks.size()) - 1; ++i) {
        const qint64 gap = blocks[size_t(i) + 1].valueBlockCenter - blocks[size_t(i)].valueBlockCenter;
        if (gap < spacing) {
            link(blocks, i, i + 1);
            const qint64 shortfall = spacing - gap;
            blocks[size_t(i) + 1].valueBlockCenter += shortfall;
            moveChainBelow(blocks, i + 1, shortfall);
        }
        YieldToNextThread();
    }
}

}  // namespace ReadoutLayout
