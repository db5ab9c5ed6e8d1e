#pragma once
// The binary form of a drawn graph's mouse-over point data: the section
// that ends a graph picture payload (after the PNG and a flag byte of 1),
// read by the host's clients. Written and read by cLayerPointData and
// cLayerXCoord; the JSON form for scripts is described at the end.
//
// No magic, version, length or padding; each field follows the one before.
// Multi-byte fields in the stream's byte order (the payload writers use
// big-endian); doubles are IEEE 754 binary64.
//
// Section:
//   Int32  plot area top, bottom, left, right (low 32 bits each)
//   UInt8  colour last index: colours - 1; 0xFF for no colours
//   per colour: UInt8 red, UInt8 green, UInt8 blue (transparency dropped)
//   UInt16 column last index: columns - 1; 0xFFFF for no columns
//   per column, ascending x:
//     Double date (seconds since 1904-01-01 00:00 local time)
//     UInt16 x (low 16 bits)
//     UInt8  point last index: points - 1 (a column has at least one)
//     per point, ascending y: UInt8 colour index, Double value,
//                             Int16 y (low 16 bits, two's complement)
//
// Because the all-ones last index means "empty", a table can carry at most
// 255 colours, 255 points per column and 65,535 columns. The writer keeps
// the first ones of a longer table (and logs what it left out) so that a
// reader can always take the section apart; the reader refuses a section
// whose counts run past its data.
//
// JSON form (compact): "plotAreaBottom", "plotAreaLeft", "plotAreaRight",
// "plotAreaTop" (numbers); "colorIndex" (texts "#RRGGBB", upper-case hex);
// "xCoords" (numbers); "data": per column {"ci": [colour indexes], "v":
// [value texts, pattern "-#.##" with the final "." dropped], "y": [numbers],
// "d": long time text of the date, "x": number}. Numbers keep their whole
// value there.

#include <QtGlobal>

namespace PointDataFormat {

// The four Int32 plot-area bounds.
constexpr qint64 kBoundsSize = 16;
// UInt8 red, green, blue of one colour.
constexpr qint64 kColourSize = 3;
// Double date, UInt16 x, UInt8 point last index.
constexpr qint64 kColumnHeaderSize = 11;
// UInt8 colour index, Double value, Int16 y.
constexpr qint64 kPointSize = 11;
// Bounds, colour last index, column last index: a section with nothing.
constexpr qint64 kEmptySectionSize = kBoundsSize + 1 + 2;

// The most entries each table can carry (its all-ones last index is "empty").
constexpr int kMaxColours = 255;
constexpr int kMaxPointsPerColumn = 255;
constexpr int kMaxColumns = 65535;

// Last-index values that stand for an empty table.
constexpr quint8 kNoColours = 0xFF;
constexpr quint16 kNoColumns = 0xFFFF;

}  // namespace PointDataFormat
