#pragma once
// Memory for the pixels of drawn pictures, kept apart from the heaps.
//
// Every redraw makes a picture of the same size as the one it replaces and
// frees that one: megabytes at a time, on the redraw threads, freed later on
// whichever thread lets go of the old picture last. Taken from the C
// library's heaps, such blocks are what the heaps' freed memory mostly
// consists of, and how much of it stays resident at a moment depends on
// where the last few pictures happened to fall: the program's resident
// memory swings by 10-15 MB from one minute to the next with nothing in use
// changing, and now and then a heap keeps a gap below a block that outlives
// it. Mapped afresh for each picture instead, every redraw pays for faulting
// its pages in and for unmapping them (a day graph's redraw at scale 2
// takes a sixth longer on one thread, a quarter to a third longer on three).
//
// So a large picture's pixels live in a mapping of their own, and a freed
// one is kept for the next picture of the same size: up to kKeepBytes of
// them for the whole process, the least recently freed given back first.
// What the pictures hold resident is then those in use and at most that
// bound, whichever thread drew or freed them. Thread-safe.

#include <QImage>

#include <cstddef>

namespace PictureMemory {

// A picture of width x height pixels in a 32-bit format, its pixels not
// cleared. Pictures smaller than kOwnMappingFrom bytes, and other formats,
// come from the heap as any image does. A null image when the memory
// cannot be had.
QImage NewPicture(int width, int height, QImage::Format format);

constexpr std::size_t kOwnMappingFrom = 256 * 1024;
// About three window pictures.
constexpr std::size_t kKeepBytes = 8 * 1024 * 1024;

struct Counts
{
    std::size_t inUseBytes = 0; // pixels of the pictures alive
    std::size_t keptBytes = 0;  // freed pictures' memory kept for reuse
    std::size_t kept = 0;       // and how many mappings that is
    std::size_t mapped = 0;     // mappings made since the start
    std::size_t reused = 0;     // pictures given a kept mapping
};
Counts CurrentCounts();

// Gives back every kept mapping.
void ReleaseKept();

}  // namespace PictureMemory
