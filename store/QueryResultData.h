#pragma once
// The byte form of one query result (cVemoQuery), the payload of the reply
// to a host's remote query of type "query". No header, magic, version or
// checksum. Every number is big-endian (the binary stream's default order);
// dates and values are IEEE-754 doubles.
//
//   offset  size  field
//   0       8     start: seconds of queryStartDate, 0 when there is none
//   8       8     end: seconds of queryEndDate, 0 when there is none
//   16      4     start offset: uint32, the low 32 bits of startOffset
//   20      8     unit id (unitUniqueID)
//   28      8     result id (uniqueID)
//   36      2     name length n: uint16, byte length of the name
//   38      n     unit name, UTF-8, no terminator
//   38+n    4     last index: uint32, number of points - 1;
//                 0xFFFFFFFF (the 32 bits of -1) when there are none
//   42+n    16*p  p points: date (8) then value (8), in date order
//
// Nothing follows the last point: p points and an n-byte name take
// 42 + n + 16p bytes.

#include <QtGlobal>

namespace QueryResultData {

constexpr qint64 kStartOffset = 0;
constexpr qint64 kEndOffset = 8;
constexpr qint64 kStartOffsetOffset = 16;
constexpr qint64 kUnitIDOffset = 20;
constexpr qint64 kResultIDOffset = 28;
constexpr qint64 kNameLengthOffset = 36;
// Offset of the name; the last index follows the name's n bytes.
constexpr qint64 kNameOffset = 38;
// Fixed bytes of a result: everything but the name and the points.
constexpr qint64 kFixedSize = 42;
// One point: date then value.
constexpr qint64 kPointSize = 16;
// The last index of a result without points.
constexpr quint32 kNoPoints = 0xFFFFFFFFu;
// The longest name the 16-bit length can describe.
constexpr qint64 kMaxNameBytes = 0xFFFF;

constexpr qint64 SizeFor(qint64 nameBytes, qint64 points)
{
    return kFixedSize + nameBytes + kPointSize * points;
}

}  // namespace QueryResultData
