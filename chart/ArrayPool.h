#pragma once
// Storage for the large value arrays charts copy in (x data, data sets),
// kept between charts. A day graph copies a score of arrays of 86,400
// values on every drawing; memory fresh from the system costs a page fault
// per 4 KB on first touch, more than the copy itself. Arrays a chart gives
// back when it goes are handed to the next chart that needs one as large.
//
// Shared by every thread: charts are built with the baton held but may be
// destroyed after rasterising with it released, so the pool has its own
// lock, held only to move a vector in or out.

#include <cstddef>
#include <vector>

namespace chart::ArrayPool {

// An array of exactly `count` values whose contents are unspecified: the
// caller overwrites every one. Taken from a kept array when one is large
// enough (the smallest such), else newly allocated.
std::vector<double> take(std::size_t count);

// Keeps `values`' memory for a later take when it is large enough to be
// worth keeping and the pool has room; leaves `values` empty either way.
void give(std::vector<double>& values);

// Bytes of memory the pool keeps now.
std::size_t keptBytes();
// Bounds of what is kept: arrays smaller than this are left to the
// allocator, and the pool never keeps more than kMaxKeptBytes (the arrays
// of about two day graphs of eight series), dropping its smallest arrays
// first.
inline constexpr std::size_t kMinKeptValues = 4096;
inline constexpr std::size_t kMaxKeptBytes = std::size_t(32) << 20;

// Lets every kept array go (tests, and memory pressure).
void clear();

}  // namespace chart::ArrayPool
