#pragma once

// Values shared by every part of the chart layer: the no-value marker, the
// colour conventions, keypad alignments, symbol shapes and the process-wide
// output scale factor. See XYChart.h for which sizes are logical chart
// pixels and which arrive already multiplied by the scale factor.

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace chart {

// A data value that is not there: lines break at it, scatter layers draw no
// symbol for it, coordinate queries answer kNoCoordinate.
inline constexpr double kNoValue = 1.7e308;

// Answer of getXCoor/getYCoor when a pixel position cannot be computed
// (no value, NaN, no usable scale).
inline constexpr int kNoCoordinate = INT_MIN;

// Colours are 32-bit 0xAARRGGBB where AA is the TRANSPARENCY (0x00 opaque,
// 0xFF invisible), passed as int so that -1 can mean "the default".
namespace Color {
inline constexpr int Transparent = int(0xFF000000u);
// Palette references: not colours but entries of the chart's palette.
// Only these three exist; any other value with transparency 0xFF is
// invisible.
inline constexpr int Background = int(0xFFFF0000u);  // white
inline constexpr int LineColor = int(0xFFFF0001u);   // black
inline constexpr int TextColor = int(0xFFFF0002u);   // black
// Dynamic colours made by silverColor(angle): the low 16 bits hold the angle.
inline constexpr int SilverBase = int(0xFFFE0000u);
inline constexpr int Default = -1;
}  // namespace Color

// Keypad alignments: the reference point of a box is the key's place on the
// box (7 top left, 8 top centre, 9 top right, 4 left, 5 centre, 6 right,
// 1 bottom left, 2 bottom centre, 3 bottom right). For addAxis, 4 is the
// left side of the plot area and 6 the right side.
namespace Align {
inline constexpr int BottomLeft = 1;
inline constexpr int Bottom = 2;
inline constexpr int BottomRight = 3;
inline constexpr int Left = 4;
inline constexpr int Center = 5;
inline constexpr int Right = 6;
inline constexpr int TopLeft = 7;
inline constexpr int Top = 8;
inline constexpr int TopRight = 9;
}  // namespace Align

// Drawing order of boxes (text boxes, titles, legends, zone labels):
// ascending z order, boxes of equal z in the order they were made. A meter's
// pointers are drawn at Pointer: a zone's label (Box) lies under them unless
// raised (0x2000); texts, titles and legends (Text) stand over them, so a
// pointer never hides the words of a gauge.
namespace ZOrder {
inline constexpr int Box = 0x1000;
inline constexpr int Pointer = 0x1800;
inline constexpr int Text = 0x1C00;
}  // namespace ZOrder

// Meter pointer shapes, the numbers the gauge settings store.
namespace PointerShape {
inline constexpr int Diamond = 0;
inline constexpr int Triangle = 1;
inline constexpr int FancyArrow = 2;
inline constexpr int Arrow = 3;
inline constexpr int Line = 4;
inline constexpr int Pencil = 5;
inline constexpr int FancyTriangle = 6;
inline constexpr int FancyLine = 7;
}  // namespace PointerShape

// Scatter symbol shape codes used by the series layers.
namespace Symbol {
inline constexpr int Square = 1;
inline constexpr int Diamond = 2;
inline constexpr int Triangle = 3;
inline constexpr int Circle = 7;
inline constexpr int Dot = 17;  // a filled disc without an edge
}  // namespace Symbol

// Limits that keep bad input from allocating without bound.
inline constexpr int kMaxChartSide = 8192;                           // logical pixels per side
inline constexpr int kMaxDevicePixels = 8192;                        // device pixels per side
inline constexpr qint64 kMaxPictureArea = qint64{16} * 1024 * 1024;  // device pixels in all
inline constexpr double kMaxScaleFactor = 8.0;
// Ticks per axis or meter scale: more than the largest chart has pixels, so
// no scale that can be read is cut; the bound only keeps a tiny step from
// hanging the drawing or filling memory.
inline constexpr int kMaxTicks = 10000;
// Text labels kept per axis.
inline constexpr int kMaxTextLabels = 10000;

// True for a number the chart takes as a size, an angle, a date or the end
// of a scale: not NaN, not infinite, not kNoValue, and short of 1e300, so
// that sums and differences of two such numbers never overflow.
inline bool isPlottable(double v)
{
    return v == v && v < 1e300 && v > -1e300;
}

// True for a data value that stands for no value: NaN or kNoValue. Every
// other value is drawn, however large, infinities included: beyond an end
// of its axis or scale it is cut at that edge, as any value off the axis is.
inline bool isNoValue(double v)
{
    return v != v || v == kNoValue;
}

// True for a data value that is a number to draw within a scale: neither no
// value nor an infinity.
inline bool isFiniteValue(double v)
{
    return std::isfinite(v) && v != kNoValue;
}

// Half the distance from lo to hi. The whole distance overflows on a scale
// across most of the doubles (-1e308 to 1e308); its half never does.
inline double halfSpan(double lo, double hi)
{
    return hi / 2 - lo / 2;
}

// Where v lies along lo..hi: 0 at lo, 1 at hi, beyond either end outside
// 0..1 (an infinity at an infinite fraction on its side). Taken in halves,
// so that neither the span nor v's distance from lo overflows.
inline double fractionAlong(double v, double lo, double hi)
{
    return (v / 2 - lo / 2) / halfSpan(lo, hi);
}

// A scale's span (given as its half) shared into `count` parts: at most the
// largest double, where the whole span would not be.
inline double spanShare(double halfOfSpan, double count)
{
    return std::min(halfOfSpan / count * 2, std::numeric_limits<double>::max());
}

// Resolve a colour value to a QColor. `fallback` is used for -1; palette
// references resolve to the chart's fixed palette; a silver code resolves
// to its mid tone (painters that draw gradients test isSilver first).
QColor toQColor(int colour, int fallback = int(0xFFFF0001u));
bool isInvisible(int colour);
// For colours that draw data (series, zones, marks, legend keys): these are
// made from a colour and an opacity percent, so a transparency byte of 0xFF
// means 0% opacity and draws nothing, also where the same number would name
// a palette entry (pure red at 0% is 0xFFFF0000).
bool isInvisibleData(int colour);
bool isSilver(int colour);
int silverAngle(int colour);
// The brush that fills `area` with a colour: a metallic gradient across the
// area for a silver code, the plain colour otherwise.
QBrush fillBrush(int colour, const QRectF& area);

// A chart's output scale factor (1 or 2 in practice) as a chart keeps it:
// anything not a positive finite number is 1, and it is at most
// kMaxScaleFactor.
double clampScaleFactor(double factor);

// Chart time: seconds since 0001-01-01 00:00:00 of the proleptic Gregorian
// calendar, on the local wall clock. The store's 1904 seconds plus
// 60,052,752,000 give the same scale.
inline constexpr double kChartTimeOffset1904 = 60052752000.0;
double chartTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

}  // namespace chart
