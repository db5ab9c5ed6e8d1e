#pragma once
// How the program's memory allocator treats freed memory.

namespace Allocator {

// Keeps freed memory of up to a few megabytes in the process for the next
// use instead of handing it back to the system at once. Every redraw
// allocates and frees the same arrays and pictures (a day of one series is
// about 700 KB per array, a picture at scale 2 about 3 MB); with the C
// library's defaults they are mapped afresh, or the heap is trimmed behind
// them, and each redraw pays for faulting the same pages in again. Blocks
// larger than the bound are still mapped and unmapped on their own, and at
// most the trim bound of free memory stays at the top of each heap. Call
// once, first thing in the program's start-up.
void KeepFreedMemoryForReuse();

// The sizes it uses, in bytes.
constexpr int kMapAbove = 4 * 1024 * 1024;
constexpr int kTrimAbove = 32 * 1024 * 1024;

}  // namespace Allocator
