/*
 * Draws the mouse-over readout in one pass: it finds the column nearest to the mouse, copies it,
 * draws the cursor line and time label, then the markers, and lastly the value blocks. The blocks
 * are measured while the markers are drawn but painted only after ReadoutLayout has settled their
 * positions. Paint wraps this work, turns a standard exception into a report naming the running
 * phase, and restores the surface's shadow and dash settings. Since the work yields between
 * points, it continues from its own copies rather than from the live point data.
 */
#include "ui/graphwindow/MouseOverReadout.h"

#include "core/CXMLErrors.h"
#include "graphs/cGraph.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "ui/common/Graphics.h"
#include "ui/graphwindow/ReadoutLayout.h"

#include <cmath>
#include <stdexcept>

namespace MouseOverReadout {

namespace {

const QColor kCursorColour(0x00, 0x00, 0xFF);
const QColor kBoxColour(0x33, 0x33, 0x33);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlack(0x00, 0x00, 0x00);
constexpr double kTextSize = 9;
constexpr double kCornerArc = 7;
constexpr qint64 kMarkerSize = 12;

// Offsets and blur grow with the chart's scale factor: 1, -1 and 2 at scale 1, but 2, -2 and 4 at
// scale 2.
void standardShadowOn(ui::Graphics& g, double scale)
{
    g.Context().SetShadowWithColor(scale, -scale, 2 * scale, ui::CreateGenericGray(0.1, 1.0));
}

void shadowOff(ui::Graphics& g)
{
    g.Context().SetShadowWithColor(5, 5, 0.5, std::nullopt);
}

// The hovered column, copied out of the point data.
struct Column {
    // Already converted to the shown position, as are the yCoords, so later steps must not scale
    // them again.
    qint64 xCoord = 0;
    double myDate = 0;
    // This list and the two below run in parallel: entry k of each belongs to point k.
    std::vector<qint64> yCoords;
    std::vector<double> valuePoints;
    std::vector<qint64> colorIndexes;
};

// `step` is a reference so that the caller still knows the phase reached when an exception leaves
// this function.
void paintReadout(ui::Graphics& g, const QPoint& mouse, const cGraph* graph, const Options& options, int& step)
{
    step = kStepStart;
    if (!graph)
        throw NilObjectException("the readout has no graph");
    // One reference for the whole paint, whatever the graph holds later.
    const LayerPointDataRef data = graph->layerPointData;
    if (!data)
        return;
    // Point-data positions where the picture is shown; unchanged at scale 1.
    const double shown = options.drawingScale > 0 ? options.drawingScale : 1.0;
    // Rounds to the nearest whole pixel: at a scale of 0.5, position 101 becomes 50.5 and then 51.
    // At scale 1 the number is passed through without a detour over floating point.
    const auto place = [shown](qint64 v) { return shown == 1.0 ? v : qint64(std::llround(double(v) * shown)); };
    const qint64 left = place(data->plotAreaLeft);
    const qint64 right = place(data->plotAreaRight);
    const qint64 top = place(data->plotAreaTop);
    const qint64 bottom = place(data->plotAreaBottom);
    // Copied because the marker loop yields between points and looks up a colour again after each
    // yield.
    const std::vector<QColor> colours = data->colorIndex;
    const qint64 dx = options.drawingOrigin.x();
    const qint64 dy = options.drawingOrigin.y();
    const qint64 mx = options.mouseOrigin.x();
    const qint64 my = options.mouseOrigin.y();

    step = kStepColumn;
    const qint64 mouseX = mouse.x();
    const qint64 mouseY = mouse.y();
    // The plot area is shifted into the mouse's coordinates for this test; the drawing origin
    // plays no part here, as the two can differ.
    if (mouseX < left + mx || right + mx < mouseX || mouseY < top + my || bottom + my < mouseY)
        return;
    const double scale = options.scaleFactor;
    standardShadowOn(g, scale);
    // Undoes the shift and the shrinking, because the search works on the point data's unshrunk
    // positions: with the mouse at 60, an origin of 10 and a scale of 0.5, it looks near chart
    // position 100.
    const qint64 chartX = shown == 1.0 ? mouseX - mx : qint64(std::llround(double(mouseX - mx) / shown));
    const qint64 index = data->getNearestIndexFromMouse(chartX);
    // Copied at once: a clear at a later yield empties the point data in
    // place, and the columns go with it.
    if (index < 0 || index >= qint64(data->theData.size()))
        return;
    const cLayerXCoord* found = data->theData[size_t(index)].get();
    if (!found)
        throw NilObjectException("point data column " + std::to_string(index) + " is missing");
    Column column{place(found->xCoord), found->myDate, found->yCoords, found->valuePoints, found->colorIndexes};
    for (qint64& y : column.yCoords)
        y = place(y);
    const qint64 x = column.xCoord;

    // Cursor line: dashes of 4 with gaps of 4, starting with a dash.
    const float dash[2] = {4.0f, 4.0f};
    g.ForeColor = kCursorColour;
    g.Context().SetLineDash(0, dash, 2);
    g.DrawLine(double(x + dx), double(top + dy), double(x + dx), double(bottom + dy));
    g.Context().SetLineDash(0, nullptr, 0);

    // Time label, centred under the cursor line.
    const QString label = TimeText(column.myDate);
    g.TextSize = kTextSize;
    // The text width is cut to whole pixels and the box made 10 wider, 5 on each side. A width of
    // 41.7 gives w = 41 and half = 20: the box starts at x - 25 and is 51 wide, and the text
    // starts at x - 20.
    const qint64 w = qint64(g.StringWidth(label));
    const qint64 half = w / 2;
    double ascent = g.TextAscent();
    g.ForeColor = kBoxColour;
    g.FillRoundRect(double(x - half - 5 + dx), double(bottom + 3 + dy), double(w + 10), double(qint64(ascent + 6)),
                    kCornerArc, kCornerArc);
    g.ForeColor = kWhite;
    shadowOff(g);
    ascent = g.TextAscent();
    // The box starts 3 below the plot area and the text's ascent 5 below it, which leaves 2 pixels
    // above the text.
    g.DrawString(label, double(x - half + dx), double(dy) + (double(bottom + 5) + ascent));

    step = kStepPrepare;
    const size_t points = column.yCoords.size();
    // The loops below index all three lists by the number of y positions, so a shorter list must
    // stop the readout here. Surplus entries would simply go unread.
    if (column.valuePoints.size() < points || column.colorIndexes.size() < points)
        throw std::out_of_range("point data column " + std::to_string(index) + " has fewer values than points");
    ReadoutLayout::BlockList blocks(points);
    ascent = g.TextAscent();
    // Positions on `clipped` count from the plot area's corner. Whatever is drawn on it therefore
    // subtracts left and top and does not add dx and dy again, while drawing on `g` still needs
    // them.
    ui::Graphics clipped = g.Clip(double(left + dx), double(top + dy), double(right - left), double(bottom - top));

    step = kStepMarkers;
    for (size_t k = 0; k < points; ++k) {
        const qint64 y = column.yCoords[k];
        const qint64 colourIndex = column.colorIndexes[k];
        if (colourIndex < 0 || colourIndex >= qint64(colours.size()))
            throw std::out_of_range("colour index " + std::to_string(colourIndex) + " is outside the colour table");
        const QColor colour = colours[size_t(colourIndex)];
        clipped.ForeColor = colour;
        // Set anew for each marker, since the time label switched the shadow off before its text.
        standardShadowOn(g, scale);
        // The marker's corner falls on a whole pixel: the halving drops the
        // odd pixel on purpose.
        // NOLINTBEGIN(bugprone-integer-division)
        const double mxLeft = double(x - left - kMarkerSize / 2);
        const double myTop = double(y - top - kMarkerSize / 2);
        // NOLINTEND(bugprone-integer-division)
        clipped.FillOval(mxLeft, myTop, kMarkerSize, kMarkerSize);
        clipped.ForeColor = kBlack;
        clipped.DrawOval(mxLeft, myTop, kMarkerSize, kMarkerSize);

        // Only recorded here: a block's final height on the canvas depends on its neighbours, so
        // none can be drawn until the whole column has been measured.
        ReadoutLayout::ValueBlock& block = blocks[k];
        block.valueString = ReadoutLayout::ValueText(column.valuePoints[k]);
        g.TextSize = kTextSize;
        const qint64 textWidth = qint64(g.StringWidth(block.valueString));
        block.valueBlockLeft = ReadoutLayout::BlockLeft(x, textWidth, left, right);
        block.valueBlockWidth = textWidth + 10;
        // Starts level with its point; the separation and the two fits below may move it away.
        block.valueBlockCenter = y;
        block.color = colour;
        // Other code may run here. The loop goes on with the copied column, colours and bounds, so
        // a redraw in between does not mix two states of the graph.
        YieldToNextThread();
    }

    step = kStepSeparateForward;
    const qint64 spacing = ReadoutLayout::ValueBlockSpacing(g.TextAscent());
    if (blocks.size() >= 2) {
        ReadoutLayout::Separate(blocks, spacing);
        step = kStepFitBottom;
    }
    const qint64 halfHeight = ReadoutLayout::ValueBlockHalfHeight(ascent);
    // The order matters: the bottom is fitted first and the top last, so when a column has more
    // blocks than the plot area can hold, the top edge wins and the surplus runs past the bottom,
    // where the clip cuts it off.
    ReadoutLayout::FitBottom(blocks, spacing, halfHeight, bottom);
    step = kStepFitTop;
    ReadoutLayout::FitTop(blocks, spacing, halfHeight, top);

    step = kStepDrawBlocks;
    for (ReadoutLayout::ValueBlock& block : blocks) {
        // The pen is widened to 2 for the outline and put back to 1 before the text.
        clipped.ForeColor = kBoxColour;
        clipped.PenWidth = 2;
        clipped.PenHeight = 2;
        standardShadowOn(g, scale);
        const double bx = double(block.valueBlockLeft - left);
        const double by = double(block.valueBlockCenter - halfHeight - top);
        const double bw = double(block.valueBlockWidth);
        const double bh = double(2 * halfHeight);
        clipped.FillRoundRect(bx, by, bw, bh, kCornerArc, kCornerArc);
        if (!options.outlineCastsShadow)
            shadowOff(g);
        clipped.ForeColor = block.color;
        clipped.DrawRoundRect(bx, by, bw, bh, kCornerArc, kCornerArc);
        // Needed in both modes: where the outline casts a shadow, it is still on here and would
        // fall under the text.
        shadowOff(g);
        clipped.PenHeight = 1;
        clipped.PenWidth = 1;
        clipped.ForeColor = kWhite;
        clipped.TextSize = g.TextSize;
        clipped.DrawString(block.valueString, double(block.valueBlockLeft + 5 - left),
                           double(block.valueBlockCenter + halfHeight - 5 - top));
        block = ReadoutLayout::ValueBlock();
        YieldToNextThread();
    }
}

}  // namespace

QString TimeText(double date)
{
    return DateValue(date).LongTime();
}

void Paint(ui::Graphics& g, const std::optional<QPoint>& mouse, const cGraph* graph, const Options& options)
{
    if (!mouse)
        return;
    // Declared outside the try block so that the handler can report the last phase entered.
    int step = kStepStart;
    try {
        paintReadout(g, *mouse, graph, options, step);
    } catch (const std::exception& error) {
        // A shadow or dash left on would fall under whatever the caller
        // draws next on this surface.
        shadowOff(g);
        g.Context().SetLineDash(0, nullptr, 0);
        if (options.onError)
            options.onError(error, step);
    }
}

}  // namespace MouseOverReadout
