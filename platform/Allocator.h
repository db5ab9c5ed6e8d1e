#pragma once
// How the program's memory allocator treats freed memory.

namespace Allocator {

// Keeps freed memory of up to several megabytes in the process for the next
// use instead of handing it back to the system at once. Every redraw
// allocates and frees the same arrays (a day of one series is about 700 KB
// per array); with the C library's defaults they are mapped afresh, or the
// heap is trimmed behind them (its own raising of both bounds after a free
// does not keep up with a redraw's several large blocks), and each redraw
// pays for faulting the same pages in again. Blocks larger than the bound
// are still mapped and unmapped on their own. A drawn picture's pixels of
// 256 KB or more do not come from the heaps (platform/PictureMemory.h);
// smaller pictures and scaled or converted copies still do.
//
// At most the trim bound of free memory stays at the top of each heap: a
// few drawings' arrays. Whatever is freed beyond it goes back to the system
// at once. The bound is not the whole working set of all drawings: three
// redraw threads drawing at once push a heap well past one drawing now and
// then, and a heap that kept each such peak (with a bound of 32 MB) stayed
// at the highest it had ever been, so the resident memory crept up for
// hours with nothing in use growing.
//
// Each heap keeps that much, and the library gives every thread that
// allocates while the others do a heap of its own: the three redraw threads
// and the chart's workers (one per core) would each keep up to the trim
// bound, and their drawings push each heap towards it over the hours, so
// the process would keep growing long after its own data stopped. The
// threads share a few heaps instead, which bounds what is kept for the whole
// process. Call once, first thing in the program's start-up, before any
// thread starts.
void KeepFreedMemoryForReuse();

// Bytes handed to the program's objects: the heaps' blocks in use, blocks
// mapped on their own, and the pixels of the pictures alive (which live
// apart from the heaps). Freed memory kept for reuse is not counted.
double BytesInUse();

// The sizes it uses, in bytes.
constexpr int kMapAbove = 16 * 1024 * 1024;
constexpr int kTrimAbove = 8 * 1024 * 1024;
// Heaps for all threads together.
constexpr int kHeaps = 2;

}  // namespace Allocator
