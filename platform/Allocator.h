#pragma once
// How the program's memory allocator treats freed memory.

namespace Allocator {

// Keeps freed memory of up to several megabytes in the process for the next
// use instead of handing it back to the system at once. Every redraw
// allocates and frees the same arrays and pictures (a day of one series is
// about 700 KB per array, the largest graph window picture at scale 2 about
// 4 MB); with the C library's defaults they are mapped afresh, or the heap
// is trimmed behind them (its own raising of both bounds after a free does
// not keep up with a redraw's several large blocks), and each redraw pays
// for faulting the same pages in again. Blocks larger than the bound are
// still mapped and unmapped on their own, and at most the trim bound of
// free memory stays at the top of each heap. Call once, first thing in the
// program's start-up.
void KeepFreedMemoryForReuse();

// The sizes it uses, in bytes.
constexpr int kMapAbove = 16 * 1024 * 1024;
constexpr int kTrimAbove = 32 * 1024 * 1024;

}  // namespace Allocator
