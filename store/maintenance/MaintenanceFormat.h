#pragma once
// Sizes, bounds and names shared by the jobs that check and rewrite a unit's
// data file (layout in store/UnitFileFormat.h).

#include "platform/SafeReplace.h"
#include "store/UnitFileFormat.h"

#include <QString>
#include <QtGlobal>

namespace MaintenanceFormat {

// Validation reads this many bytes at a time: on the calling thread, and on
// the verify-and-rebuild thread.
constexpr qint64 kValidateBlock = 16'000;
constexpr qint64 kValidateThreadedBlock = 40'000;
// The threaded reap reads and writes this many bytes at a time.
constexpr qint64 kReapBlock = 16'384;
// The data rebuild loads this many bytes at a time (a multiple of the record
// size, so a block never splits a record) and writes kReapBlock at a time.
constexpr qint64 kRebuildReadBlock = 80'000;
constexpr qint64 kRebuildWriteBlock = 16'384;
// A unit's data file is copied to another folder in chunks of this size.
constexpr qint64 kCopyChunk = 100'000;

// The data rebuild drops dates at or before 1970-01-01 00:00 local wall time.
constexpr double kRebuildLowerBound = 2'082'844'800;
constexpr qint64 kSecondsPerDay = 86'400;

// Retention setting of a unit (its settings key), and its value for "keep
// everything".
inline const QString kReapDaysKey = QStringLiteral("ReapDays");
constexpr qint64 kKeepEverything = -1;

// A rewrite's temporary file beside the data file: its name's shape belongs
// to the unit's files (store/UnitFileFormat.h), which start-up clears of
// leftovers without knowing of maintenance.
using UnitFileFormat::IsRewriteTempName;
using UnitFileFormat::kRewriteClockPattern;
using UnitFileFormat::kRewritePrefix;
using UnitFileFormat::RewriteTempPattern;
QString RewriteTempName(const QString& dataFileName);

}  // namespace MaintenanceFormat
