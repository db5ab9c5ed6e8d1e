#pragma once

#include <QtGlobal>

// Clocks for durations (monotonic, from the start of the process) and the
// unique-id clock (wall clock, never repeating).
namespace Clocks {

// Monotonic microseconds since the process started (with fraction).
double Microseconds();

// Monotonic whole milliseconds since the process started.
qint64 Milliseconds();

// Monotonic ticks of 1/60 s since the process started.
qint64 Ticks();

// Whole microseconds since the Unix epoch, strictly increasing across all
// threads of the process: a reading never equals or precedes an earlier one,
// even when the wall clock stands still or steps back. Because it counts from
// the Unix epoch, values also differ from those of earlier runs (unlike a
// since-boot counter). Used for unit and graph ids and temporary names.
double UniqueMicroseconds();

}  // namespace Clocks
