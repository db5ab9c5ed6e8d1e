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

// The two entries are members of IndexSupport.

#include "store/IndexSupport.h"
