#pragma once
// Motion reports: for one unit and a window of equal buckets of whole
// seconds, how many of the unit's on-records (value greater than 0) fall
// into each bucket. Two entries, for a script's Apple event "MRpt" and for
// the host's packet "RMRp"; they share the reading loop but differ on
// purpose in the unit look-up, the slot of a date, the form of the counts
// and the handling of failures (see each function).
//
// Both read the unit's own data stream (not the disk block cache), from the
// record at or just before the window start S to the first record later
// than the window end E = S + L * N, and yield after every record. Only
// records whose dates map to a slot count: a unit's state is not carried
// into the window. There are N + 1 slots, 0 to N; slot N lies past E.
//
// The unit's files are opened for the report and closed again on every
// path, failures included. The bucket count comes from outside, so it is
// bounded: N below -1, N + 1 above MotionReportData::kMaxSlots, or an L * N
// that overflows raises RequestLimitException before anything is read.
//
// Both run on the main thread and are part of the catalogue's module.

#include "platform/DateValue.h"
#include "platform/MemoryBlock.h"

#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace IndexSupport {

// The Apple-event entry. `name` is a unit name, or a unit id written as a
// number (an id wins over a unit of that name). Slot of a record at t =
// date - S: trunc(t / L); so a record less than one bucket before S counts
// in slot 0, and one a bucket or more before it is a pre-date record, of
// which the second logs "Multiple pre-date errors from index for "<name>"
// consider rebuilding data." once. Returns the N + 1 full counts, slot 0
// first (the suite turns them into a descriptor list of integer items), or
// nothing when no unit is found (logged "unable to find a unit named
// "<name>"") or the unit has no record to position on. A missing start
// date and every read failure, the end of the data included, pass to the
// caller.
std::optional<QVector<qint64>> DoMotionReport(const QString& name, const std::optional<DateValue>& start,
                                              qint64 bucketSeconds, qint64 bucketCount);

// Sends the reply payload of a motion report: the host link makes the
// response packet "SMRp" of the request, gives it the block as its "bnry"
// payload and sends it.
using MotionReportSender = std::function<void(const MemoryBlock& replyPayload)>;

// The host entry, for a request payload in MotionReportData form (the
// request's "bnry" payload; null when it has none or another type). Looks
// the unit up by id only (none: logs "unable to find a unit with ID
// "<id>"" and sends nothing). Slot of an on-record at t = date - S:
// trunc(t / L - 1), counted when 0 to N; so a record at exactly S does not
// count and every record after S and before S + 2L lands in slot 0. The
// reply carries the low 8 bits of each count. Calls `send` at most once,
// and not when the unit cannot be positioned. A missing payload, one
// shorter than the 28 bytes of a request, and read failures other than the
// end of the data raise, and nothing is sent.
void DoTargetMotionReport(const MemoryBlock* payload, const MotionReportSender& send);

}  // namespace IndexSupport
