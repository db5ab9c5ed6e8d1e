#pragma once
// The on-disk layout of one unit's files, shared by every reader and writer
// of the store (append, open, index rebuild, block cache, start-up cache).
//
//   "unit <id>.Vemod"  data: no header; records of kRecordSize bytes, each a
//                      big-endian IEEE-754 double date (seconds since
//                      1904-01-01 00:00 local wall time) then a big-endian
//                      double value. Dates strictly ascend.
//   "unit <id>.Vemoi"  index: no header; little-endian doubles, node k being
//                      the date of record kRecordsPerBlock * k, i.e. of the
//                      first record of the block at byte kBlockSize * k.
//                      A consistent index has one node per started block.
//   "unit <id>.Bxml"   settings: a keyed document in its binary form; besides
//                      the store's settings it keeps the unit's name
//                      (kSettingsNameKey).
//
// <id> is the unit id written with the number pattern "#" (whole number,
// no separators).

#include "platform/SafeReplace.h"

#include <QString>
#include <QtGlobal>

namespace UnitFileFormat {

// One record: date (8 bytes) then value (8 bytes), both big-endian.
constexpr qint64 kRecordSize = 16;
// Offset of the value inside a record.
constexpr qint64 kValueOffset = 8;
// Records per block: the unit of the disk block cache and of the index.
constexpr qint64 kRecordsPerBlock = 500;
// Bytes per block; index node k names the record at byte kBlockSize * k.
constexpr qint64 kBlockSize = kRecordSize * kRecordsPerBlock;  // 8,000
// One index node: a little-endian double.
constexpr qint64 kIndexEntrySize = 8;
// Byte order of each file's numbers.
constexpr bool kDataLittleEndian = false;
constexpr bool kIndexLittleEndian = true;

inline const QString kFilePrefix = QStringLiteral("unit ");
inline const QString kDataSuffix = QStringLiteral(".Vemod");
inline const QString kIndexSuffix = QStringLiteral(".Vemoi");
inline const QString kSettingsSuffix = QStringLiteral(".Bxml");

// The bytes of the whole records in a data file of `length` bytes. Every
// reader counts whole records only: a partial record at the end (a write
// cut short, or bytes another program cut off or added) is no record.
constexpr qint64 WholeRecordBytes(qint64 length)
{
    return length <= 0 ? 0 : length - length % kRecordSize;
}

// The key under which a unit's settings document keeps the unit's name, set
// when the catalogue makes or renames the unit. The document travels in the
// start-up cache and in the settings file, so a unit that the catalogue
// file lost is recovered with its name.
inline const QString kSettingsNameKey = QStringLiteral("Name");

// Number of index nodes a data file of `recordCount` records needs: one per
// started block.
constexpr qint64 NodesForRecords(qint64 recordCount)
{
    return (recordCount + kRecordsPerBlock - 1) / kRecordsPerBlock;
}

// How far ahead of now a date may lie (360 days). A later date is no
// reading: an append refuses it, validation reports it as a fault and a data
// rebuild drops it. Stored, it would refuse every later value of its unit as
// out of sequence.
constexpr double kFutureLimitSeconds = 31'104'000;
// The latest date a record may carry, now: the one limit of the append,
// validation and rebuild.
double LatestPlausibleDate();

// Byte offset of the block that holds byte `offset`.
constexpr qint64 BlockStart(qint64 offset)
{
    return (offset / kBlockSize) * kBlockSize;
}

// Start-up cache: one unit's record, written in the byte order of the
// catalogue's stream (big-endian), without length or marker:
//   id (double) | first date (double, 0 = none) | last date (double, 0 = none)
//   | current value (double) | record count (uint32) | settings length L
//   (uint32) | settings bytes (L, the document's binary form) | index bound
//   (int32, node count - 1, -1 when empty) | index dates (double each)
constexpr qint64 kStartupRecordFixedSize = 8 + 8 + 8 + 8 + 4 + 4 + 4;  // 44 + L + 8 * nodes

// A rewrite's temporary file beside the data file (maintenance writes it):
// "working_" + the unique microsecond clock ("#.####") + "_" + the data
// file's name ("unit 42.Vemod"). Start-up removes any such file that a kill
// left behind: until the swap the data file is whole, after it the data
// file is the new one.
inline const QString kRewritePrefix = QStringLiteral("working_");
inline const QString kRewriteClockPattern = QStringLiteral("#.####");
SafeReplace::TempNamePattern RewriteTempPattern(const QString& dataFileName);
// Whether `fileName` is a name a rewrite gives its temporary file for some
// unit's data file.
bool IsRewriteTempName(const QString& fileName);

}  // namespace UnitFileFormat
