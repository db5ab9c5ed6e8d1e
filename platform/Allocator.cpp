#include "platform/Allocator.h"

#include "platform/PictureMemory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Allocator {

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Setting either bound also stops the library from moving them by
    // itself, so both are set.
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kTrimAbove);
    mallopt(M_ARENA_MAX, kHeaps);
#endif
}

double BytesInUse()
{
    double bytes = double(PictureMemory::CurrentCounts().inUseBytes);
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    bytes += double(info.uordblks) + double(info.hblkhd);
#endif
    return bytes;
}

}  // namespace Allocator
