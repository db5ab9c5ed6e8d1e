#pragma once
// The on-disk layout of the three files the unit catalogue keeps in the
// database folder, shared by their readers and writers. None has a magic
// number; the start-up cache has a version byte.
//
//   "Unit Index.Vemoi"   the catalogue, big-endian:
//                        last index (int32, entries - 1, -1 when empty)
//                        then per unit: name length n (uint8) | name (n UTF-8
//                        bytes, no terminator) | id (double). Nothing after
//                        the last entry.
//
//   "Reap Index.Vemoi"   the legacy reap index, little-endian:
//                        last index (int32, entries - 1, -1 when empty)
//                        then per unit: id (double) | days (int32).
//
//   "startup cache"      written at a clean quit, deleted by the next load,
//                        big-endian:
//                        version (uint8, kStartupCacheVersion)
//                        | written: seconds (int64) and nanoseconds
//                          (uint32) since 1970-01-01 UTC: the change time
//                          the file system gave the cache's file as it was
//                          made, before the first record; nanoseconds
//                          0xFFFFFFFF when it could not be read
//                        then frames, back to back, to the end of the file:
//                          length (uint32, bytes of the record)
//                          | crc32 (uint32, zlib crc32 of the record bytes)
//                          | record (one unit's record, layout in
//                            UnitFileFormat.h: id | first | last | value |
//                            count | settings length L | settings |
//                            index bound m | index dates)
//                        Version 2 had the bare records without frames: a
//                        record cut short made every later record
//                        unreadable, so the frame makes each one checkable
//                        on its own. Version 3 had no time written: a unit
//                        file that has not changed since that time is as
//                        its record says, and start-up need not read it.
//                        Version 4 read that time from the clock, finer
//                        than the change times of a coarse file system:
//                        a change in the same second seemed older.

#include "platform/SafeReplace.h"
#include "store/UnitFileFormat.h"

#include <QString>
#include <QtGlobal>

namespace UnitCatalogueFormat {

// ---- catalogue ----
inline const QString kCatalogueFileName = QStringLiteral("Unit Index.Vemoi");
// Temporary name while the catalogue is replaced: "working_<microseconds>._Vemo Index.Vemoi".
inline const SafeReplace::TempNamePattern kCatalogueTempName{QStringLiteral("working_"), QStringLiteral("#.####"),
                                                             QStringLiteral("_Vemo Index.Vemoi")};
// Leading last index (int32).
constexpr qint64 kCatalogueHeaderSize = 4;
// A name is at most this many UTF-8 bytes (one length byte).
constexpr int kMaxNameBytes = 255;
// Smallest entry: a length byte of 0 and the id.
constexpr qint64 kCatalogueMinEntrySize = 1 + 8;
// The id no unit has: a new unit asked for with it gets one of its own. An
// entry that holds it names no unit (a zero-filled file reads as one) and
// is left out.
constexpr double kNoUnitId = 0;

// Entries a reader takes from a catalogue or reap index: the stored count
// when the bytes after the header can hold that many of the smallest
// entries, else (a negative count too) as many as they can hold, with
// *impossible set: such a file is read that far and saved whole again.
inline qint64 EntriesToRead(qint64 claimed, qint64 fileSize, qint64 headerSize, qint64 minEntrySize, bool* impossible)
{
    const qint64 room = (fileSize > headerSize ? fileSize - headerSize : 0) / minEntrySize;
    *impossible = claimed < 0 || claimed > room;
    return *impossible ? room : claimed;
}

// ---- legacy reap index ----
inline const QString kReapIndexFileName = QStringLiteral("Reap Index.Vemoi");
// Temporary name while the reap index is replaced: "working_<microseconds>._Vemo ReapIndex.Vemoi".
inline const SafeReplace::TempNamePattern kReapIndexTempName{QStringLiteral("working_"), QStringLiteral("#.####"),
                                                             QStringLiteral("_Vemo ReapIndex.Vemoi")};
// Leading last index (int32).
constexpr qint64 kReapIndexHeaderSize = 4;
// One entry: id (double) and days (int32).
constexpr qint64 kReapIndexEntrySize = 8 + 4;
// Days a new unit gets.
constexpr qint32 kDefaultReapDays = 30;

// ---- start-up cache ----
inline const QString kStartupCacheFileName = QStringLiteral("startup cache");
// Temporary name while the cache is written: "working_<microseconds>_startup cache".
inline const SafeReplace::TempNamePattern kStartupCacheTempName{QStringLiteral("working_"), QStringLiteral("#"),
                                                                QStringLiteral("_startup cache")};
// Version byte of the framed form with its file's change time written. 2
// was the unframed form, 3 the framed form without the time, 4 the time
// from the clock.
constexpr quint8 kStartupCacheVersion = 5;
// Version byte, then the time written (seconds and nanoseconds).
constexpr qint64 kStartupCacheTimeOffset = 1;
constexpr qint64 kStartupCacheHeaderSize = 1 + 8 + 4;
// Frame header: record length (uint32) and crc32 (uint32).
constexpr qint64 kFrameHeaderSize = 4 + 4;
// Offsets inside one record (big-endian, as UnitFileFormat.h lays it out).
constexpr qint64 kRecordIdOffset = 0;
constexpr qint64 kRecordFirstDateOffset = 8;
constexpr qint64 kRecordLastDateOffset = 16;
constexpr qint64 kRecordSettingsLengthOffset = 36;
constexpr qint64 kRecordSettingsOffset = 40;
// Smallest record: no settings bytes, no index dates.
constexpr qint64 kMinRecordSize = UnitFileFormat::kStartupRecordFixedSize;  // 44
// The progress window moves on every this many cache records or units.
constexpr int kProgressStep = 25;

}  // namespace UnitCatalogueFormat
