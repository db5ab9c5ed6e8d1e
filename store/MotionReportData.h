#pragma once
// The payload of the host's motion report request "RMRp" and of its reply
// "SMRp" (payload type "bnry"). Big-endian, the binary stream's default
// order, unlike the little-endian packet that carries it.
//
// Request (28 bytes are read; later bytes are ignored):
//   offset  size  field
//   0       8     unit id (double, the unit's UniqueID)
//   8       8     window start S (double, seconds since 1904-01-01 local)
//   16      4     bucket length L in seconds (int32)
//   20      4     bucket count N (int32)
//   24      4     echo value (int32), returned unchanged
//
// Reply: the same 28 bytes as received, then N + 1 slot bytes (none when
// N < 0): slot k is the low 8 bits of the count of slot k, as int8 (a count
// of 300 is sent as 44).

#include <QtGlobal>

namespace MotionReportData {

constexpr qint64 kUnitIDOffset = 0;
constexpr qint64 kStartOffset = 8;
constexpr qint64 kBucketSecondsOffset = 16;
constexpr qint64 kBucketCountOffset = 20;
constexpr qint64 kEchoOffset = 24;
// Bytes of a request, and of a reply before its slots.
constexpr qint64 kHeaderSize = 28;

// Slots a report may have (N + 1): the counts and the reply are allocated
// from a number the requester chose, so it is bounded. A year of one-minute
// buckets fits.
constexpr qint64 kMaxSlots = qint64(1) << 20;

constexpr qint64 ReplySize(qint64 bucketCount)
{
    return kHeaderSize + (bucketCount >= 0 ? bucketCount + 1 : 0);
}

}  // namespace MotionReportData
